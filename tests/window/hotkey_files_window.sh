#!/usr/bin/env bash
# The files of the window's own keys (F12 screenshots, F11 recordings), with real key presses:
#  - they never replace a file: a second screenshot at the same retrace, and a run whose
#    screenshot and recording numbers are those of an earlier run's files in the same folder,
#    take the next free names (vgakit-NNNNNN-1.png ...), the earlier files left as they were;
#  - each file is reported on standard error and in the window's title after the program's
#    name, beside "(recording)" and "paused", until the next notice or a pause;
#  - F11 pressed twice while paused, no frame between: no file, and a line and the title say the
#    recording was called off;
#  - a screenshot and a recording that cannot be written (a file-size limit, ulimit -f, fails
#    the writes as a full disk does): a line and the title say so, no file is left, and the
#    session goes on.
# Usage: hotkey_files_window.sh PROGRAM WINDOW_TOOL PYTHON_WITH_PILLOW CHECK_GIF
source "$(dirname "$0")/window_lib.sh"
program=$1
tool=$2
python=$3
check_gif=$4
[ -n "$python" ] || fail "no python3 with Pillow (python3-pil)"
name="vgakit — $(basename "$program")"

# said LINE: standard error has the line LINE, within 5 s.
said() {
    for _ in $(seq 100); do
        grep -qxF "$1" "$work/program.err" && return 0
        sleep 0.05
    done
    fail "standard error does not say '$1'"
}

# said_like PATTERN WHAT: prints the first line of standard error that is the whole of PATTERN
# (grep's basic pattern), within 5 s; WHAT names it if none comes.
said_like() {
    local line
    for _ in $(seq 100); do
        line=$(grep -m 1 -x "$1" "$work/program.err") && { echo "$line"; return 0; }
        sleep 0.05
    done
    fail "standard error does not say $2"
}

# pause_run: the program paused; sets n, the retrace it stands at.
pause_run() {
    sleep 0.5
    xdotool key Pause
    wait_for_title "$name — paused"
    n=$(last_frame)
}

# record_two_frames: while paused, F11, two single frames, F11.
record_two_frames() {
    xdotool key F11
    wait_for_title "$name (recording) — paused"
    xdotool key F10
    sleep 0.3
    xdotool key F10
    sleep 0.3
    xdotool key F11
}

number() { printf %06d "$1"; }

# 1. One run: two screenshots at one retrace, a recording called off, a recording.
start_x
start_program "$program"
pause_run
xdotool key F12
wait_for_title "$name: screenshot vgakit-$(number "$n").png — paused"
said "vgakit: screenshot vgakit-$(number "$n").png"
xdotool key F12
wait_for_title "$name: screenshot vgakit-$(number "$n")-1.png — paused"
for shot in "vgakit-$(number "$n").png" "vgakit-$(number "$n")-1.png"; do
    "$tool" same "$work/$shot" "$work/capture/$(number "$n").raw" || fail "$shot is not frame $n"
done
echo "two screenshots at retrace $n: vgakit-$(number "$n").png and -1.png, each the frame: ok"

xdotool key F11
wait_for_title "$name (recording) — paused"
xdotool key F11
off="the recording was called off before its first frame: nothing was written"
wait_for_title "$name: $off — paused"
said "vgakit: $off"
[ "$(last_frame)" -eq "$n" ] || fail "a frame came while paused"
! ls "$work"/vgakit-*.gif 2>/dev/null || fail "a recording called off left a file"
echo "F11 twice while paused: called off, said on standard error and in the title: ok"

record_two_frames
first=$((n + 1))
gif="vgakit-$(number "$first").gif"
wait_for_title "$name: recorded $gif: retraces $first-$((n + 2)), * — paused"
"$python" "$check_gif" "$work/$gif" "$work/capture" "$first" $((n + 2)) >/dev/null ||
    fail "$gif is not frames $first-$((n + 2))"
"$tool" close "$window" || fail "cannot ask the window to close"
wait_for_exit 5
[ "$program_status" -eq 0 ] || fail "closing the window ended the program with $program_status"
echo "recorded $gif: ok"

# 2. A second run in the same folder, paused at retrace m. The first run's files are there under
# the names this one's would take (copied to them when the retraces differ).
mkdir "$work/first"
mv "$work"/vgakit-* "$work/first/"
n1=$n
rm -rf "$work/capture" "$work/keys.log"
start_program "$program"
pause_run
m=$n
cp "$work/first/vgakit-$(number "$first").gif" "$work/vgakit-$(number $((m + 1))).gif"
for suffix in "" -1; do
    cp "$work/first/vgakit-$(number "$n1")$suffix.png" "$work/vgakit-$(number "$m")$suffix.png"
done
md5sum "$work"/vgakit-* >"$work/earlier.md5"
xdotool key F12
shot="vgakit-$(number "$m")-2.png"
wait_for_title "$name: screenshot $shot — paused"
"$tool" same "$work/$shot" "$work/capture/$(number "$m").raw" || fail "$shot is not frame $m"
record_two_frames
gif="vgakit-$(number $((m + 1)))-1.gif"
wait_for_title "$name: recorded $gif: retraces $((m + 1))-$((m + 2)), * — paused"
"$python" "$check_gif" "$work/$gif" "$work/capture" $((m + 1)) $((m + 2)) >/dev/null ||
    fail "$gif is not frames $((m + 1))-$((m + 2))"
md5sum --quiet -c "$work/earlier.md5" || fail "a file of the first run was changed"
"$tool" close "$window" || fail "cannot ask the window to close"
wait_for_exit 5
echo "a second run at retrace $m took $shot and $gif, the earlier files as they were: ok"

# 3. A file-size limit of 2 KiB: larger than the lines on standard error, smaller than a
# screenshot or a recording's first image, whose write fails at once. No capture or key log, which the limit would stop.
rm -rf "$work"/vgakit-* "$work/first" "$work/capture" "$work/keys.log"
start_program env -u VGAKIT_CAPTURE -u VGAKIT_KEY_LOG bash -c 'ulimit -f 2 && exec "$0"' "$program"
sleep 0.5
xdotool key F12
said_line=$(said_like 'vgakit: cannot write vgakit-[0-9]*\.png: File too large' \
    "the screenshot cannot be written") || exit 1
wait_for_title "$name: ${said_line#vgakit: }"
! ls -A "$work" | grep vgakit || fail "the screenshot that failed left a file"
echo "a screenshot that cannot be written: '$said_line' in the title too, no file left: ok"

xdotool key F11
said_line=$(said_like 'vgakit: cannot write vgakit-[0-9]*\.gif: File too large; the recording stops' \
    "the recording cannot be written") || exit 1
wait_for_title "$name: ${said_line#vgakit: }"
! ls -A "$work" | grep vgakit || fail "the recording that failed left a file"
echo "a recording that cannot be written: '$said_line' in the title too, no file left: ok"

# The notice stays until a state changes: Pause clears it.
xdotool key Pause
wait_for_title "$name — paused"
xdotool key Pause
wait_for_title "$name"

# The session goes on: the pattern still moves, and Escape ends the program as it should.
timeout 20 import -window "$window" "$work/a.png" || fail "import could not take the screenshot"
sleep 0.3
timeout 20 import -window "$window" "$work/b.png" || fail "import could not take the screenshot"
! cmp -s "$work/a.png" "$work/b.png" || fail "the window stands still after the failures"
xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
wait_for_exit 5
[ "$program_status" -eq 0 ] || fail "the program ended with status $program_status after Escape"
echo "the session went on after the failures and ended with Escape: ok"
