#!/usr/bin/env bash
# vgakit_script.sh SOURCE_DIR
#
# The ./vgakit script run with stand-ins on the PATH that record their calls: dpkg-query (it
# reports installed only the packages named in STUB_INSTALLED), apt-get, sudo, id (root unless
# STUB_UID says otherwise), npm, cmake, which writes the build's programs.txt and
# dos_programs.txt from the programs' CMake lines and, for a program target, a program that says
# where it ran (for NAME_dos, an empty .COM), and dosbox, which says what its configuration ran.
# A wrong command or argument prints the usage or one line with status 2 and installs nothing;
# each command asks apt-get for exactly the packages it needs that are missing. A build shows one
# line and its output only when it fails; builds in one folder take turns; a folder is configured
# only when it needs it.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/vgakit-script-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The kit with a build/ of the test's own: a copy of the script beside links to the rest, and an
# examples/ folder of its own for `new` to write in.
kit=$work/kit
mkdir -p "$kit/examples" "$work/bin" "$work/cwd"
cp "$source_dir/vgakit" "$kit/"
for entry in "$source_dir"/*; do
    case $(basename "$entry") in build | node_modules | vgakit | examples) ;; *) ln -s "$entry" "$kit/" ;; esac
done
for entry in "$source_dir"/examples/*; do ln -s "$entry" "$kit/examples/"; done
# The presets a file of the kit's own, so that the test can change it.
rm "$kit/CMakePresets.json"
cp "$source_dir/CMakePresets.json" "$kit/"

calls=$work/calls
stub() { # stub NAME BODY
    printf '#!/usr/bin/env bash\necho "%s $*" >>"%s"\n%s\n' "$1" "$calls" "$2" >"$work/bin/$1"
    chmod +x "$work/bin/$1"
}
stub dpkg-query 'for p in $STUB_INSTALLED; do [ "$p" = "${@: -1}" ] && { echo -n "install ok installed"; exit 0; }; done; exit 1'
stub apt-get ''
stub sudo 'exec "$@"'
stub id '[ "$1" = -u ] && { echo "${STUB_UID:-0}"; exit 0; }; exec /usr/bin/id "$@"'
stub npm ''
# cmake prints a line of progress as a build does. STUB_BUILD_FAILS: the build fails with an
# error; STUB_OLD_GENERATOR: the folder was configured with another generator, which a
# configuration refuses unless --fresh. A build that finds another under way in its folder
# records an overlap.
stub cmake '
preset=""; build=0; fresh=0; targets=()
while [ $# -gt 0 ]; do
    case $1 in
    --preset) preset=$2; shift ;;
    --build) build=1 ;;
    --fresh) fresh=1 ;;
    --target) targets+=("$2"); shift ;;
    esac
    shift
done
[ -n "$preset" ] || exit 0
echo "[1/2] cmake at work"
if [ $build -eq 0 ] && [ $fresh -eq 0 ] && [ -n "${STUB_OLD_GENERATOR:-}" ]; then
    echo "CMake Error: Error: generator : Ninja"
    echo "Does not match the generator used previously: Unix Makefiles"
    exit 1
fi
mkdir -p "build/$preset/programs" "build/$preset/realpc"
programs=$(sed -n -E "s/^\s*(add_)?vgakit_program\(\s*([a-z0-9_]+).*/\2/p" */CMakeLists.txt */*/CMakeLists.txt)
echo "$programs" >"build/$preset/programs.txt"
for p in $programs; do
    case $p in clipdemo32) echo "$p CLIP32.COM" ;; *) echo "$p $(echo "${p:0:8}" | tr a-z A-Z).COM" ;; esac
