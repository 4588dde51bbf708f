#!/usr/bin/env bash
# Installs what the Windows cross build needs: the mingw-w64 toolchain, the build machine's
# own C++ compiler (for the program that writes the window's resources), Wine and zlib from
# Debian, then libpng and libdeflate (from Debian's own source packages) and GoogleTest (from
# the sources Debian ships) built with the same toolchain into PREFIX. Steps already done are
# skipped.
# usage: install_windows_deps.sh PREFIX
set -eu
prefix=$(realpath -m "${1:?usage: install_windows_deps.sh PREFIX}")
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$here/cmake/mingw-w64-x86_64.cmake"

packages=(
    mingw-w64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev g++
    wine wine64
    dpkg-dev cmake ninja-build googletest nlohmann-json3-dev
    xvfb xauth fonts-ipafont-gothic zip
)
"$here/scripts/install_packages.sh" "the Windows build" "${packages[@]}"

mkdir -p "$prefix/src"
build_with_toolchain() {  # source folder, build folder, cmake options...
    local source=$1 build=$2
    shift 2
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
    cmake --build "$build" -j"$(nproc)"
    cmake --install "$build"
}

# libpng from Debian's own source package.
if [ ! -f "$prefix/lib/libpng16.a" ] && [ ! -f "$prefix/lib/libpng.a" ]; then
    "$here/scripts/debian_source.sh" libpng1.6 "$prefix/src/libpng"
    build_with_toolchain "$prefix/src/libpng/tree" "$prefix/src/libpng/build" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DPNG_BUILD_ZLIB=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
fi

# libdeflate from Debian's own source package: its decompressor and checksums (the parts the
# picture decoder calls), compiled with the toolchain's C compiler into a static library.
if [ ! -f "$prefix/lib/libdeflate.a" ]; then
    "$here/scripts/debian_source.sh" libdeflate "$prefix/src/libdeflate"
    tree=$prefix/src/libdeflate/tree
    objects=$prefix/src/libdeflate/obj
    rm -rf "$objects" && mkdir -p "$objects" "$prefix/lib" "$prefix/include"
    for f in deflate_decompress zlib_decompress adler32 crc32 utils x86/cpu_features; do
        x86_64-w64-mingw32-gcc-posix -O2 -I"$tree" -c "$tree/lib/$f.c" \
            -o "$objects/$(basename "$f").o"
    done
    rm -f "$prefix/lib/libdeflate.a"
    x86_64-w64-mingw32-ar rcs "$prefix/lib/libdeflate.a" "$objects"/*.o
    cp "$tree/libdeflate.h" "$prefix/include/"
fi

# GoogleTest from the sources Debian ships.
if [ ! -f "$prefix/lib/libgtest.a" ]; then
    build_with_toolchain /usr/src/googletest "$prefix/src/googletest-build" \
        -Dgtest_disable_pthreads=OFF -DBUILD_GMOCK=ON
fi

# The JSON library is header-only: its headers and package files, copied into the prefix.
if [ ! -f "$prefix/include/nlohmann/json.hpp" ]; then
    mkdir -p "$prefix/include" "$prefix/share/cmake"
    cp -r /usr/include/nlohmann "$prefix/include/"
    cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"
fi
