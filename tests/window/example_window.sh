#!/usr/bin/env bash
# One of the examples in a window, as `./vgakit run NAME` runs it: the window is 960x720 and
# shows the program's frames; the colours run by one a frame at pixel (0, 0) (stripes16's
# x + y + shift, bars32's x + shift), backwards while Left held down in the window has turned
# them round and forwards again after Right; Escape ends the program with its banner and exit
# status 0.
# Usage: example_window.sh PROGRAM WINDOW_TOOL BANNER
source "$(dirname "$0")/window_lib.sh"
program=$1
tool=$2
banner=$3

start_x
start_program "$program"
wait_for_size 960x720
sleep 0.3
shown=$(shown_frame "$tool" "the window") || exit 1
echo "the window shows frame $shown at 960x720: ok"

# The colour at (0, 0) of the newest frame, and of the one before.
corner() { od -An -tu1 -N1 "$(printf '%s/capture/%06d.raw' "$work" "$1")" | tr -d ' '; }
# running STEP: the newest two frames' corners differ by STEP (1 or 255, -1 modulo 256).
running() {
    local n
    n=$(last_frame)
    [ $(((256 + $(corner "$n") - $(corner $((n - 1)))) % 256)) -eq "$1" ]
}
running 1 || fail "the colours do not run forwards at the start"
xdotool keydown Left; sleep 0.5
running 255 || fail "Left held down did not turn the colours round"
xdotool keyup Left
xdotool keydown Right; sleep 0.3; xdotool keyup Right; sleep 0.3
running 1 || fail "Right did not turn the colours forwards again"
[[ $(key_bytes) == "e0 4b "* ]] || fail "Left did not reach the program first: $(key_bytes)"
echo "Left and Right turn the colours round: ok"

xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
wait_for_exit 5
[ "$program_status" -eq 0 ] || fail "the program ended with status $program_status after Escape"
grep -qxF "$banner" <(tr -d '\r' <"$work/program.out") || fail "no banner: $(cat "$work/program.out")"
echo "Escape: the banner and exit status 0: ok"
