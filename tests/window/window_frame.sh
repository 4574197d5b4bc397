#!/usr/bin/env bash
# The window shows the frame: a 960x720 client area at the default scale (320x200 at 4:3), and
# a screenshot of it holds a captured frame pixel for pixel, as does the screenshot key's PNG.
# Closing the window ends the program at once with status 0.
# Usage: window_frame.sh PROGRAM WINDOW_TOOL
source "$(dirname "$0")/window_lib.sh"
program=$1
tool=$2

start_x
start_program "$program" 3000

size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$size" = 960x720 ] || fail "the window's client area is $size, not 960x720"
echo "size: ok"

sleep 0.5 # a few frames in, past start-up
before=$(last_frame)
timeout 20 import -window "$window" "$work/shot.png" || fail "import could not take the screenshot"
after=$(last_frame)
shown=$("$tool" match "$work/shot.png" "$work/capture" $((before - 2)) "$after") ||
    fail "the screenshot is none of the frames $((before - 2))..$after"
echo "screenshot: ok (frame $shown of $before..$after)"

xdotool key F12
for _ in $(seq 40); do
    shot=$(ls "$work"/vgakit-*.png 2>/dev/null | head -n 1)
    [ -n "$shot" ] && break
    sleep 0.05
done
[ -n "$shot" ] || fail "F12 wrote no vgakit-NNNNNN.png"
number=$(basename "$shot" .png)
number=${number#vgakit-}
"$tool" same "$shot" "$work/capture/$number.raw" || fail "the F12 screenshot is not its frame"
echo "screenshot key: ok ($(basename "$shot"))"

"$tool" close "$window" || fail "cannot ask the window to close"
wait_for_exit 2
[ "$program_status" -eq 0 ] || fail "closing the window ended the program with $program_status"
echo "close: ok"
