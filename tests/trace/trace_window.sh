#!/usr/bin/env bash
# The trace of a demo in a window: a real key press reaches the trace with the retrace number the
# key log gives it, goes through IRQ 1 to the handler the program installed, and closing the
# window (power-off) still leaves the whole trace written, ending on a full line.
# Usage: trace_window.sh PROGRAM WINDOW_TOOL SPRITE_PCX
source "$(dirname "$0")/../window/window_lib.sh"
program=$1
tool=$2
cp "$3" "$work/sprite.pcx" || fail "cannot copy $3"
trace="$work/run.trace"

start_x
start_program env VGAKIT_TRACE="$trace" "$program"
sleep 0.5
xdotool keydown a; sleep 0.2; xdotool keyup a
sleep 0.3
"$tool" close "$window" || fail "cannot ask the window to close"
wait_for_exit 2
[ "$program_status" -eq 0 ] || fail "closing the window ended the program with $program_status"

[ -s "$trace" ] || fail "no trace was written"
[ "$(tail -c 1 "$trace" | od -An -tx1 | tr -d ' ')" = 0a ] || fail "the trace ends inside a line"
grep -q '^000000 INT 10h AX=0013h: set mode 13h$' "$trace" || fail "no mode set in the trace"
press=$(awk '$2 == "1e" { print $1; exit }' "$work/keys.log")
[ -n "$press" ] || fail "the key log has no press of A: $(key_bytes)"
line=$(printf '%06d keyboard sends 1Eh: a pressed' "$press")
grep -qx "$line" "$trace" || fail "no '$line' in the trace"
handler=$(sed -n 's/^000000 INT 21h AX=2509h: set vector 09h to \([0-9A-F:]*\)$/\1/p' "$trace")
[ -n "$handler" ] || fail "the program's hook of interrupt 9 is not in the trace"
after=$(grep -x -A 4 "$line" "$trace")
expected=$(printf '%s\n%06d IRQ 1 -> INT 09h, handler %s\n%06d in  60h  1Eh  keyboard data' \
    "$line" "$press" "$handler" "$press")
[ "$(echo "$after" | head -n 3)" = "$expected" ] ||
    fail "the press does not reach the handler: $after"
echo "$after" | grep -qx "$(printf '%06d' "$press") out 20h  20h  PIC command: end of interrupt" ||
    fail "no end of interrupt after the press: $after"
echo "a key press in the window, traced from the wire to the handler at retrace $press: ok"
