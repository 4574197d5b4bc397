#!/usr/bin/env bash
# Runs a DOS program in a DOSBox window, the way `./vgakit dosbox` does: FOLDER (which should
# hold sprite.pcx) is drive C: and the current folder, the program itself lies on D:, a scratch
# folder that also takes the configuration, the program's output and its exit code; DOSBox
# closes when the program ends. The kit's RUNOUT.COM, beside PROGRAM.COM, runs the program with
# its standard output and standard error into one file, in the order it writes them. Then that
# output and the exit code are printed, and the script exits with that code. Nothing is written
# to FOLDER or to the home folder (DOSBox runs with HOME set to the scratch folder).
#
# The window is the kit's own window's size, VGAKIT_SCALE times 320x240 (1-10, default 3:
# 960x720), the frame at 4:3: up to 3 through DOSBox's own scalers, beyond through OpenGL.
# Usage: dosbox_run.sh PROGRAM.COM FOLDER
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: dosbox_run.sh PROGRAM.COM FOLDER" >&2; exit 2; }
program=$1
runout=$(dirname "$program")/RUNOUT.COM
folder=$(cd "$2" && pwd) || { echo "dosbox_run: no folder $2" >&2; exit 2; }
[ -f "$program" ] || { echo "dosbox_run: no program $program" >&2; exit 2; }
[ -f "$runout" ] || { echo "dosbox_run: no RUNOUT.COM beside $program" >&2; exit 2; }
command -v dosbox >/dev/null || { echo "dosbox_run: dosbox is not installed" >&2; exit 2; }
# The names go into DOSBox's configuration lines: a DOS name, and a folder that MOUNT can take.
name=$(basename "$program" | tr '[:lower:]' '[:upper:]')
[[ $name =~ ^[A-Z0-9_]{1,8}\.COM$ ]] ||
    { echo "dosbox_run: $name is no DOS program name (up to eight letters, digits or _, .COM)" >&2; exit 2; }
# DOSBox's start-up lines end at a line break, its MOUNT takes the path in quotes, and it puts
# the value of the variable V in place of %V%: a name holding any of them would mount another.
mountable() {
    case "$1" in
        *'"'* | *%* | *$'\n'* | *$'\r'*)
            echo "dosbox_run: DOSBox cannot mount $1: its name holds a \", a % or a line break" >&2
            exit 2 ;;
    esac
}
mountable "$folder"
scale=${VGAKIT_SCALE:-3}
[[ $scale =~ ^0*([1-9]|10)$ ]] ||
    { echo "vgakit: VGAKIT_SCALE='$scale': must be a whole number from 1 to 10" >&2; exit 2; }
scale=${BASH_REMATCH[1]}
case $scale in
    1) output=surface scaler=none ;;
    2) output=surface scaler=normal2x ;;
    3) output=surface scaler=normal3x ;;
    *) output=openglnb scaler=none ;;
esac

scratch=$(mktemp -d "${TMPDIR:-/tmp}/vgakit-dosbox-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mountable "$scratch"
cp "$program" "$scratch/$name"
cp "$runout" "$scratch/RUNOUT.COM"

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
output=$output
windowresolution=$((320 * scale))x$((240 * scale))
usescancodes=true
waitonerror=false
[dosbox]
machine=svga_s3
memsize=16
[render]
frameskip=0
scaler=$scaler
aspect=true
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
D:\\RUNOUT.COM D:\\OUT.TXT D:\\$name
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
