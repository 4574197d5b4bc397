#!/usr/bin/env bash
# idle_cost.sh PROGRAM [SECONDS=10]
#
# What a program costs while it idles in its frame loop in a window: it runs under a private X
# server (Xvfb), from a scratch folder holding assets/sprite.pcx, with no keys. After a second
# to settle, the CPU time it uses over SECONDS (utime + stime from /proc/PID/stat) is taken as a
# share of one core; its frame log gives the mean interval between presented frames and the
# share of intervals within 2 ms of the 14.268 ms retrace period (70.086 Hz).
set -euo pipefail

program=$(realpath "${1:?usage: idle_cost.sh PROGRAM [SECONDS]}")
seconds=${2:-10}
[[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "idle_cost.sh: SECONDS must be a whole number" >&2; exit 2; }
source_dir=$(cd "$(dirname "$0")/.." && pwd)
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "idle_cost.sh: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d /tmp/vgakit-idle-XXXXXX)
xvfb_pid=""
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill -9 "$program_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "idle_cost.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

cp "$source_dir/assets/sprite.pcx" "$work/"
(cd "$work" && exec env VGAKIT_DISPLAY=window VGAKIT_FRAME_LOG="$work/frames.log" "$program" \
    >"$work/out" 2>"$work/err") &
program_pid=$!
timeout 20 xdotool search --sync --name '^vgakit' >/dev/null ||
    { echo "idle_cost.sh: no window appeared"; cat "$work/err"; exit 1; } >&2
sleep 1

ticks=$(getconf CLK_TCK)
cpu_ticks() { # utime + stime: fields 14 and 15, counted after the ")" that ends the name
    local stat
    stat=$(cat "/proc/$program_pid/stat") || { echo "idle_cost.sh: the program ended" >&2; exit 1; }
    stat=${stat##*) }
    awk '{ print $12 + $13 }' <<<"$stat"
}
now_ns() { date +%s%N; }

cpu0=$(cpu_ticks); t0=$(now_ns); frames0=$(wc -l <"$work/frames.log")
sleep "$seconds"
cpu1=$(cpu_ticks); t1=$(now_ns)
kill -9 "$program_pid"; wait "$program_pid" 2>/dev/null || true; program_pid=""

awk -v cpu="$((cpu1 - cpu0))" -v hz="$ticks" -v ns="$((t1 - t0))" -v skip="$frames0" '
    NR > skip { if (have) { d = ($1 - last) / 1e6; n++; sum += d; if (d > 12.268 && d < 16.268) near++ }
                last = $1; have = 1 }
    END {
        printf "CPU: %.1f%% of one core over %.1f s\n", 100 * cpu / hz / (ns / 1e9), ns / 1e9
        if (n == 0) { print "frames: none presented"; exit }
        printf "frames: %d intervals, mean %.3f ms, %.1f%% within 2 ms of 14.268 ms\n",
               n, sum / n, 100 * near / n
    }' "$work/frames.log"
