# Shared by the window tests: a private X server (Xvfb) with key repeat on, a scratch folder,
# the program started in a window, and clean-up of everything the test started.
#
# A test sources this file, then calls start_x, start_program ARGS..., and the checks it needs.
# Exit status 77 (ctest's SKIP_RETURN_CODE) when Xvfb is not installed; every other missing tool
# is a failure, since the tests cannot be real without them.

set -u
xvfb_pid=""
program_pid=""
wm_pid=""
work=$(mktemp -d /tmp/vgakit-window-XXXXXX)

cleanup() {
    if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then kill -9 "$program_pid"; fi
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for f in "$work"/program.out "$work"/program.err; do
        [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }
    done
    exit 1
}

need() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done
}

# start_x [WIDTHxHEIGHT]: the server with a screen of that size (default 1280x1024). Key repeat
# at a set rate (250 ms before the first repeat, then one every 30 ms), so that a key held for a
# second repeats many times whatever the server's defaults are. -noreset: an X server resets
# when its last client leaves, refusing connections meanwhile, and a client that opens the
# display twice in a row (SDL 1.2's, DOSBox's) would find it resetting.
start_x() {
    command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
    need xdotool xwininfo import
    rm -f "$work/display"
    Xvfb -displayfd 5 -screen 0 "${1:-1280x1024}x24" -nolisten tcp -noreset -ardelay 250 -arinterval 30 \
        5>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    export DISPLAY=":$(head -n 1 "$work/display")"
}

# kill_x SIGNAL: ends the X server with that signal (KILL, TERM) and reaps it, so that the
# program's connection to it is lost; sets x_killed_at (microseconds). start_x starts a new one.
kill_x() {
    x_killed_at=${EPOCHREALTIME/./}
    kill -s "$1" "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
}

# gone_within MS SINCE: the program has ended, or ends, within MS milliseconds of SINCE
# (microseconds, as x_killed_at); sets program_status, and gone_after to the milliseconds.
gone_within() {
    while kill -0 "$program_pid" 2>/dev/null; do
        [ $((${EPOCHREALTIME/./} - $2)) -le $(($1 * 1000)) ] || fail "the program still runs $1 ms later"
        sleep 0.01
    done
    gone_after=$(((${EPOCHREALTIME/./} - $2) / 1000))
    wait "$program_pid"
    program_status=$?
    program_pid=""
}

# start_wm WINDOW_TOOL: the tool's least window manager on the server, for the fullscreen toggle.
start_wm() {
    "$1" wm >"$work/wm.out" 2>"$work/wm.err" &
    wm_pid=$!
    for _ in $(seq 100); do
        grep -q ready "$work/wm.out" 2>/dev/null && return 0
        kill -0 "$wm_pid" 2>/dev/null || break
        sleep 0.05
    done
    fail "the window manager did not start: $(cat "$work/wm.err")"
}

# start_program PROGRAM ARGS...: runs it in $work with a window, a key log and a capture
# folder; sets program_pid and window (the window's id) once the window is mapped.
start_program() {
    mkdir -p "$work/capture"
    (cd "$work" && exec env VGAKIT_DISPLAY=window VGAKIT_KEY_LOG="$work/keys.log" \
        VGAKIT_CAPTURE="$work/capture" "$@" >"$work/program.out" 2>"$work/program.err") &
    program_pid=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^vgakit' | head -n 1)
    [ -n "$window" ] || fail "no vgakit window appeared"
    xdotool windowfocus --sync "$window" || fail "cannot focus the window"
}

# The key bytes the program was handed, in order, on one line ("e0 4d e0 cd ...").
key_bytes() {
    [ -f "$work/keys.log" ] && awk '!/^#/ { printf "%s ", $2 }' "$work/keys.log"
}

# wait_for_exit SECONDS: waits for the program to end; sets program_status.
wait_for_exit() {
    for _ in $(seq $(($1 * 20))); do
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$program_pid" 2>/dev/null && fail "the program still runs after $1 s"
    wait "$program_pid"
    program_status=$?
    program_pid=""
}

# The number of the newest captured frame.
last_frame() {
    local newest
    newest=$(ls "$work/capture" | sort | tail -n 1)
    echo $((10#${newest%.raw}))
}

# area_sum FRAME FIRST_COLUMN WIDTH: the sum of the bytes of rows 101-131 of those columns in
# captured frame FRAME, where the demos' sprite starts.
area_sum() {
    local file sum=0 row v
    file=$(printf '%s/capture/%06d.raw' "$work" "$1")
    for row in $(seq 101 131); do
        for v in $(od -An -v -tu1 -j $(($2 + 320 * row)) -N "$3" "$file"); do
            sum=$((sum + v))
        done
    done
    echo "$sum"
}

# wait_for_title PATTERN: waits up to 5 s for the window's title to match PATTERN (a glob).
wait_for_title() {
    local title
    for _ in $(seq 100); do
        title=$(xdotool getwindowname "$window")
        [[ $title == $1 ]] && return 0
        sleep 0.05
    done
    fail "the title is '$title', not '$1'"
}

# The window's client area as WIDTHxHEIGHT.
client_size() {
    xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}

# The client area's top-left corner on the screen as X,Y.
client_place() {
    xwininfo -id "$window" |
        awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 } END { print x "," y }'
}

# wait_for_size WIDTHxHEIGHT: waits up to 5 s for the client area to take that size.
wait_for_size() {
    for _ in $(seq 100); do
        [ "$(client_size)" = "$1" ] && return 0
        sleep 0.05
    done
    fail "the window's client area is $(client_size), not $1"
}

# shown_frame TOOL WHAT [WIDTH]: takes a screenshot of the window and prints the number of the
# captured frame it shows pixel for pixel (window_tool match), in its left WIDTH columns when
# given (the frame's part beside the monitor panel); fails naming WHAT (call it as
# "shown=$(shown_frame ...) || exit 1").
shown_frame() {
    local before after shot="$work/shot.png"
    before=$(last_frame)
    timeout 20 import -window "$window" "$shot" || fail "import could not take the screenshot"
    after=$(last_frame)
    if [ $# -ge 3 ]; then
        "$1" crop "$shot" "$3" "$work/part.png" || fail "$2: cannot crop the screenshot to $3"
        shot="$work/part.png"
    fi
    "$1" match "$shot" "$work/capture" $((before - 2)) "$after" ||
        fail "$2: the screenshot ($(client_size)${3:+, left $3 columns}) is none of the frames" \
            "$((before - 2))..$after"
}

# resize_and_match TOOL WIDTH HEIGHT: the window resized, and its screenshot one of the frames.
resize_and_match() {
    local shown
    xdotool windowsize "$window" "$2" "$3"
    wait_for_size "$2x$3"
    sleep 0.3
    shown=$(shown_frame "$1" "resized to $2x$3") || exit 1
    echo "resized to $2x$3, letterboxed: ok (frame $shown)"
}

# Alt+Enter, the host's fullscreen toggle, typed into the window.
alt_enter() {
    xdotool keydown Alt_L key Return; sleep 0.1; xdotool keyup Alt_L
}
