#!/usr/bin/env bash
# A window that cannot be opened: DISPLAY naming no X server stops the program before it starts
# with one line naming the display and status 2, whether or not a Wayland display is named too
# (SDL would otherwise fall back to a driver that shows nothing, and the demo run on unseen);
# SDL's invisible driver asked for by name (SDL_VIDEODRIVER=offscreen) is the user's to have.
# No X server is started.
# Usage: no_display_window.sh PROGRAM
source "$(dirname "$0")/window_lib.sh"
program=$1

# A display number with no server: no socket and no lock file of one.
for n in $(seq 900 999); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
done
none=":$n"
mkdir "$work/runtime"

# run STATUS LINE_PATTERN SETTINGS...: the program in a window with the settings, a bare
# environment otherwise (no Wayland, no SDL driver, no session folder); its status and its one
# line on standard error. The timeout catches a program that runs on with no window.
run() {
    local want=$1 line=$2 status
    shift 2
    (cd "$work" && exec env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR \
        VGAKIT_DISPLAY=window DISPLAY="$none" "$@" timeout 30 "$program" \
        >"$work/program.out" 2>"$work/program.err")
    status=$?
    [ "$status" -ne 124 ] || fail "$*: the program ran on for 30 s"
    [ "$status" -eq "$want" ] || fail "$*: status $status, not $want"
    [ "$(wc -l <"$work/program.err")" -eq 1 ] || fail "$*: not one line on standard error"
    grep -qx "$line" "$work/program.err" || fail "$*: the line is not '$line'"
    echo "DISPLAY=$none $*: status $status, '$(cat "$work/program.err")': ok"
}

run 2 "vgakit: cannot open the window on DISPLAY=$none: SDL_Init: .*"
run 2 "vgakit: cannot open the window on DISPLAY=$none, WAYLAND_DISPLAY=vgakit-none: no display answers (SDL would fall back to its '[a-z]*' driver, which shows nothing)" \
    WAYLAND_DISPLAY=vgakit-none XDG_RUNTIME_DIR="$work/runtime"
run 120 "vgakit: stopped after 3 retraces (VGAKIT_FRAMES)" SDL_VIDEODRIVER=offscreen VGAKIT_FRAMES=3
