#!/usr/bin/env bash
# Keys typed into the window reach the program as scan code set 1 bytes: an arrow key with its
# E0 prefix, a held key as repeated make codes, the held keys' break codes when the window loses
# the focus; the host's own keys (F12, Alt+Enter's Enter) never reach it; Escape ends it.
# Usage: window_keys.sh PROGRAM
source "$(dirname "$0")/window_lib.sh"
program=$1

start_x
start_program "$program" 3000

xdotool keydown Right; sleep 0.5; xdotool keyup Right
sleep 0.2
xdotool keydown a; sleep 1; xdotool keyup a
sleep 0.2
log=$(key_bytes)
[[ $log == "e0 4d "* ]] || fail "Right did not start with e0 4d: $log"
[[ $log == *"e0 4d e0 cd 1e "* ]] || fail "Right did not end with e0 cd before the a: $log"
makes=$(grep -o '1e' <<<"$log" | wc -l)
[ "$makes" -ge 10 ] || fail "a held for 1 s gave $makes make codes, not a typematic repeat: $log"
[[ $log == *"1e 9e " ]] || fail "a did not end with its break code: $log"
echo "arrow and held key: ok ($makes makes of a)"

# Focus lost with a key held: its break code goes out at once, and its real release later
# sends nothing more.
: >"$work/keys.log"
xdotool keydown s; sleep 0.2
xdotool mousemove 0 0 # with the pointer over the window, keys would follow it there
root=$(xwininfo -root | awk '/Window id:/ { print $4 }')
xdotool windowfocus "$root"; sleep 0.3
[[ $(key_bytes) == *"1f 9f " ]] || fail "no break code for s when the focus went: $(key_bytes)"
xdotool keyup s; sleep 0.2
[[ $(key_bytes) == *"1f 9f " ]] || fail "s sent more after its release: $(key_bytes)"
xdotool windowfocus --sync "$window"
echo "focus loss: ok"

# F12 takes a screenshot; Alt+Enter toggles fullscreen; neither key reaches the program.
: >"$work/keys.log"
xdotool key F12; sleep 0.3
xdotool keydown Alt_L key Return; sleep 0.3; xdotool keyup Alt_L; sleep 0.3
xdotool key --clearmodifiers alt+Return; sleep 0.5
xdotool windowfocus --sync "$window"
log=$(key_bytes)
[[ $log != *"58"* && $log != *"d8"* ]] || fail "F12 reached the program: $log"
[[ $log != *"1c"* && $log != *"9c"* ]] || fail "Enter of Alt+Enter reached the program: $log"
[[ $log == *"38 b8 "* ]] || fail "the Alt of Alt+Enter did not reach the program: $log"
shots=("$work"/vgakit-*.png)
[ -f "${shots[0]}" ] || fail "F12 wrote no screenshot"
echo "host keys: ok"

# Held for a while: the program looks at the key once a frame, so a press and release that
# reach it within one frame are never seen as a press.
xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
wait_for_exit 5
[ "$program_status" -eq 0 ] || fail "the program ended with status $program_status after Escape"
[[ $(key_bytes) == *"01 "* ]] || fail "Escape was not delivered: $(key_bytes)"
echo "Escape: ok"
