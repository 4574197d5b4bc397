#!/usr/bin/env bash
# A real-mode demo in a window: the first frame shows the sprite at columns 161-192, rows
# 101-131; Right held down in the window moves it away from there; Escape ends the program with
# its banner and exit status 0.
# Usage: demos16_window.sh PROGRAM SPRITE_PCX
source "$(dirname "$0")/window_lib.sh"
program=$1
cp "$2" "$work/sprite.pcx" || fail "cannot copy $2"

# clipdemo16 clears its buffer each frame, so a sprite that moved away leaves 0 in that area;
# traildemo16 keeps its trail, so there the frame only has to change.
start_x
start_program "$program"
sleep 0.5
before=$(area_sum 1 161 32)
[ "$before" -gt 0 ] || fail "the first frame shows no sprite at columns 161-192"

xdotool keydown Right; sleep 1; xdotool keyup Right
sleep 0.3
[[ $(key_bytes) == "e0 4d "* ]] || fail "Right did not reach the program: $(key_bytes)"
after=$(area_sum "$(last_frame)" 161 32)
case $(basename "$program") in
    clipdemo16) [ "$after" -eq 0 ] || fail "the sprite did not move away: sum $after" ;;
    *) cmp -s "$work/capture/000001.raw" "$work/capture/$(printf '%06d' "$(last_frame)").raw" &&
        fail "the frame did not change while Right was held" ;;
esac
echo "Right moves the sprite: ok"

# Held for a while: the demos look at the key's state once a frame, so a press and release
# that reach the program in the same frame are never seen as a press.
xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
wait_for_exit 5
[ "$program_status" -eq 0 ] || fail "the program ended with status $program_status after Escape"
grep -q "^$(basename "$program") - .*(real mode)"$'\r'"$" "$work/program.out" ||
    fail "no banner on standard output: $(cat "$work/program.out")"
echo "Escape: ok"
