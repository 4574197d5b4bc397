#!/usr/bin/env bash
# A session played in the window, recorded and replayed: keys typed with xdotool reach the
# program, F11 starts a GIF recording (the title says so) and stops it, and never reaches the
# program; the key log, replayed headless as a key script, gives the identical frames, banner
# and exit status; the F11 recording and a GIF of the replay each hold exactly the captured
# frames at their times (check_gif.py, decoding with Pillow). Closing the window during a
# VGAKIT_GIF recording finishes the file before the PC powers off.
# Usage: session_window.sh PROGRAM WINDOW_TOOL SPRITE_PCX PYTHON_WITH_PILLOW CHECK_GIF
source "$(dirname "$0")/window_lib.sh"
program=$1
tool=$2
python=$4
check_gif=$5
cp "$3" "$work/sprite.pcx" || fail "cannot copy $3"
[ -n "$python" ] || fail "no python3 with Pillow (python3-pil)"

title() { xdotool getwindowname "$window"; }

start_x
start_program "$program"
sleep 0.5
[[ $(title) != *recording* ]] || fail "the title says recording before F11: $(title)"
xdotool key F11
sleep 0.3
[[ $(title) == *"(recording)" ]] || fail "the title does not say it records: $(title)"

xdotool keydown Right; sleep 0.6; xdotool keyup Right
xdotool keydown Down; sleep 0.4; xdotool keyup Down
xdotool keydown l; sleep 0.3; xdotool keyup l
sleep 0.2
xdotool key F11
sleep 0.3
[[ $(title) != *recording* ]] || fail "the title still says recording after F11: $(title)"
xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
wait_for_exit 5
[ "$program_status" -eq 0 ] || fail "the program ended with status $program_status after Escape"

log=$(key_bytes)
[[ $log == *"e0 4d "*"e0 50 "*"26 "*"01 "* ]] || fail "the keys did not all reach the program: $log"
[[ " $log" != *" 57 "* && " $log" != *" d7 "* ]] || fail "F11 reached the program: $log"
[ "$(head -c 17 "$work/keys.log")" = "# vgakit key log:" ] || fail "the key log does not say what it is"
recorded=$(grep -o 'recorded vgakit-[0-9]*\.gif: retraces [0-9]*-[0-9]*' "$work/program.err") ||
    fail "no line on the recording: $(cat "$work/program.err")"
read -r gif first last < <(sed -E 's/recorded (.*): retraces ([0-9]+)-([0-9]+)/\1 \2 \3/' <<<"$recorded")
[ -f "$work/$gif" ] || fail "F11 wrote no $gif"
[ "$gif" = "$(printf 'vgakit-%06d.gif' "$first")" ] || fail "$gif is not named by its first retrace $first"
"$python" "$check_gif" "$work/$gif" "$work/capture" "$first" "$last" ||
    fail "the F11 recording is not the window's frames"
echo "keys and F11 recording: ok (retraces $first-$last)"

# Replayed headless, turned into a GIF on the way.
mkdir "$work/replay"
(cd "$work" && env VGAKIT_DISPLAY=headless VGAKIT_KEYS="$work/keys.log" \
    VGAKIT_CAPTURE="$work/replay" VGAKIT_GIF="$work/replay.gif" "$program" \
    >"$work/replay.out" 2>"$work/replay.err")
status=$?
[ "$status" -eq 0 ] || fail "the replay ended with status $status: $(cat "$work/replay.err")"
cmp -s "$work/program.out" "$work/replay.out" || fail "the replay's banner differs"
diff -rq "$work/capture" "$work/replay" >"$work/diff.txt" ||
    fail "the replay's frames differ: $(head -n 3 "$work/diff.txt")"
frames=$(ls "$work/replay" | wc -l)
newest=$(ls "$work/replay" | sort | tail -n 1)
oldest=$(ls "$work/replay" | sort | head -n 1)
"$python" "$check_gif" "$work/replay.gif" "$work/replay" $((10#${oldest%.raw})) $((10#${newest%.raw})) ||
    fail "the replay's GIF is not its frames"
echo "replayed headless: ok ($frames identical frames)"

# VGAKIT_GIF in the window, the window closed while it records.
rm -rf "$work/capture" "$work/keys.log"
start_program env VGAKIT_GIF="$work/closed.gif" "$program"
[[ $(title) == *"(recording)" ]] || fail "the title does not say VGAKIT_GIF records: $(title)"
xdotool keydown Left; sleep 0.5; xdotool keyup Left
sleep 0.2
"$tool" close "$window" || fail "cannot ask the window to close"
wait_for_exit 5
[ "$program_status" -eq 0 ] || fail "closing the window ended the program with $program_status"
recorded=$(grep -o 'recorded .*closed\.gif: retraces [0-9]*-[0-9]*' "$work/program.err") ||
    fail "no line on the recording: $(cat "$work/program.err")"
read -r first last < <(sed -E 's/.*retraces ([0-9]+)-([0-9]+)/\1 \2/' <<<"$recorded")
"$python" "$check_gif" "$work/closed.gif" "$work/capture" "$first" "$last" ||
    fail "the GIF of the closed window is not its frames"
echo "closed while recording: ok (retraces $first-$last)"
