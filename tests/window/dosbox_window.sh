#!/usr/bin/env bash
# A DOS build of a clipping demo in a DOSBox window, as `./vgakit dosbox clipdemo16` (or
# clipdemo32) runs it: the first frames show the sprite at columns 161-192, rows 101-131; Right
# held down in the window moves it away from there to the right, as screenshots of the window
# show, and once Right is let go it stops: two screenshots some time apart after the release are
# the same, and differ from one taken while Right was held; Escape ends the program, DOSBox
# closes, and the banner and exit code 0 are printed.
# Usage: dosbox_window.sh PROGRAM.COM DOSBOX_RUN_SCRIPT SPRITE_PCX BANNER
source "$(dirname "$0")/window_lib.sh"
com=$1
dosbox_run=$2
banner=$4
mkdir -p "$work/folder"
cp "$3" "$work/folder/sprite.pcx" || fail "cannot copy $3"
need dosbox convert compare

start_x
"$dosbox_run" "$com" "$work/folder" >"$work/program.out" 2>"$work/program.err" &
program_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^DOSBox' | head -n 1)
[ -n "$window" ] || fail "no DOSBox window appeared"

# region_max SHOT X Y WIDTH HEIGHT: the brightest pixel (0 to 1) of that area of the frame.
# DOSBox's window shows mode 13h at the kit's window size, 960x720 (VGAKIT_SCALE's default 3):
# a frame pixel is 3 columns wide and 3.6 rows high, so the area is taken from the window's
# rows that lie wholly within the frame's.
frame_size=960x720
region_max() {
    local geometry
    geometry=$(awk -v x="$2" -v y="$3" -v w="$4" -v h="$5" 'BEGIN {
        top = int(y * 3.6) + 1; bottom = int((y + h) * 3.6) - 1
        printf "%dx%d+%d+%d", 3 * w, bottom - top, 3 * x, top }')
    convert "$1" -crop "$geometry" +repage -format '%[fx:maxima]' info:
}
screenshot() {
    import -window "$window" "$work/$1.png" || fail "import could not take the screenshot"
    shot_size=$(identify -format '%wx%h' "$work/$1.png")
}

# The program starts in text mode (another size); wait for the first frames in mode 13h (past
# clipdemo32's first, which still has the picture behind the sprite).
for _ in $(seq 100); do
    screenshot before
    [ "$shot_size" = "$frame_size" ] && [ "$(region_max "$work/before.png" 161 101 32 31)" != 0 ] &&
        [ "$(region_max "$work/before.png" 194 101 120 31)" = 0 ] && break
    sleep 0.1
done
[ "$shot_size" = "$frame_size" ] || fail "the window is $shot_size, not mode 13h at $frame_size"
[ "$(region_max "$work/before.png" 161 101 32 31)" != 0 ] || fail "the window shows no sprite at columns 161-192"
# Inside the outline, right of the sprite: nothing yet.
[ "$(region_max "$work/before.png" 194 101 120 31)" = 0 ] || fail "the first frames show something right of the sprite"

# Held until the sprite has left its start (about half a second at 70 frames a second), for at
# most 5 seconds, however fast DOSBox runs here.
xdotool windowfocus --sync "$window" || fail "cannot focus the window"
xdotool keydown Right
for _ in $(seq 25); do
    sleep 0.2
    screenshot after
    [ "$shot_size" = "$frame_size" ] && [ "$(region_max "$work/after.png" 161 101 32 31)" = 0 ] && break
done
# One more look while held, some frames before the release.
screenshot held
sleep 0.2
xdotool keyup Right
sleep 0.3
screenshot after
[ "$shot_size" = "$frame_size" ] || fail "the window is $shot_size after Right, not mode 13h at $frame_size"
[ "$(region_max "$work/after.png" 161 101 32 31)" = 0 ] || fail "the sprite did not move away from its start"
[ "$(region_max "$work/after.png" 194 101 120 31)" != 0 ] || fail "the sprite is not right of its start"
echo "Right moves the sprite in the DOSBox window: ok"

# same_shots A B: the two screenshots hold the same picture, whatever the window's size.
same_shots() {
    [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1)" = 0 ]
}
sleep 0.5
screenshot later
same_shots after later || fail "the sprite still moves after Right was let go"
same_shots held after && fail "the sprite did not move between the last look while held and the release"
echo "Right let go stops the sprite: ok"

# Held for a while: the demo looks at the key once a frame.
xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
wait_for_exit 10
[ "$program_status" -eq 0 ] || fail "the run ended with status $program_status after Escape"
grep -qxF "$banner" "$work/program.out" ||
    fail "no banner: $(cat "$work/program.out")"
grep -qx "exit code 0" "$work/program.out" || fail "no exit code 0: $(cat "$work/program.out")"
echo "Escape: ok"
