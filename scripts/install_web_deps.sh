#!/usr/bin/env bash
# Installs what the web build needs: Debian's emscripten with the acorn module of its
# JavaScript optimiser, then zlib, libpng and libdeflate from Debian's own source packages
# compiled with emcc into PREFIX/threaded (for the build on threads) and PREFIX/plain (for the
# one without), and the headers of the JSON library. Steps already done are skipped.
# usage: install_web_deps.sh PREFIX
set -eu
prefix=$(realpath -m "${1:?usage: install_web_deps.sh PREFIX}")
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(emscripten node-acorn dpkg-dev cmake make nlohmann-json3-dev chromium)
# npm comes with the system's nodejs or as Debian's own package.
command -v npm >/dev/null 2>&1 || packages+=(npm)
"$here/scripts/install_packages.sh" "the web build" "${packages[@]}"

mkdir -p "$prefix/src"
[ -f "$prefix/src/zlib/tree/zlib.h" ] || "$here/scripts/debian_source.sh" zlib "$prefix/src/zlib"
[ -f "$prefix/src/libpng/tree/png.h" ] || "$here/scripts/debian_source.sh" libpng1.6 "$prefix/src/libpng"
[ -f "$prefix/src/libdeflate/tree/libdeflate.h" ] ||
    "$here/scripts/debian_source.sh" libdeflate "$prefix/src/libdeflate"

# Compiles the C files given into the static library LIB with emcc, in parallel.
compile_library() {  # lib, object folder, emcc options (up to --), sources...
    local lib=$1 objects=$2
    shift 2
    local options=()
    while [ "$1" != -- ]; do options+=("$1"); shift; done
    shift
    rm -rf "$objects" && mkdir -p "$objects"
    printf '%s\n' "$@" | xargs -P "$(nproc)" -I{} sh -c \
        'emcc "$@" -c "{}" -o "'"$objects"'/$(basename "{}" .c).o"' emcc "${options[@]}"
    rm -f "$lib"
    emar rcs "$lib" "$objects"/*.o
}

zlib_tree=$prefix/src/zlib/tree
png_tree=$prefix/src/libpng/tree
for variant in threaded plain; do
    out=$prefix/$variant
    [ -f "$out/lib/libpng16.a" ] && [ -f "$out/lib/libz.a" ] && continue
    flags=(-O3)
    [ "$variant" = threaded ] && flags+=(-pthread)
    mkdir -p "$out/include" "$out/lib"
    # zlib without its gz* file functions, which nothing here calls.
    zlib_sources=()
    for f in "$zlib_tree"/*.c; do
        case $(basename "$f") in gz*|example.c|minigzip.c) ;; *) zlib_sources+=("$f") ;; esac
    done
    compile_library "$out/lib/libz.a" "$out/obj/zlib" "${flags[@]}" -- "${zlib_sources[@]}"
    cp "$zlib_tree/zlib.h" "$zlib_tree/zconf.h" "$out/include/"
    # libpng with its prebuilt configuration; no SIMD parts for this target.
    cp "$png_tree/scripts/pnglibconf.h.prebuilt" "$out/include/pnglibconf.h"
    cp "$png_tree/png.h" "$png_tree/pngconf.h" "$out/include/"
    png_sources=()
    for f in "$png_tree"/png*.c; do
        [ "$(basename "$f")" = pngtest.c ] || png_sources+=("$f")
    done
    compile_library "$out/lib/libpng16.a" "$out/obj/libpng" "${flags[@]}" -I"$out/include" \
        -DPNG_ARM_NEON_OPT=0 -DPNG_INTEL_SSE_OPT=0 -DPNG_POWERPC_VSX_OPT=0 -- "${png_sources[@]}"
    rm -rf "$out/obj"
done

# libdeflate's decompressor and checksums, the parts the picture decoder calls.
deflate_tree=$prefix/src/libdeflate/tree
for variant in threaded plain; do
    out=$prefix/$variant
    [ -f "$out/lib/libdeflate.a" ] && continue
    flags=(-O3)
    [ "$variant" = threaded ] && flags+=(-pthread)
    mkdir -p "$out/include" "$out/lib"
    deflate_sources=()
    for f in deflate_decompress zlib_decompress adler32 crc32 utils; do
        deflate_sources+=("$deflate_tree/lib/$f.c")
    done
    compile_library "$out/lib/libdeflate.a" "$out/obj/libdeflate" "${flags[@]}" \
        -I"$deflate_tree" -- "${deflate_sources[@]}"
    cp "$deflate_tree/libdeflate.h" "$out/include/"
    rm -rf "$out/obj"
done

# The JSON library is header-only: its headers and package files, copied into the prefix,
# where the cross build's search finds them.
if [ ! -f "$prefix/include/nlohmann/json.hpp" ]; then
    mkdir -p "$prefix/include" "$prefix/share/cmake"
    cp -r /usr/include/nlohmann "$prefix/include/"
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi
