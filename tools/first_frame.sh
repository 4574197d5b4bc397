#!/usr/bin/env bash
# first_frame.sh ROUNDS KIT... : how long `./vgakit run` takes from a fresh clone to the first
# frame in its window, and again for a second start in the same clone, for each KIT (a git
# repository or its path, with @REVISION for another revision than its checked-out one), side by
# side: every round clones each kit afresh in turn, so that they share the machine's moments.
# The packages must be installed. The program runs under a private Xvfb for three frames; the
# first frame is the first line of its frame log (VGAKIT_FRAME_LOG, monotonic ns).
#
#   taskset -c 0-5 tools/first_frame.sh 3 . .@3cea25b   # on six cores, now against before
set -euo pipefail
[ $# -ge 2 ] && [[ $1 =~ ^[1-9][0-9]*$ ]] || { echo "usage: first_frame.sh ROUNDS KIT[@REVISION]..." >&2; exit 2; }
rounds=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/vgakit-first-frame-XXXXXX")
xvfb_pid=""
cleanup() {
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "first_frame.sh: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

now_ns() { python3 -c 'import time; print(time.monotonic_ns())'; }

# start KIT_FOLDER: milliseconds from `./vgakit run` to its first frame.
start() {
    local log="$work/frames.log" t0
    rm -f "$log"
    t0=$(now_ns)
    (cd "$1" && VGAKIT_FRAMES=3 VGAKIT_FRAME_LOG="$log" ./vgakit run >"$work/run.out" 2>&1) ||
        [ $? -eq 120 ] || { cat "$work/run.out" >&2; exit 1; }
    echo $((($(head -n 1 "$log") - t0) / 1000000))
}

for round in $(seq "$rounds"); do
    for kit in "$@"; do
        source=${kit%@*}
        clone="$work/kit"
        rm -rf "$clone"
        git clone --quiet "$(cd "$source" 2>/dev/null && pwd || echo "$source")" "$clone"
        [ "$kit" = "$source" ] || git -C "$clone" checkout --quiet "${kit#*@}"
        first=$(start "$clone")
        second=$(start "$clone")
        echo "round $round, $kit ($(git -C "$clone" rev-parse --short HEAD)): first frame after" \
            "$first ms from a fresh clone, $second ms at a second start"
    done
done
