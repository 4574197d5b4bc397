#!/usr/bin/env bash
# The monitor panel (F1) and pause and step (Pause, F10) in a window, with real key presses:
#  - clipdemo32 plays a key script in the window while F1 shows the panel (the window grows by
#    the panel, the frame's part still shows the frame pixel for pixel at its size, the panel
#    shows every DAC colour), Pause stops the retraces, F10 runs exactly one, Pause goes on with
#    no burst of frames (the clock stood still), F1 hides the panel; its frames, key log, banner
#    and exit status are those of a headless run of the same script, byte for byte: none of F1,
#    Pause, F10 reached the program and the pause changed nothing it saw.
#  - testpattern, paused: keys typed then reach the program in order at the retrace that runs
#    next, F12 and F1 still work, F10 runs one frame, and closing the window ends it.
# Usage: window_monitor.sh CLIPDEMO32 WINDOW_TOOL SPRITE_PCX TESTPATTERN
source "$(dirname "$0")/window_lib.sh"
clipdemo=$1
tool=$2
testpattern=$4
cp "$3" "$work/sprite.pcx" || fail "cannot copy $3"
panel=384 # host/monitor.h monitor_panel_width

cat >"$work/keys.txt" <<'EOF'
30 +right
130 -right
160 +down
260 -down
300 +i
301 -i
320 +left
420 -left
700 +esc
701 -esc
EOF

# The reference: the same script headless.
mkdir -p "$work/headless/capture"
(cd "$work" && env VGAKIT_DISPLAY=headless VGAKIT_KEYS="$work/keys.txt" \
    VGAKIT_CAPTURE="$work/headless/capture" VGAKIT_KEY_LOG="$work/headless/keys.log" \
    "$clipdemo" >"$work/headless/out" 2>"$work/headless/err")
headless_status=$?

# shot NAME: a screenshot of the window as $work/NAME.png.
shot() {
    timeout 20 import -window "$window" "$work/$1.png" || fail "import could not take the screenshot"
}

# frame_part_shows WHAT FIRST LAST: the screenshot's frame part (left of the panel) is one of
# the captured frames FIRST..LAST; prints its number.
frame_part_shows() {
    "$tool" crop "$work/shot.png" 640 "$work/left.png" || fail "$1: cannot crop the screenshot"
    "$tool" match "$work/left.png" "$work/capture" "$2" "$3" ||
        fail "$1: the frame part of the screenshot is none of the frames $2..$3"
}

start_x
start_program env VGAKIT_KEYS="$work/keys.txt" VGAKIT_SCALE=2 "$clipdemo"
xdotool windowmove --sync "$window" 0 0
wait_for_size 640x480
sleep 0.3
xdotool key F1
wait_for_size $((640 + panel))x480
sleep 0.5
xdotool mousemove --window "$window" $((640 + 60)) 90
sleep 0.4
before=$(last_frame)
shot shot
after=$(last_frame)
shown=$(frame_part_shows "panel shown" $((before - 2)) "$after") || exit 1
colours=$("$tool" swatches "$work/shot.png" 640 "$work/capture/$(printf %06d "$shown").raw") ||
    fail "the panel does not show the DAC of frame $shown"
echo "F1: the window grows by the panel, the frame keeps its size (frame $shown), the panel" \
    "shows the $colours colours of the DAC: ok"

xdotool key Pause
sleep 0.3
paused_at=$(last_frame)
sleep 1
[ "$(last_frame)" -eq "$paused_at" ] || fail "paused at $paused_at, yet frame $(last_frame) came"
shot shot
shown=$(frame_part_shows "paused" "$paused_at" "$paused_at") || exit 1
[[ $(xdotool getwindowname "$window") == *paused* ]] ||
    fail "the title does not say paused: $(xdotool getwindowname "$window")"
xdotool key F10
sleep 0.5
[ "$(last_frame)" -eq $((paused_at + 1)) ] ||
    fail "F10 after frame $paused_at: the last frame is $(last_frame), not $((paused_at + 1))"