done >"build/$preset/dos_programs.txt"
if [ $build -eq 1 ]; then
    [ ! -e "build/$preset/building" ] || echo "overlap" >>"'"$calls"'"
    touch "build/$preset/building"
    sleep "${STUB_BUILD_SECONDS:-0}"
    rm "build/$preset/building"
    [ -z "${STUB_BUILD_FAILS:-}" ] || { echo "frame.cpp:3: error: broken"; exit 1; }
    for t in "${targets[@]}"; do
        case $t in
        dos16_RUNOUT) : >"build/$preset/realpc/RUNOUT.COM" ;;
        *_dos) : >"build/$preset/realpc/$(awk -v n="${t%_dos}" "\$1 == n { print \$2 }" "build/$preset/dos_programs.txt")" ;;
        *)
            printf "#!/bin/sh\necho \"%s ran in \$PWD, DOS in \${VGAKIT_DOS_FOLDER:-it}\"\n[ -z \"\$VGAKIT_GIF\" ] || echo GIF >\"\$VGAKIT_GIF\"\nexit \${STUB_STATUS:-0}\n" "$t" >"build/$preset/programs/$t"
            chmod +x "build/$preset/programs/$t" ;;
        esac
    done
fi'
# DOSBox: says which program its configuration runs from where, and keeps the configuration; the
# program "writes" a line and ends with STUB_STATUS.
stub dosbox '
conf=$2
cp "$conf" "$STUB_CONF"
scratch=$(sed -n "s/^MOUNT D \"\(.*\)\"\$/\1/p" "$conf")
printf "%s\r\n" "$(grep RUNOUT "$conf" | tr -d "\r") in $(sed -n "s/^MOUNT C \"\(.*\)\"\$/\1/p" "$conf")" >"$scratch/OUT.TXT"
echo "${STUB_STATUS:-0}" >"$scratch/CODE.TXT"'

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# vgakit ARGUMENT...: runs the script from a folder without sprite.pcx, with a display named
# (STUB_DISPLAY, empty: none) and no Wayland one; sets status, out, err.
vgakit() {
    rm -f "$calls"
    status=0
    (cd "$work/cwd" && PATH="$work/bin:$PATH" DISPLAY="${STUB_DISPLAY-:1}" WAYLAND_DISPLAY='' \
        "$kit/vgakit" "$@" >"$work/out" 2>"$work/err") || status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}
calls_of() { [ -f "$calls" ] && grep -E "^$1 " "$calls" || true; }
# The packages of the one `apt-get install`, sorted, one a line.
installed() { calls_of apt-get | sed -n 's/^apt-get install -y -qq //p' | tr ' ' '\n' | sort; }
sorted() { printf '%s\n' "$@" | sort; }

# help: the list of every command, on standard output; nothing else runs. --help and -h the same.
vgakit help
[ "$status" -eq 0 ] || fail "help: status $status"
for command in 'run \[PROGRAM\]' test bench 'idle \[PROGRAM\.\.\.\]' soak 'fuzz \[SECONDS\]' \
    bad-inputs 'dosbox \[PROGRAM\]' 'new NAME real\|protected' 'web \[cpu\]' \
    'gif PROGRAM KEYS OUT\.gif' 'help, --help, -h'; do
    grep -qE "^  $command( |$)" <<<"$out" || fail "help does not list '$command'"
done
[ ! -f "$calls" ] || fail "help called $(cat "$calls")"
usage=$out
for asked in --help -h; do
    vgakit "$asked"
    [ "$status" -eq 0 ] && [ "$out" = "$usage" ] && [ -z "$err" ] ||
        fail "$asked: status $status, standard output '$out', standard error '$err'"
    [ ! -f "$calls" ] || fail "$asked called $(cat "$calls")"
done

