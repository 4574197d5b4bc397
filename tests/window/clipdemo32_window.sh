#!/usr/bin/env bash
# clipdemo32 in a window: the sprite starts at columns 161-191, rows 101-131; Right held down in
# the window moves it away from there, and a screenshot of the window shows the moved sprite;
# the frame that no longer changes is drawn again when the window is exposed or resized; Escape
# ends the program with its banner and exit status 0.
# Usage: clipdemo32_window.sh PROGRAM WINDOW_TOOL SPRITE_PCX
source "$(dirname "$0")/window_lib.sh"
program=$1
tool=$2
cp "$3" "$work/sprite.pcx" || fail "cannot copy $3"

start_x
start_program "$program"
sleep 0.5
# From frame 2 on the background is colour 0, so only the sprite (and the outline in columns 0
# and 319) can give these rows a non-zero sum.
[ "$(area_sum 2 161 31)" -gt 0 ] || fail "frame 2 shows no sprite at columns 161-191"

xdotool keydown Right; sleep 1; xdotool keyup Right
sleep 0.3
[[ $(key_bytes) == "e0 4d "* ]] || fail "Right did not reach the program: $(key_bytes)"

before=$(last_frame)
import -window "$window" "$work/shot.png" || fail "import could not take the screenshot"
after=$(last_frame)
shown=$("$tool" match "$work/shot.png" "$work/capture" $((before - 2)) "$after") ||
    fail "the screenshot is none of the frames $((before - 2))..$after"
[ "$(area_sum "$shown" 161 31)" -eq 0 ] || fail "frame $shown still has the sprite at its start"
[ "$(area_sum "$shown" 192 127)" -gt 0 ] || fail "frame $shown shows no sprite right of its start"
echo "Right moves the sprite, the window shows it: ok (frame $shown)"

# The frame no longer changes, so nothing is drawn but what the window asks for: hidden and
# shown again (its content lost and exposed), then resized to another shape.
xdotool windowunmap --sync "$window"
xdotool windowmap --sync "$window"
sleep 0.3
shown=$(shown_frame "$tool" "hidden and shown again") || exit 1
echo "exposed: ok (frame $shown)"
resize_and_match "$tool" 700 700
xdotool windowfocus --sync "$window" || fail "cannot focus the window again"

# Held for a while: a press and release that reach the program in the same frame read as a
# release at the next poll, never as a press.
xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
wait_for_exit 5
[ "$program_status" -eq 0 ] || fail "the program ended with status $program_status after Escape"
banner=$(cat "$work/program.out")
[[ $banner == "clipdemo32 - "* ]] || fail "no banner on standard output: $banner"
[ "$(tail -c 1 "$work/program.out" | od -An -tx1)" != " 0a" ] || fail "the banner ends a line"
echo "Escape: ok"
