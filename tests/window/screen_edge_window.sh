#!/usr/bin/env bash
# The window stays on its 1280x1024 screen when the host sizes it, with the test window manager
# and without one. F1 grows the window by the monitor panel's width: where that runs past the
# screen's edge the window moves left, and where it is wider than the screen it is as wide as
# the screen, the frame's part narrower beside the panel; F1 again gives back the frame's part
# it had. Alt+Enter with no window manager (none ever, or one that has gone) makes the window
# cover the screen itself, showing the whole frame, and gives it back its place and size; so
# does VGAKIT_FULLSCREEN=1. After each step a screenshot of the frame's part holds a captured
# frame pixel for pixel.
# Usage: screen_edge_window.sh PROGRAM WINDOW_TOOL
source "$(dirname "$0")/window_lib.sh"
program=$1
tool=$2
panel=384 # host/backends/window/monitor_panel_sdl.h monitor_panel_width

# step WHAT SIZE PLACE [FRAME_PART_WIDTH]: after WHAT, the client area is SIZE at PLACE, inside
# the screen, and shows the frame (in its left FRAME_PART_WIDTH columns, the panel beside them).
step() {
    local shown place width height x y
    wait_for_size "$2"
    for _ in $(seq 100); do
        [ "$(client_place)" = "$3" ] && break
        sleep 0.05
    done
    place=$(client_place)
    [ "$place" = "$3" ] || fail "$1: the window is at $place, not $3"
    IFS=x read -r width height <<<"$2"
    IFS=, read -r x y <<<"$place"
    [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + width)) -le 1280 ] && [ $((y + height)) -le 1024 ] ||
        fail "$1: the window ($2 at $place) is not inside the 1280x1024 screen"
    sleep 0.3
    shown=$(shown_frame "$tool" "$1" "${@:4}") || exit 1
    echo "$1: $2 at $3${4:+, the frame in its left $4 columns}: ok (frame $shown)"
}

# F1 in a 960-pixel window at (160,152): with the panel it would be 1344 wide, wider than the
# screen. Then fullscreen and back, and F1 again. WHERE names the case.
panel_past_the_edge() {
    xdotool key F1
    step "$1, F1" 1280x720 0,152 $((1280 - panel))
    alt_enter
    step "$1, then Alt+Enter" 1280x1024 0,0 $((1280 - panel))
    alt_enter
    step "$1, then Alt+Enter" 1280x720 0,152 $((1280 - panel))
    xdotool key F1
    step "$1, then F1" 960x720 0,152
}

# Closing the window ends the program with status 0; the next starts with no frames captured.
close_program() {
    "$tool" close "$window" || fail "cannot ask the window to close"
    wait_for_exit 5
    [ "$program_status" -eq 0 ] || fail "closing the window ended the program with $program_status"
    rm -rf "$work/capture" "$work/keys.log"
}

start_x
start_wm "$tool"

start_program "$program"
step "under a window manager" 960x720 160,152
panel_past_the_edge "under a window manager"
close_program

# At (320,272), 640 pixels wide: with the panel 1024 wide, which fits once moved left.
start_program env VGAKIT_SCALE=2 "$program"
step "VGAKIT_SCALE=2" 640x480 320,272
xdotool key F1
step "then F1" $((640 + panel))x480 256,272 640
xdotool key F1
step "then F1" 640x480 256,272
close_program

# The window manager goes, leaving its name on the root window behind.
kill "$wm_pid"
wait "$wm_pid" 2>/dev/null
wm_pid=""

start_program "$program"
step "with no window manager" 960x720 160,152
alt_enter
step "then Alt+Enter" 1280x1024 0,0
alt_enter
step "then Alt+Enter" 960x720 160,152
panel_past_the_edge "with no window manager"
close_program

start_program env VGAKIT_FULLSCREEN=1 "$program"
step "started fullscreen with no window manager" 1280x1024 0,0
alt_enter
step "then Alt+Enter" 960x720 160,152
close_program