sleep 0.5
[ "$(last_frame)" -eq $((paused_at + 1)) ] || fail "after the step, frame $(last_frame) came"
xdotool key F10
sleep 0.5
[ "$(last_frame)" -eq $((paused_at + 2)) ] || fail "a second F10 did not run exactly one frame"
echo "Pause stops at frame $paused_at, F10 runs one frame at a time: ok"

xdotool key Pause
sleep 0.5
went_on=$(($(last_frame) - paused_at - 2))
[ "$went_on" -gt 5 ] || fail "after Pause again, only $went_on frames came in 0.5 s"
# A clock that ran while paused (about 3 s) would have the missed retraces start at once.
[ "$went_on" -lt 60 ] || fail "after Pause again, $went_on frames came in 0.5 s: the clock ran"
[[ $(xdotool getwindowname "$window") != *paused* ]] || fail "the title still says paused"
xdotool key F1
wait_for_size 640x480
echo "Pause again goes on ($went_on frames in 0.5 s), F1 hides the panel: ok"

wait_for_exit 20
[ "$program_status" -eq "$headless_status" ] ||
    fail "the window run ended with status $program_status, headless with $headless_status"
cmp -s "$work/program.out" "$work/headless/out" || fail "the banner differs from the headless run's"
cmp -s "$work/keys.log" "$work/headless/keys.log" ||
    fail "the key log differs from the headless run's: $(diff "$work/keys.log" "$work/headless/keys.log" | head -5)"
diff -rq "$work/capture" "$work/headless/capture" >"$work/frames.diff" ||
    fail "the frames differ from the headless run's: $(head -3 "$work/frames.diff")"
echo "the window run's $(ls "$work/capture" | wc -l) frames, key log, banner and status are the" \
    "headless run's: ok"

# Keys typed while paused wait for the retrace that runs next; the host's keys still work.
rm -rf "$work/capture" "$work/keys.log" "$work"/vgakit-*.png
start_program env VGAKIT_SCALE=2 "$testpattern"
sleep 0.5
xdotool key Pause
sleep 0.3
paused_at=$(last_frame)
xdotool keydown a; sleep 0.1; xdotool keyup a
xdotool keydown b; sleep 0.1; xdotool keyup b
xdotool key F12 F1
sleep 0.5
[ -z "$(key_bytes)" ] || fail "keys reached the program while it was paused: $(key_bytes)"
wait_for_size $((640 + panel))x480
[ "$(last_frame)" -eq "$paused_at" ] || fail "F1 or F12 ran the paused machine on"
"$tool" same "$work/vgakit-$(printf %06d "$paused_at").png" \
    "$work/capture/$(printf %06d "$paused_at").raw" || fail "F12 while paused saved no frame $paused_at"
xdotool key F10
sleep 0.5
[ "$(last_frame)" -eq $((paused_at + 1)) ] || fail "F10 ran to frame $(last_frame), not $((paused_at + 1))"
want="$paused_at 1e|$paused_at 9e|$paused_at 30|$paused_at b0|"
got=$(grep -v "^#" "$work/keys.log" | tr '\n' '|')
[ "$got" = "$want" ] || fail "the keys typed while paused came as '$got', not '$want'"
echo "keys typed while paused reach the program in order at retrace $paused_at, F12 and F1" \
    "work paused: ok"

xdotool key Pause
sleep 0.3
xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
wait_for_exit 5
[ "$program_status" -eq 0 ] || fail "testpattern ended with status $program_status after Escape"
log=$(key_bytes)
[[ $log == "1e 9e 30 b0 01 " || $log == "1e 9e 30 b0 01 81 " ]] || fail "the program was handed more than its keys: $log"
echo "F1, F10, F12 and Pause never reached the program: ok"

# Closing the window while paused switches the PC off as it does running.
rm -rf "$work/capture" "$work/keys.log"
start_program env VGAKIT_SCALE=2 "$testpattern"
sleep 0.3
xdotool key Pause
sleep 0.3
"$tool" close "$window"
wait_for_exit 5
[ "$program_status" -eq 0 ] || fail "closed while paused, the program ended with status $program_status"
echo "closing the window while paused: ok"
