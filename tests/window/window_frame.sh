#!/usr/bin/env bash
# The window shows the frame: a 960x720 client area at the default scale (320x200 at 4:3), and
# a screenshot of it holds a captured frame pixel for pixel, as does the screenshot key's PNG;
# so it does after the window is resized to another shape (letterboxed), made fullscreen with
# Alt+Enter, and made a window again.
# Closing the window ends the program at once with status 0.
# Usage: window_frame.sh PROGRAM WINDOW_TOOL
source "$(dirname "$0")/window_lib.sh"
program=$1
tool=$2

start_x
start_wm "$tool"
start_program "$program" 3000

wait_for_size 960x720
echo "size: ok"

sleep 0.5 # a few frames in, past start-up
shown=$(shown_frame "$tool" "at 960x720") || exit 1
echo "screenshot: ok (frame $shown)"

# A shape other than 4:3: the frame as large as fits, centred, black bars beside it.
resize_and_match "$tool" 1000 600

# Alt+Enter: fullscreen on the 1280x1024 screen (bars above and below), and back.
alt_enter
wait_for_size 1280x1024
sleep 0.2
shown=$(shown_frame "$tool" "fullscreen") || exit 1
echo "fullscreen: ok (frame $shown)"
alt_enter
for _ in $(seq 100); do [ "$(client_size)" != 1280x1024 ] && break; sleep 0.05; done
sleep 0.2
size=$(client_size)
[ "$size" != 1280x1024 ] || fail "Alt+Enter again left the window fullscreen"
shown=$(shown_frame "$tool" "back from fullscreen") || exit 1
echo "back from fullscreen at $size: ok (frame $shown)"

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
