#!/usr/bin/env bash
# A demo in a window outlives neither its X server nor a signal, and leaves its outputs whole.
#  - The X server killed under it (SIGKILL or SIGTERM to Xvfb, after a varied delay) while it
#    runs with a key held, paused, with the monitor panel shown, or all of these with an F11
#    recording under way: within a second the process is gone with status 123 and the one line
#    'vgakit: the display connection was lost' (no Xlib message, nothing after it); a
#    VGAKIT_GIF or F11 recording under way is a finished GIF of exactly the captured frames, and
#    VGAKIT_TRACE ends on a whole line saying why.
#  - SIGTERM while it runs and SIGINT (Ctrl+C's signal) while it is paused with the panel shown:
#    status 143 and 130, the one line 'vgakit: stopped by SIGTERM' (SIGINT), the GIF and the
#    trace finished the same way.
# Usage: run_ends_window.sh PROGRAM WINDOW_TOOL SPRITE_PCX PYTHON_WITH_PILLOW CHECK_GIF
source "$(dirname "$0")/window_lib.sh"
program=$1
python=$4
check_gif=$5
cp "$3" "$work/sprite.pcx" || fail "cannot copy $3"
[ -n "$python" ] || fail "no python3 with Pillow (python3-pil)"
panel=384 # host/backends/window/monitor_panel_sdl.h monitor_panel_width
lost='vgakit: the display connection was lost'

# A random pause of 200-1400 ms, so that the end lands at a different moment each time.
random_pause() {
    local ms=$((200 + RANDOM % 1200))
    sleep "$((ms / 1000)).$(printf %03d $((ms % 1000)))"
}

# fresh_run ARGS...: a new X server (the last one ended, or is ended now) and the program on it,
# with a VGAKIT_GIF recording and a trace. The screen has room for the window with the panel.
fresh_run() {
    [ -z "$xvfb_pid" ] || kill_x TERM
    rm -rf "$work/capture" "$work/keys.log" "$work"/*.gif "$work/run.trace"
    start_x 1920x1200
    start_program env VGAKIT_GIF="$work/run.gif" VGAKIT_TRACE="$work/run.trace" "$program"
    sleep 0.3
}

# ended_with STATUS LINE: the program's status, and its standard error ending on LINE, which
# comes once; the only other lines are the host's reports of the recordings it started and
# finished.
ended_with() {
    [ "$program_status" -eq "$1" ] || fail "the program ended with status $program_status, not $1"
    [ "$(tail -n 1 "$work/program.err")" = "$2" ] ||
        fail "standard error does not end with '$2'"
    [ "$(grep -cx "$2" "$work/program.err")" -eq 1 ] || fail "'$2' comes more than once"
    ! grep -vx -e "$2" -e 'vgakit: recorded .*: retraces [0-9]*-[0-9]*, [0-9]* images\?' \
        -e 'vgakit: recording .*\.gif' "$work/program.err" >&2 ||
        fail "standard error has lines beside '$2'"
}

# recording_whole NAME: the recording the host reported for a file named NAME (a pattern) is a
# GIF of exactly the captured frames of its retraces; prints them.
recording_whole() {
    local line file first last
    line=$(grep -o "recorded [^ ]*$1: retraces [0-9]*-[0-9]*" "$work/program.err") ||
        fail "no report of the recording $1"
    read -r file first last < <(sed -E 's/recorded (.*): retraces ([0-9]+)-([0-9]+)/\1 \2 \3/' <<<"$line")
    [[ $file == /* ]] || file="$work/$file"
    "$python" "$check_gif" "$file" "$work/capture" "$first" "$last" >"$work/check_gif.out" ||
        fail "$file is not the captured frames $first-$last"
    echo "$first-$last"
}

# trace_ends WHY: the trace ends on a whole line 'NNNNNN trace ends: WHY'.
trace_ends() {
    [ "$(tail -c 1 "$work/run.trace" | od -An -tx1 | tr -d ' ')" = 0a ] ||
        fail "the trace ends inside a line"
    tail -n 1 "$work/run.trace" | grep -qx "[0-9]* trace ends: $1" ||
        fail "the trace's last line is not 'trace ends: $1': $(tail -n 1 "$work/run.trace")"
}

# lose_x SIGNAL WHAT: the X server ended with SIGNAL under the program doing WHAT.
lose_x() {
    kill_x "$1"
    gone_within 1000 "$x_killed_at"
    ended_with 123 "$lost"
}

# 1. Running, a key held down.
fresh_run
xdotool keydown Right
random_pause
lose_x KILL
gif=$(recording_whole run.gif) || exit 1
trace_ends "the display connection was lost"
echo "X server killed while running: gone after $gone_after ms, status 123; GIF ($gif) and trace whole: ok"

# 2. Paused.
fresh_run
xdotool key Pause
wait_for_title "*paused"
random_pause
lose_x TERM
gif=$(recording_whole run.gif) || exit 1
trace_ends "the display connection was lost"
echo "X server ended while paused: gone after $gone_after ms, status 123; GIF ($gif) whole: ok"

# 3. The monitor panel shown.
fresh_run
xdotool key F1
wait_for_size $((960 + panel))x720
random_pause
lose_x KILL
gif=$(recording_whole run.gif) || exit 1
echo "X server killed with the monitor shown: gone after $gone_after ms, status 123; GIF ($gif) whole: ok"

# 4. An F11 recording under way (the first F11 stops VGAKIT_GIF's, the second starts one), the
# panel shown, paused.
fresh_run
xdotool key F11
wait_for_title "*: recorded $work/run.gif: *"
xdotool key F11
wait_for_title "*: recording vgakit-*.gif (recording)"
xdotool key F1
wait_for_size $((960 + panel))x720
xdotool key Pause
wait_for_title "* (recording) — paused"
random_pause
lose_x KILL
gif=$(recording_whole 'vgakit-[0-9]*\.gif') || exit 1
echo "X server killed recording with F11, paused, the monitor shown: gone after $gone_after ms," \
    "status 123; the F11 GIF ($gif) whole: ok"

# 5. SIGTERM while running.
fresh_run
xdotool keydown Left
random_pause
kill -TERM "$program_pid"
gone_within 5000 "${EPOCHREALTIME/./}"
ended_with 143 "vgakit: stopped by SIGTERM"
gif=$(recording_whole run.gif) || exit 1
trace_ends "stopped by SIGTERM"
echo "SIGTERM: status 143, GIF ($gif) and trace whole: ok"

# 6. SIGINT while paused with the panel shown.
fresh_run
xdotool key F1
wait_for_size $((960 + panel))x720
xdotool key Pause
wait_for_title "*paused"
random_pause
kill -INT "$program_pid"
gone_within 5000 "${EPOCHREALTIME/./}"
ended_with 130 "vgakit: stopped by SIGINT"
gif=$(recording_whole run.gif) || exit 1
trace_ends "stopped by SIGINT"
echo "SIGINT while paused: status 130, GIF ($gif) and trace whole: ok"
