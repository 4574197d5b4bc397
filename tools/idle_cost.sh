#!/usr/bin/env bash
# idle_cost.sh PROGRAM... [SECONDS=10]
#
# What a program costs in a window, at rest and with a frame that changes every retrace. Each
# program runs under one private X server (Xvfb), from a scratch folder holding
# assets/sprite.pcx, in four cases:
#   idle 960x720, idle 320x240     no keys: the frame stays the same
#   moving 960x720, moving 320x240 a key script that holds Right, then Left, then Right ... for
#                                  100 frames each, so that the sprite moves one pixel every frame
# (VGAKIT_SCALE 3 and 1). After a second to settle, the CPU time (utime + stime from
# /proc/PID/stat) of the program and of the X server over SECONDS is taken as a share of one
# core; the program's frame log gives the mean interval between frames handed to the window and
# the share of intervals within 2 ms of the 14.268 ms retrace period (70.086 Hz). For the moving
# cases the same program is run headless with the same key script and its frames captured, to
# count how many of the measured frames differ from the one before (key scripts go by retrace
# number, so the window is handed the same frames).
#
# Given more than one program (say the same demo from two builds), the runs alternate between
# them case by case, so that their figures are taken side by side.
set -euo pipefail

usage="usage: idle_cost.sh PROGRAM... [SECONDS]"
seconds=10
programs=()
for a in "$@"; do
    if [[ $a =~ ^[0-9]+$ ]]; then seconds=$a; else programs+=("$(realpath -m "$a")"); fi
done
[ ${#programs[@]} -gt 0 ] || { echo "$usage" >&2; exit 2; }
[ "$seconds" -ge 1 ] || { echo "idle_cost.sh: SECONDS must be a whole number from 1" >&2; exit 2; }
for p in "${programs[@]}"; do
    [ -x "$p" ] || { echo "idle_cost.sh: $p is not an executable" >&2; exit 2; }
done
source_dir=$(cd "$(dirname "$0")/.." && pwd)
for tool in Xvfb xdotool md5sum; do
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

# moving_keys PROGRAM FRAMES: Right and Left in turns of 100 frames. clipdemo32 moves the sprite
# from the second poll that sees a key down and not at all with both held, so there the next key
# goes down one frame before the last one comes up; the real-mode demos move from the first poll,
# so there the keys change over in one frame.
moving_keys() {
    local overlap=0 keys=(right left) t=101 k=0
    [ "$(basename "$1")" = clipdemo32 ] && overlap=1
    echo "1 +right"
    while [ "$t" -le "$2" ]; do
        local from=${keys[k % 2]} to=${keys[(k + 1) % 2]}
        if [ "$overlap" -eq 1 ]; then
            echo "$t +$to"
            echo "$((t + 1)) -$from"
        else
            echo "$t -$from +$to"
        fi
        t=$((t + 100)); k=$((k + 1))
    done
}

ticks=$(getconf CLK_TCK)
cpu_ticks() { # cpu_ticks PID: utime + stime, fields 14 and 15, counted after the ")" of the name
    local stat
    stat=$(cat "/proc/$1/stat") || { echo "idle_cost.sh: process $1 ended" >&2; exit 1; }
    stat=${stat##*) }
    awk '{ print $12 + $13 }' <<<"$stat"
}
percent() { awk -v t="$1" -v hz="$ticks" -v ns="$2" 'BEGIN { printf "%.1f%%", 100 * t / hz / (ns / 1e9) }'; }

# changed_frames PROGRAM KEYS FIRST LAST: of the frames FIRST+1..LAST, how many differ from the
# frame before, in a headless run with the key script KEYS.
changed_frames() {
    local capture="$work/capture"
    rm -rf "$capture"; mkdir "$capture"
    (cd "$work" && env VGAKIT_DISPLAY=headless VGAKIT_KEYS="$2" VGAKIT_CAPTURE="$capture" \
        VGAKIT_FRAMES="$4" "$1" >/dev/null 2>&1) || true
    local files=()
    for n in $(seq "$3" "$4"); do files+=("$capture/$(printf '%06d' "$n").raw"); done
    md5sum "${files[@]}" 2>/dev/null |
        awk -v want=$(($4 - $3)) '{ if (NR > 1 && $1 != last) n++; last = $1 }
             END { printf "%d of %d", n, want }'
    rm -rf "$capture"
}

# measure CASE PROGRAM SCALE [KEYS]: one line of figures.
measure() {
    local name=$1 program=$2 scale=$3 keys=${4:-}
    local log="$work/frames.log"
    rm -f "$log"
    (cd "$work" && exec env VGAKIT_DISPLAY=window VGAKIT_SCALE="$scale" VGAKIT_FRAME_LOG="$log" \
        ${keys:+VGAKIT_KEYS="$keys"} "$program" >"$work/out" 2>"$work/err") &
    program_pid=$!
    timeout 20 xdotool search --sync --name '^vgakit' >/dev/null ||
        { echo "idle_cost.sh: no window appeared"; cat "$work/err"; exit 1; } >&2
    sleep 1
    local cpu0 x0 t0 frames0 cpu1 x1 t1 frames1
    cpu0=$(cpu_ticks "$program_pid"); x0=$(cpu_ticks "$xvfb_pid"); t0=$(date +%s%N)
    frames0=$(wc -l <"$log")
    sleep "$seconds"
    cpu1=$(cpu_ticks "$program_pid"); x1=$(cpu_ticks "$xvfb_pid"); t1=$(date +%s%N)
    frames1=$(wc -l <"$log")
    kill -9 "$program_pid"; wait "$program_pid" 2>/dev/null || true; program_pid=""

    local changed="-"
    [ -n "$keys" ] && changed=$(changed_frames "$program" "$keys" "$frames0" "$frames1")
    local pacing
    pacing=$(awk -v skip="$frames0" -v stop="$frames1" '
        NR >= skip && NR <= stop {
            if (have) { d = ($1 - last) / 1e6; n++; sum += d; if (d > 12.268 && d < 16.268) near++ }
            last = $1; have = 1 }
        END { if (n == 0) print "0 - -"; else printf "%d %.3f %.1f%%", n, sum / n, 100 * near / n }' "$log")
    printf '%-15s %-40s %8s %8s %6s %8s %7s %12s\n' "$name" \
        "$(realpath --relative-to="$source_dir" "$program")" \
        "$(percent $((cpu1 - cpu0)) $((t1 - t0)))" "$(percent $((x1 - x0)) $((t1 - t0)))" \
        $pacing "$changed"
}

keys="$work/moving.keys"
printf '%-15s %-40s %8s %8s %6s %8s %7s %12s\n' case program CPU "X server" frames "mean ms" \
    "in 2 ms" changed
for c in "idle 960x720:3" "idle 320x240:1" "moving 960x720:3" "moving 320x240:1"; do
    name=${c%%:*} scale=${c##*:}
    for program in "${programs[@]}"; do
        script=""
        if [[ $name == moving* ]]; then
            moving_keys "$program" $(((seconds + 30) * 71)) >"$keys"
            script=$keys
        fi
        measure "$name" "$program" "$scale" "$script"
    done
done
