#!/usr/bin/env bash
# Writes the licences of what the web page's WebAssembly holds (it is compiled statically,
# so the notices travel with the page): libpng, zlib and libdeflate from the source trees the
# web build compiled, the JSON library and Emscripten's runtime (its C and C++ libraries among
# it) from Debian's copyright files.
# usage: web_notices.sh WEB_DEPS > THIRD-PARTY-NOTICES.txt
set -eu
deps=${1:?usage: web_notices.sh WEB_DEPS}

section() {  # title, file
    if [ ! -f "$2" ]; then
        echo "web_notices.sh: $2 is missing" >&2
        exit 1
    fi
    printf '%s\n%s\n\n' "$1" "$(printf '%*s' "${#1}" '' | tr ' ' '=')"
    cat "$2"
    printf '\n\n'
}

cat <<'HEAD'
The web page of morvick runs WebAssembly that contains the following libraries, compiled
into it. Their licences follow.

HEAD
section "libpng" "$deps/src/libpng/tree/LICENSE"
section "zlib" "$deps/src/zlib/tree/LICENSE"
section "libdeflate" "$deps/src/libdeflate/tree/COPYING"
section "JSON for Modern C++ (nlohmann-json)" /usr/share/doc/nlohmann-json3-dev/copyright
section "Emscripten runtime (including musl, libc++, libc++abi and compiler-rt)" \
    /usr/share/doc/emscripten/copyright
