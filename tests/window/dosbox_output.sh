#!/usr/bin/env bash
# What `./vgakit dosbox` prints after the run: every line the DOS program wrote, standard output
# and standard error, in the order written, then its exit code, which is the command's. DOSBox
# runs in a window under Xvfb; nothing is typed, the programs end by themselves. Settings and
# folders it cannot take are refused with one line and status 2.
# Usage: dosbox_output.sh OUTORDER.COM CLIP32.COM DOSBOX_RUN_SCRIPT
source "$(dirname "$0")/window_lib.sh"
outorder=$1
clip32=$2
dosbox_run=$3
need dosbox
start_x

# dosbox_run PROGRAM FOLDER [VARIABLE=VALUE...]: sets status and out (standard output), err.
dosbox_run() {
    local program=$1 folder=$2
    shift 2
    status=0
    env "$@" "$dosbox_run" "$program" "$folder" >"$work/program.out" 2>"$work/program.err" ||
        status=$?
    out=$(cat "$work/program.out")
    err=$(cat "$work/program.err")
}

mkdir -p "$work/empty"
dosbox_run "$outorder" "$work/empty"
expected='1 standard output
2 standard error
3 standard error
4 standard output
5 standard error, no line end
exit code 3'
[ "$status" -eq 3 ] && [ "$out" = "$expected" ] && [ -z "$err" ] ||
    fail "OUTORDER.COM: status $status, printed '$out' and '$err'"
echo "standard output and standard error in the order written, then the exit code: ok"

# An empty sprite.pcx: the program's reason, on its standard error, reaches the terminal.
mkdir -p "$work/empty-picture"
: >"$work/empty-picture/sprite.pcx"
dosbox_run "$clip32" "$work/empty-picture"
[ "$status" -eq 1 ] && [ "$out" = $'clipdemo32: cannot load sprite.pcx\nexit code 1' ] ||
    fail "CLIP32.COM on an empty sprite.pcx: status $status, printed '$out' and '$err'"
echo "clipdemo32 on an empty sprite.pcx: its line and exit code 1: ok"

# Refused before DOSBox starts: a folder DOSBox's MOUNT would take for another (%V% is the
# variable V's value there), and window sizes the kit's window does not have.
mkdir -p "$work/100%PATH%"
while IFS='|' read -r folder setting message; do
    dosbox_run "$outorder" "$work/$folder" "${setting:-VGAKIT_SCALE=}"
    [ "$status" -eq 2 ] && [ "$err" = "${message//WORK/$work}" ] && [ -z "$out" ] ||
        fail "$folder $setting: status $status, printed '$out' and '$err', not '$message'"
done <<'CASES'
100%PATH%||dosbox_run: DOSBox cannot mount WORK/100%PATH%: its name holds a ", a % or a line break
empty|VGAKIT_SCALE=0|vgakit: VGAKIT_SCALE='0': must be a whole number from 1 to 10
empty|VGAKIT_SCALE=11|vgakit: VGAKIT_SCALE='11': must be a whole number from 1 to 10
empty|VGAKIT_SCALE=two|vgakit: VGAKIT_SCALE='two': must be a whole number from 1 to 10
CASES
echo "folders and window sizes it cannot take: one line, status 2: ok"
