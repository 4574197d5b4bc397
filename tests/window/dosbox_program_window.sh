#!/usr/bin/env bash
# Any program's DOS build in a DOSBox window, as `./vgakit dosbox NAME` runs it: once in mode
# 13h the window has the kit's window size for VGAKIT_SCALE (320x240 times SCALE, default 3),
# the frame moves (two screenshots differ), and Escape pressed in the window ends the program:
# DOSBox closes, and the banner and exit code 0 are printed.
# Usage: dosbox_program_window.sh PROGRAM.COM DOSBOX_RUN_SCRIPT BANNER [SCALE]
source "$(dirname "$0")/window_lib.sh"
com=$1
dosbox_run=$2
banner=$3
scale=${4:-3}
size=$((320 * scale))x$((240 * scale))
mkdir -p "$work/folder"
need dosbox identify

start_x
if [ $# -ge 4 ]; then export VGAKIT_SCALE=$scale; else unset VGAKIT_SCALE; fi
"$dosbox_run" "$com" "$work/folder" >"$work/program.out" 2>"$work/program.err" &
program_pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^DOSBox' | head -n 1)
[ -n "$window" ] || fail "no DOSBox window appeared"

screenshot() {
    import -window "$window" "$work/$1.png" || fail "import could not take the screenshot"
    shot_size=$(identify -format '%wx%h' "$work/$1.png")
}
# The program starts in text mode, in a window of another size.
for _ in $(seq 100); do
    screenshot first
    [ "$shot_size" = "$size" ] && break
    sleep 0.1
done
[ "$shot_size" = "$size" ] || fail "the window is $shot_size in mode 13h, not $size"
moved=0
for _ in $(seq 20); do
    sleep 0.1
    screenshot later
    cmp -s "$work/first.png" "$work/later.png" || { moved=1; break; }
done
[ "$moved" -eq 1 ] || fail "the frame stands still in the DOSBox window"
echo "mode 13h in a $size window, the frame moving: ok"

xdotool windowfocus --sync "$window" || fail "cannot focus the window"
xdotool keydown Escape; sleep 0.3; xdotool keyup Escape
wait_for_exit 10
[ "$program_status" -eq 0 ] || fail "the run ended with status $program_status after Escape"
grep -qxF "$banner" "$work/program.out" || fail "no banner: $(cat "$work/program.out")"
[ "$(tail -n 1 "$work/program.out")" = "exit code 0" ] || fail "no exit code 0: $(cat "$work/program.out")"
echo "Escape: the banner and exit code 0: ok"
