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
# A DOS program (PROGRAM.COM, the kit's DOS build) runs in Debian's DOSBox instead, in a window of
# the same size (no scaler or normal3x, with aspect correction: 320x240 or 960x720, drawn in
# software as the kit's window is), with the program and sprite.pcx on its drive C:, at the fixed
# emulated cycles a millisecond of tools/dos_cycles.txt (VGAKIT_DOSBOX_CYCLES=N: every DOS
# program at N instead). Its keys are real key presses (xdotool) of the keypad's Right and Left
# (4 and 6 with NumLock off: scan codes without the E0h of the grey arrows, so that a DOS build
# from before CLIP32.COM's keyboard driver kept every byte of an extended key measures the same
# way), in turns of 100 frames' time. DOSBox keeps no frame
# log: instead of the pacing and the changed frames, its moving cases show the sprite's speed in
# frame pixels a second (one a frame: 70.1 when it holds 70.086 frames a second), in a run of its
# own: the slope of the sprite's left edge over 20 screenshots of the window while Left is held,
# fitted by least squares; or "not moving" when two screenshots a tenth of a second apart at the
# end of the measured time were the same.
#
# Given more than one program (say the same demo from two builds, or a demo and its DOS build),
# the runs alternate between them case by case, so that their figures are taken side by side.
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
is_dos() { [[ ${1^^} == *.COM ]]; }
tools=(Xvfb xdotool md5sum)
for p in "${programs[@]}"; do is_dos "$p" && tools+=(dosbox import convert compare) && break; done
for tool in "${tools[@]}"; do
    command -v "$tool" >/dev/null || { echo "idle_cost.sh: $tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d /tmp/vgakit-idle-XXXXXX)
xvfb_pid=""
program_pid=""
keys_pid=""
cleanup() {
    [ -n "$keys_pid" ] && kill "$keys_pid" 2>/dev/null || true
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

# stop_program: ends the program measured, and the key presses sent to it.
stop_program() {
    if [ -n "$keys_pid" ]; then
        kill "$keys_pid"; wait "$keys_pid" 2>/dev/null || true; keys_pid=""
        xdotool keyup KP_Right keyup KP_Left
    fi
    kill -9 "$program_pid"; wait "$program_pid" 2>/dev/null || true; program_pid=""
}

# sample: sets cpu, x and t to the program's and the X server's CPU ticks and the time now.
sample() { cpu=$(cpu_ticks "$program_pid"); x=$(cpu_ticks "$xvfb_pid"); t=$(date +%s%N); }

# report CASE PROGRAM CPU0 X0 T0 CPU1 X1 T1 FRAMES MEAN NEAR CHANGED: one line of figures.
report() {
    printf '%-15s %-40s %8s %8s %6s %8s %7s %12s\n' "$1" "$2" "$(percent $(($6 - $3)) $(($8 - $5)))" \
        "$(percent $(($7 - $4)) $(($8 - $5)))" "$9" "${10}" "${11}" "${12}"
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
    local cpu x t cpu0 x0 t0 frames0 frames1
    sample; cpu0=$cpu x0=$x t0=$t
    frames0=$(wc -l <"$log")
    sleep "$seconds"
    sample
    frames1=$(wc -l <"$log")
    stop_program

    local changed="-"
    [ -n "$keys" ] && changed=$(changed_frames "$program" "$keys" "$frames0" "$frames1")
    local pacing
    pacing=$(awk -v skip="$frames0" -v stop="$frames1" '
        NR >= skip && NR <= stop {
            if (have) { d = ($1 - last) / 1e6; n++; sum += d; if (d > 12.268 && d < 16.268) near++ }
            last = $1; have = 1 }
        END { if (n == 0) print "0 - -"; else printf "%d %.3f %.1f%%", n, sum / n, 100 * near / n }' "$log")
    # $pacing: three fields.
    report "$name" "$(realpath --relative-to="$source_dir" "$program")" "$cpu0" "$x0" "$t0" \
        "$cpu" "$x" "$t" $pacing "$changed"
}

# dosbox_cycles PROGRAM.COM: the emulated cycles a millisecond it runs at.
dosbox_cycles() {
    if [ -n "${VGAKIT_DOSBOX_CYCLES:-}" ]; then echo "$VGAKIT_DOSBOX_CYCLES"; return; fi
    awk -v name="$(basename "${1^^}")" '$1 == name { cycles = $2 }
        END { print cycles ? cycles : 30000 }' "$source_dir/tools/dos_cycles.txt"
}

# dosbox_start PROGRAM.COM SCALE: DOSBox running the program in a window, from when the window
# shows mode 13h (320x240 times SCALE); sets program_pid and window. DOSBox's home and
# configuration are in the scratch folder.
dosbox_start() {
    local program=$1 scale=$2 dos="$work/dosbox"
    local name scaler=none
    name=$(basename "${program^^}")
    [ "$scale" -eq 3 ] && scaler=normal3x
    rm -rf "$dos"; mkdir -p "$dos/c"
    cp "$program" "$dos/c/$name"
    cp "$source_dir/assets/sprite.pcx" "$dos/c/SPRITE.PCX"
    printf '%s\n' "[sdl]" "fullscreen=false" "output=surface" "usescancodes=true" \
        "waitonerror=false" "[dosbox]" "machine=svga_s3" "memsize=16" "[render]" "frameskip=0" \
        "scaler=$scaler" "aspect=true" "[cpu]" "core=normal" \
        "cycles=fixed $(dosbox_cycles "$program")" "[mixer]" "nosound=true" "[speaker]" \
        "pcspeaker=false" "[sblaster]" "sbtype=none" "[autoexec]" "@ECHO OFF" \
        "MOUNT C \"$dos/c\"" "C:" "$name" "EXIT" >"$dos/dosbox.conf"
    (cd "$dos" && HOME="$dos" SDL_AUDIODRIVER=dummy exec dosbox -conf "$dos/dosbox.conf" \
        >"$dos/dosbox.log" 2>&1) &
    program_pid=$!
    window=$(timeout 20 xdotool search --sync --name '^DOSBox' | head -n 1)
    [ -n "$window" ] || { echo "idle_cost.sh: no DOSBox window appeared" >&2; exit 1; }
    local want="$((320 * scale))x$((240 * scale))"
    for _ in $(seq 200); do
        [ "$(xdotool getwindowgeometry "$window" | awk '/Geometry:/ { print $2 }')" = "$want" ] &&
            return
        sleep 0.1
    done
    echo "idle_cost.sh: the DOSBox window never showed mode 13h at $want" >&2
    exit 1
}

# dosbox_keys: Right and Left held in turns of 100 frames' time, until killed.
dosbox_keys() {
    local turn
    turn=$(awk 'BEGIN { printf "%.3f", 100 / 70.086 }')
    while :; do
        xdotool keydown KP_Right; sleep "$turn"; xdotool keyup KP_Right
        xdotool keydown KP_Left; sleep "$turn"; xdotool keyup KP_Left
    done
}

# sprite_speed PROGRAM.COM SCALE: in a run of its own, the sprite's speed in frame pixels a
# second with Left held: the slope of its left edge (the first column where a screenshot differs
# from one taken before the key went down) over 20 screenshots, fitted by least squares. Each
# screenshot's time is taken as it starts: any constant delay to the capture cancels out.
sprite_speed() {
    local scale=$2 shots="$work/shots" window
    rm -rf "$shots"; mkdir "$shots"
    dosbox_start "$1" "$scale"
    sleep 2.5
    xdotool windowfocus --sync "$window"
    import -window "$window" "$shots/still.miff"
    xdotool keydown KP_Left
    sleep 0.3
    for k in $(seq 20); do
        echo "$(date +%s%N) $k" >>"$shots/times"
        import -window "$window" "$shots/$k.miff"
    done
    xdotool keyup KP_Left
    stop_program
    while read -r t k; do
        echo "$t $(convert "$shots/still.miff" "$shots/$k.miff" -compose difference -composite \
            -colorspace gray -threshold 0 -format '%@' info: | awk -F'[x+]' '{ print $3 }')"
    done <"$shots/times" | awk -v scale="$scale" '
        { t = $1 / 1e9; if (NR == 1) t0 = t; t -= t0; x = $2 / scale
          n++; st += t; sx += x; stt += t * t; stx += t * x }
        END { printf "%.1f px/s", -(n * stx - st * sx) / (n * stt - st * st) }'
    rm -rf "$shots"
}

# measure_dosbox CASE PROGRAM.COM SCALE MOVING(yes|no): one line of figures.
measure_dosbox() {
    local name=$1 program=$2 scale=$3 moving=$4 window
    dosbox_start "$program" "$scale"
    sleep 1
    if [ "$moving" = yes ]; then
        xdotool windowfocus --sync "$window"
        dosbox_keys &
        keys_pid=$!
    fi
    local cpu x t cpu0 x0 t0 still=no
    sample; cpu0=$cpu x0=$x t0=$t
    sleep "$seconds"
    sample
    if [ "$moving" = yes ]; then
        import -window "$window" "$work/end1.miff"
        sleep 0.1
        import -window "$window" "$work/end2.miff"
        [ "$(compare -metric AE "$work/end1.miff" "$work/end2.miff" null: 2>&1)" = 0 ] && still=yes
    fi
    stop_program
    local speed="-"
    if [ "$still" = yes ]; then speed="not moving"
    elif [ "$moving" = yes ]; then speed=$(sprite_speed "$program" "$scale"); fi
    report "$name" "$(basename "${program^^}") in DOSBox, $(dosbox_cycles "$program") cycles" \
        "$cpu0" "$x0" "$t0" "$cpu" "$x" "$t" - - - "$speed"
}

keys="$work/moving.keys"
printf '%-15s %-40s %8s %8s %6s %8s %7s %12s\n' case program CPU "X server" frames "mean ms" \
    "in 2 ms" changed
for c in "idle 960x720:3" "idle 320x240:1" "moving 960x720:3" "moving 320x240:1"; do
    name=${c%%:*} scale=${c##*:}
    for program in "${programs[@]}"; do
        if is_dos "$program"; then
            moving=no
            [[ $name == moving* ]] && moving=yes
            measure_dosbox "$name" "$program" "$scale" "$moving"
            continue
        fi
        script=""
        if [[ $name == moving* ]]; then
            moving_keys "$program" $(((seconds + 30) * 71)) >"$keys"
            script=$keys
        fi
        measure "$name" "$program" "$scale" "$script"
    done
done