# The programs as a message names them: every folder's, sorted (the kit's six, and any of the
# reader's own beside them).
listed=$(cd "$kit" && sed -n -E 's/^\s*(add_)?vgakit_program\(\s*([a-z0-9_]+).*/\2/p' \
    */CMakeLists.txt */*/CMakeLists.txt | sort -u | tr '\n' ' ')
listed=${listed% }
for program in bars32 clipdemo16 clipdemo32 stripes16 testpattern traildemo16; do
    [[ " $listed " == *" $program "* ]] || fail "the kit's programs leave out $program: $listed"
done

# A wrong command line: status 2, the usage or a line naming what is wrong, and no call at all
# (no package looked up or installed, nothing configured).
while IFS='|' read -r arguments message; do
    message=${message//PROGRAMS/$listed}
    read -ra words <<<"$arguments"
    vgakit "${words[@]}"
    [ "$status" -eq 2 ] || fail "'$arguments': status $status, not 2"
    if [ "$message" = usage ]; then
        [ "$err" = "$usage" ] || fail "'$arguments' printed '$err', not the usage"
    else
        [ "$err" = "$message" ] || fail "'$arguments' printed '$err', not '$message'"
    fi
    [ ! -f "$calls" ] || fail "'$arguments' called $(tr '\n' ';' <"$calls")"
done <<'CASES'
|usage
nosuch|usage
help extra|usage
test extra|usage
run clipdemo16 extra|usage
run nosuch|vgakit: no program named nosuch (programs: PROGRAMS)
fuzz abc|vgakit: fuzz SECONDS must be a whole number
fuzz 0|vgakit: fuzz SECONDS must be a whole number
fuzz 10 20|usage
dosbox nosuch|vgakit: no program named nosuch (programs: PROGRAMS)
dosbox stripes16 extra|usage
new|usage
new mybox|usage
new mybox virtual|usage
new mybox real extra|usage
new Mybox real|vgakit: 'Mybox' is no program name: a lower-case letter, then up to 30 lower-case letters, digits or _
new 9lives protected|vgakit: '9lives' is no program name: a lower-case letter, then up to 30 lower-case letters, digits or _
new my-box real|vgakit: 'my-box' is no program name: a lower-case letter, then up to 30 lower-case letters, digits or _
new abcdefghijklmnopqrstuvwxyz012345 real|vgakit: 'abcdefghijklmnopqrstuvwxyz012345' is no program name: a lower-case letter, then up to 30 lower-case letters, digits or _
new con real|vgakit: con would be CON.COM on DOS, which DOS takes for its device CON: rename it
new lpt1 protected|vgakit: lpt1 would be LPT1.COM on DOS, which DOS takes for its device LPT1: rename it
new stripes16 real|vgakit: examples/stripes16 exists already
new clipdemo32 protected|vgakit: there is a program named clipdemo32 already
new velmor protected|vgakit: the build has a target named velmor, or keeps such names for its own: rename it
new all real|vgakit: the build has a target named all, or keeps such names for its own: rename it
new box_dos real|vgakit: the build has a target named box_dos, or keeps such names for its own: rename it
new clip32 real|vgakit: clip32 would be CLIP32.COM on DOS, a name the build has already (a program's first eight letters, upper case): rename it
new stripes1x protected|vgakit: stripes1x would be STRIPES1.COM on DOS, a name the build has already (a program's first eight letters, upper case): rename it
new runout real|vgakit: runout would be RUNOUT.COM on DOS, a name the build has already (a program's first eight letters, upper case): rename it
web nope|usage
gif clipdemo16 keys|usage
gif nosuch keys out.gif|vgakit: no program named nosuch (programs: PROGRAMS)
idle clipdemo16 nosuch|vgakit: no program named nosuch (programs: PROGRAMS)
idle ./no/such/program|vgakit: no program at ./no/such/program
idle dosbox stripes16|vgakit: idle dosbox measures the demos (clipdemo32 clipdemo16 traildemo16), not stripes16
bench extra|usage
soak extra|usage
bad-inputs extra|usage
--help extra|usage
CASES

# run with no display to open its window on: one line and status 2, nothing installed or built.
STUB_DISPLAY='' vgakit run clipdemo16
[ "$status" -eq 2 ] || fail "run with no display: status $status"
[ "$err" = "vgakit: run opens a window, and there is no display (DISPLAY is not set); headless runs use VGAKIT_DISPLAY=headless" ] ||
    fail "run with no display printed '$err'"
[ ! -f "$calls" ] || fail "run with no display called $(tr '\n' ';' <"$calls")"

# run: exactly what a release program needs, and the program started where the user is, its DOS
# in assets/ (the current folder holds no sprite.pcx).
run_list=(g++ cmake make ninja-build pkg-config libsdl2-dev libsdl2-ttf-dev libx11-dev libpng-dev
          libgif-dev fonts-dejavu-core)
vgakit run clipdemo16
[ "$status" -eq 0 ] || fail "run clipdemo16: status $status: $err"
[ "$(tail -n 1 <<<"$out")" = "clipdemo16 ran in $work/cwd, DOS in $kit/assets" ] ||
    fail "run clipdemo16 printed '$out'"
# Of the build, one line; the first run configures the folder.
[ "$err" = "vgakit: building clipdemo16 in build/release" ] ||
    fail "run clipdemo16 said '$err'"
calls_of cmake | grep -qx 'cmake --preset release' || fail "run clipdemo16 did not configure"
[ "$(installed)" = "$(sorted "${run_list[@]}")" ] ||
    fail "run clipdemo16 installed: $(installed | tr '\n' ' ')"
[ "$(calls_of apt-get | head -n 1)" = "apt-get update -qq" ] || fail "run: no apt-get update first"
for absent in chromium emscripten dosbox libgtest-dev clang; do
    ! installed | grep -qx "$absent" || fail "run installs $absent"
done

# Only what is missing; through sudo when not root.
STUB_INSTALLED="g++ cmake make" STUB_UID=1000 vgakit run
[ "$status" -eq 0 ] || fail "run as a user: status $status: $err"
[ "$(tail -n 1 <<<"$out")" = "clipdemo32 ran in $work/cwd, DOS in $kit/assets" ] ||
    fail "run printed '$out'"
[ "$(installed)" = "$(sorted "${run_list[@]:3}")" ] ||
    fail "run with g++, cmake, make installed: $(installed | tr '\n' ' ')"
[ "$(calls_of sudo | wc -l)" -eq 2 ] || fail "run as a user: apt-get not through sudo"

# A sprite.pcx that is no plain file is the program's to report: its DOS stays where the user is.
mkdir "$work/cwd/sprite.pcx"
STUB_INSTALLED="${run_list[*]}" vgakit run clipdemo16
[ "$(tail -n 1 <<<"$out")" = "clipdemo16 ran in $work/cwd, DOS in it" ] ||
    fail "run beside a sprite.pcx folder printed '$out'"
rmdir "$work/cwd/sprite.pcx"

# gif: the program's status is the command's; the GIF's size is told only for a run that ended
# as the program ends it (a GIF that could not be written ends the run with 122).
printf '5 +esc\n' >"$work/cwd/keys"
for program_status in 0 122; do
    STUB_INSTALLED="${run_list[*]}" STUB_STATUS=$program_status vgakit gif clipdemo16 keys out.gif
    [ "$status" -eq "$program_status" ] || fail "gif with a program ending $program_status: status $status"
    told=$(grep -c 'out.gif: 4 bytes' <<<"$err" || true)
    [ "$told" -eq $((program_status == 0)) ] || fail "gif with a program ending $program_status said: $err"
done
rm -f "$work/cwd/keys" "$work/cwd/out.gif"

# dosbox: the release build of the program's DOS program (NAME_dos, the .COM that
# dos_programs.txt names) and of RUNOUT.COM, run by tools/dosbox_run.sh from where run would run
# it; the program's output and exit code are the command's. The window has the kit's window's
# size: VGAKIT_SCALE times 320x240, at 4:3, through DOSBox's scalers up to 3, beyond through
# OpenGL.
dosbox_list=(g++ cmake make ninja-build pkg-config libsdl2-dev libsdl2-ttf-dev libx11-dev libpng-dev libgif-dev
             g++-multilib dosbox)
STUB_CONF=$work/dosbox.conf vgakit dosbox
[ "$status" -eq 0 ] || fail "dosbox: status $status: $err"
[ "$(tail -n 2 <<<"$out")" = $'D:\\RUNOUT.COM D:\\OUT.TXT D:\\CLIP32.COM in '"$kit/assets"$'\nexit code 0' ] ||
    fail "dosbox printed '$out'"
calls_of cmake | grep -q -- '--build --preset release .*--target clipdemo32_dos --target dos16_RUNOUT' ||
    fail "dosbox built: $(calls_of cmake | tr '\n' ';')"
[ "$(installed)" = "$(sorted "${dosbox_list[@]}")" ] || fail "dosbox installed: $(installed | tr '\n' ' ')"
: >"$work/cwd/sprite.pcx"
while read -r scale output scaler size; do
    STUB_INSTALLED="${dosbox_list[*]}" STUB_CONF=$work/dosbox.conf STUB_STATUS=3 VGAKIT_SCALE=$scale \
        vgakit dosbox stripes16
    [ "$status" -eq 3 ] &&
        [ "$(tail -n 2 <<<"$out")" = $'D:\\RUNOUT.COM D:\\OUT.TXT D:\\STRIPES1.COM in '"$work/cwd"$'\nexit code 3' ] ||
        fail "dosbox stripes16 beside a sprite.pcx: status $status, printed '$out'"
    for line in "output=$output" "scaler=$scaler" "windowresolution=$size" aspect=true; do
        grep -qx "$line" "$work/dosbox.conf" || fail "VGAKIT_SCALE=$scale: DOSBox is not given $line"
    done
done <<'SCALES'
1 surface none 320x240
2 surface normal2x 640x480
3 surface normal3x 960x720
4 openglnb none 1280x960
10 openglnb none 3200x2400
SCALES
rm "$work/cwd/sprite.pcx"

# new: examples/NAME/ with the program of that kind, its CMake line and its test, made without
# a build or a package; the program is then a program of the kit, which run takes.
for kind in real:16 protected:32; do
    name=newtest${kind#*:}
    kind=${kind%:*}
    vgakit new "$name" "$kind"
    folder=$kit/examples/$name
    [ "$status" -eq 0 ] && [ "$out" = "vgakit: made examples/$name/ ($name.cpp, CMakeLists.txt, test_$name.cpp): ./vgakit run $name, ./vgakit dosbox $name, and ./vgakit web" ] ||
        fail "new $name $kind: status $status, printed '$out' '$err'"
    [ ! -f "$calls" ] || fail "new called $(tr '\n' ';' <"$calls")"
    grep -qx "add_vgakit_program($name $kind $name.cpp SHOWS \"a square bouncing over rows of colour\")" \
        "$folder/CMakeLists.txt" || fail "new $name $kind: its CMake line: $(cat "$folder/CMakeLists.txt")"
    grep -qx "add_vgakit_program_test($name test_$name.cpp)" "$folder/CMakeLists.txt" ||
        fail "new $name $kind: no test in its CMakeLists.txt"
    grep -q '"platform/runtime'"$([ $kind = real ] && echo 16 || echo 32)"'.h"' "$folder/$name.cpp" ||
        fail "new $name $kind: $name.cpp is no $kind-mode program"
    for file in "$name.cpp" "test_$name.cpp"; do
        grep -qF "\"$name - a square bouncing over rows of colour\\r\\n\"" "$folder/$file" ||
            fail "new $name $kind: $file has no banner naming it"
    done
    ! grep -q 'NEW[A-Z]' "$folder"/* || fail "new $name $kind: a template's word is left: $(grep 'NEW[A-Z]' "$folder"/*)"
    STUB_INSTALLED="${run_list[*]}" vgakit run "$name"
    [ "$(tail -n 1 <<<"$out")" = "$name ran in $work/cwd, DOS in $kit/assets" ] || fail "run $name printed '$out' '$err'"
done
# Its name and its DOS name are taken now.
vgakit new newtest16 protected
[ "$status" -eq 2 ] && [ "$err" = "vgakit: examples/newtest16 exists already" ] || fail "new again: '$err'"
vgakit new newtest1x real
[ "$status" -eq 2 ] && [ "$err" = "vgakit: newtest1x would be NEWTEST1.COM on DOS, a name the build has already (a program's first eight letters, upper case): rename it" ] ||
    fail "new on a DOS name taken: '$err'"

# With everything installed, nothing is installed; a configured folder is only built, until the
# presets change.
STUB_INSTALLED="${run_list[*]}" vgakit run clipdemo16
[ "$status" -eq 0 ] && [ -z "$(calls_of apt-get)" ] || fail "run with all installed called apt-get"
[ "$(calls_of cmake)" = "cmake --build --preset release -j $(nproc) --target clipdemo16" ] ||
    fail "run in a configured folder called $(calls_of cmake | tr '\n' ';')"
touch -d '+1 minute' "$kit/CMakePresets.json"
STUB_INSTALLED="${run_list[*]}" vgakit run clipdemo16
calls_of cmake | grep -qx 'cmake --preset release' || fail "run after the presets changed did not configure"

# A folder configured with another generator (an older kit's) is configured afresh.
touch -d '+2 minutes' "$kit/CMakePresets.json"
STUB_INSTALLED="${run_list[*]}" STUB_OLD_GENERATOR=1 vgakit run clipdemo16
[ "$status" -eq 0 ] || fail "run in a folder of another generator: status $status: $err"
calls_of cmake | grep -qx 'cmake --preset release --fresh' || fail "run did not configure afresh"

# A build that fails: its output and one line naming the log, status 1, and no program run.
STUB_INSTALLED="${run_list[*]}" STUB_BUILD_FAILS=1 vgakit run clipdemo16
[ "$status" -eq 1 ] || fail "a failed build: status $status"
[ -z "$out" ] || fail "a failed build ran the program: '$out'"
grep -qx 'frame.cpp:3: error: broken' <<<"$err" || fail "a failed build did not show its output: '$err'"
[ "$(tail -n 1 <<<"$err")" = "vgakit: that failed: cmake --build --preset release -j $(nproc) --target clipdemo16 (its output above is in build/release.log)" ] ||
    fail "a failed build ended with '$(tail -n 1 <<<"$err")'"

# Two commands building in one folder at once take turns: no overlap, and the second says it
# waits.
rm -f "$calls"
for n in 1 2; do
    (cd "$work/cwd" && PATH="$work/bin:$PATH" DISPLAY=:1 STUB_INSTALLED="${run_list[*]}" \
        STUB_BUILD_SECONDS=0.5 "$kit/vgakit" run clipdemo16 >"$work/out$n" 2>"$work/err$n") &
    sleep 0.2
done
wait
! grep -qx overlap "$calls" || fail "two builds in one folder overlapped"
[ "$(grep -c 'ran in' "$work/out1" "$work/out2" | grep -c ':1$')" -eq 2 ] || fail "both runs did not run"
grep -qx 'vgakit: waiting for another command building in build/release' "$work/err2" ||
    fail "the second run did not say it waits: $(cat "$work/err2")"

# test: everything the whole suite needs (node and npm where there is no node).
test_list=(g++ clang libclang-rt-14-dev cmake make pkg-config python3 libsdl2-dev
           libsdl2-image-dev libgtest-dev libbenchmark-dev libpng-dev xvfb xdotool imagemagick
           x11-utils clang-format dosbox emscripten chromium libgif-dev libsdl2-ttf-dev
           libx11-dev fonts-dejavu-core python3-pil g++-multilib ninja-build)
command -v node >/dev/null || test_list+=(nodejs npm)
vgakit test
[ "$status" -eq 0 ] || fail "test: status $status: $err"
[ "$(installed)" = "$(sorted "${test_list[@]}")" ] || fail "test installed: $(installed | tr '\n' ' ')"
calls_of npm | grep -q '^npm ci' || fail "test: no npm ci"
calls_of cmake | grep -q -- '--workflow --preset asan' || fail "test: no asan workflow"

[ "$failures" -eq 0 ] || exit 1
echo "vgakit_script: all cases pass"
