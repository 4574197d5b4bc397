#!/usr/bin/env bash
# The frame keeps its size and 4:3 shape in every order of F1 (the monitor panel), Alt+Enter
# (fullscreen, under the test window manager) and resizing: after each step the window's client
# area has the size it must, and a screenshot of the frame's part of it (left of the panel when
# the panel shows) holds a captured frame pixel for pixel, as large as that part allows. Leaving
# fullscreen gives back the frame's part the window had, with the panel as it is now. The screen
# is large enough for every window of the steps with the panel beside it (at the screen's edge,
# screen_edge_window.sh).
# Usage: fullscreen_monitor_window.sh PROGRAM WINDOW_TOOL
source "$(dirname "$0")/window_lib.sh"
program=$1
tool=$2
panel=384 # host/backends/window/monitor_panel_sdl.h monitor_panel_width

# step WHAT SIZE [FRAME_PART_WIDTH]: after WHAT, the client area is SIZE and shows the frame
# (in its left FRAME_PART_WIDTH columns, the panel beside them).
step() {
    local shown
    wait_for_size "$2"
    sleep 0.3
    shown=$(shown_frame "$tool" "$1" "${@:3}") || exit 1
    echo "$1: $2${3:+, the frame in its left $3 columns}: ok (frame $shown)"
}

full=1920x1200
start_x "$full"
start_wm "$tool"
start_program "$program"
step "start" 960x720

alt_enter
step "Alt+Enter" $full
xdotool key F1
step "then F1" $full $((1920 - panel))
alt_enter
step "then Alt+Enter" $((960 + panel))x720 960
xdotool key F1
step "then F1" 960x720

xdotool key F1
step "F1" $((960 + panel))x720 960
alt_enter
step "then Alt+Enter" $full $((1920 - panel))
xdotool key F1
step "then F1" $full
alt_enter
step "then Alt+Enter" 960x720

xdotool windowsize "$window" 1100 600
step "resized" 1100x600
xdotool key F1
step "then F1" $((1100 + panel))x600 1100
alt_enter
step "then Alt+Enter" $full $((1920 - panel))
alt_enter
step "then Alt+Enter" $((1100 + panel))x600 1100
xdotool windowsize "$window" 1300 800
step "resized with the panel" 1300x800 $((1300 - panel))
alt_enter
step "then Alt+Enter" $full $((1920 - panel))
xdotool key F1
step "then F1" $full
alt_enter
step "then Alt+Enter" $((1300 - panel))x800
xdotool key F1
step "then F1" 1300x800 $((1300 - panel))

"$tool" close "$window" || fail "cannot ask the window to close"
wait_for_exit 5
[ "$program_status" -eq 0 ] || fail "closing the window ended the program with $program_status"

# Started fullscreen: leaving it gives the window of VGAKIT_SCALE, with the panel if it shows.
rm -rf "$work/capture" "$work/keys.log"
start_program env VGAKIT_FULLSCREEN=1 "$program"
step "started fullscreen" $full
xdotool key F1
step "then F1" $full $((1920 - panel))
alt_enter
step "then Alt+Enter" $((960 + panel))x720 960
xdotool key F1
step "then F1" 960x720
