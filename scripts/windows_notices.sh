#!/usr/bin/env bash
# Writes the licences of the libraries built into the Windows programs (they are linked
# statically, so their notices travel with the programs): libpng and libdeflate from the source
# trees the Windows build used, zlib, the JSON library, the mingw-w64 runtime (winpthreads among it) and the GCC runtime
# libraries from Debian's copyright files.
# The result is kept in the repository as THIRD-PARTY-NOTICES.txt and goes into every package;
# the Windows zip checks that the script still makes the same file.
# usage: windows_notices.sh LIBPNG_SOURCE_TREE LIBDEFLATE_SOURCE_TREE > THIRD-PARTY-NOTICES.txt
set -eu
usage="usage: windows_notices.sh LIBPNG_SOURCE_TREE LIBDEFLATE_SOURCE_TREE"
libpng_tree=${1:?$usage}
libdeflate_tree=${2:?$usage}

section() {  # title, file
    if [ ! -f "$2" ]; then
        echo "windows_notices.sh: $2 is missing" >&2
        exit 1
    fi
    printf '%s\n%s\n\n' "$1" "$(printf '%*s' "${#1}" '' | tr ' ' '=')"
    cat "$2"
    printf '\n\n'
}

cat <<'HEAD'
The Windows programs of morvick contain the following libraries, linked into each program.
Of these, the Linux programs contain only the JSON library; they use the system's own
libpng, libdeflate, zlib and C++ runtime libraries (and Qt for the window), whose licences
come with them. The licences of the libraries follow.

HEAD
section "libpng" "$libpng_tree/LICENSE"
section "libdeflate" "$libdeflate_tree/COPYING"
section "zlib" /usr/share/doc/libz-mingw-w64-dev/copyright
section "JSON for Modern C++ (nlohmann-json)" /usr/share/doc/nlohmann-json3-dev/copyright
section "mingw-w64 runtime (including winpthreads)" /usr/share/doc/mingw-w64-x86-64-dev/copyright
section "GCC runtime libraries (libstdc++, libgcc)" /usr/share/doc/gcc-mingw-w64-base/copyright
