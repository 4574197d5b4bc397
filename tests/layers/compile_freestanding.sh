#!/usr/bin/env bash
# compile_freestanding.sh G++ INCLUDE_ROOTS OUT_DIR SOURCE...
# Compiles each source as a DOS machine would run it (16-bit code for a 386, no C++ library, no
# exceptions) with only the platform API and the real-mode units on the include path.
set -euo pipefail
gxx="$1" roots="$2" out="$3"; shift 3
mkdir -p "$out"
flags=(-m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -nostdinc++ -Wall -Wextra
       -Werror -std=c++20 -I "$roots/platform" -I "$roots/units16" -I "$roots/gfx32"
       -I "$roots/clipdemo16" -I "$roots/traildemo16")
for source in "$@"; do
    object="$out/$(basename "$source" .cpp).o"
    "$gxx" "${flags[@]}" -c "$source" -o "$object"
    echo "compiled $(basename "$source"): $(stat -c %s "$object") bytes"
done
