#!/usr/bin/env bash
# Runs a DOS program in a DOSBox window, the way `./vgakit dosbox` does: FOLDER (which should
# hold sprite.pcx) is drive C: and the current folder, the program itself lies on D:, a scratch
# folder that also takes the configuration, the program's redirected output and its exit code;
# DOSBox closes when the program ends. Then the program's output and exit code are printed, and
# the script exits with that code. Nothing is written to FOLDER or to the home folder (DOSBox
# runs with HOME set to the scratch folder).
# Usage: dosbox_run.sh PROGRAM.COM FOLDER
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: dosbox_run.sh PROGRAM.COM FOLDER" >&2; exit 2; }
program=$1
folder=$(cd "$2" && pwd) || { echo "dosbox_run: no folder $2" >&2; exit 2; }
[ -f "$program" ] || { echo "dosbox_run: no program $program" >&2; exit 2; }
command -v dosbox >/dev/null || { echo "dosbox_run: dosbox is not installed" >&2; exit 2; }
case "$folder" in *'"'*) echo "dosbox_run: DOSBox cannot mount a folder whose name holds a \"" >&2; exit 2 ;; esac

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vgakit-dosbox-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
name=$(basename "$program" | tr '[:lower:]' '[:upper:]')
cp "$program" "$scratch/$name"

# DOS has no variable with the exit code: IF ERRORLEVEL N holds for codes of N and more, so the
# last of the ascending lines leaves the code in CODE.
{
    echo "@ECHO OFF"
    echo "SET CODE=0"
    for n in $(seq 255); do echo "IF ERRORLEVEL $n SET CODE=$n"; done
    echo 'ECHO %CODE% >D:\CODE.TXT'
} | sed 's/$/\r/' >"$scratch/EXITCODE.BAT"

cat >"$scratch/dosbox.conf" <<EOF
[sdl]
fullscreen=false
output=surface
usescancodes=true
waitonerror=false
[dosbox]
machine=svga_s3
memsize=16
[render]
frameskip=0
scaler=none
[cpu]
core=normal
cycles=fixed 30000
[mixer]
nosound=true
[speaker]
pcspeaker=false
[sblaster]
sbtype=none
[autoexec]
@ECHO OFF
MOUNT C "$folder"
MOUNT D "$scratch"
C:
D:\\$name >D:\\OUT.TXT
CALL D:\\EXITCODE.BAT
EXIT
EOF

export XAUTHORITY="${XAUTHORITY:-$HOME/.Xauthority}"
HOME="$scratch" SDL_AUDIODRIVER=dummy dosbox -conf "$scratch/dosbox.conf" >"$scratch/dosbox.log" 2>&1 || true
if [ ! -f "$scratch/CODE.TXT" ]; then
    echo "dosbox_run: DOSBox ended before the program did" >&2
    tail -n 5 "$scratch/dosbox.log" >&2
    exit 1
fi
# The output, on a line of its own even where the program ended it with no line end.
if [ -f "$scratch/OUT.TXT" ]; then
    tr -d '\r' <"$scratch/OUT.TXT"
    [ -z "$(tail -c 1 "$scratch/OUT.TXT")" ] || echo
fi
code=$(tr -dc '0-9' <"$scratch/CODE.TXT")
echo "exit code $code"
exit "$code"
