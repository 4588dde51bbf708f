#!/usr/bin/env bash
# Each Windows program is one file that runs on a bare Windows: the DLLs it imports are all
# part of Windows itself (the C runtime included), none comes from the toolchain or a library.
# usage: self_contained.sh OBJDUMP WINDOWS_BIN_DIR
set -u
objdump=$1
bin=$2
failures=0

# The system DLLs a program may import, in lower case.
system_dll() {
    case "$1" in
        kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | comdlg32.dll | shell32.dll | \
            ole32.dll | advapi32.dll | msvcrt.dll | api-ms-win-crt-*.dll | ucrtbase.dll) return 0 ;;
        *) return 1 ;;
    esac
}

for program in morvick.exe morvick-cli.exe morvick-sample-game.exe; do
    if [ ! -f "$bin/$program" ]; then
        echo "FAIL: $program was not built"
        failures=$((failures + 1))
        continue
    fi
    dlls=$("$objdump" -p "$bin/$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
    if [ -z "$dlls" ]; then
        echo "FAIL: $program: no import table found"
        failures=$((failures + 1))
        continue
    fi
    for dll in $dlls; do
        lower=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
        if ! system_dll "$lower"; then
            echo "FAIL: $program imports $dll, which Windows does not ship"
            failures=$((failures + 1))
        fi
    done
    echo "$program: $(echo $dlls)"
done
exit $((failures > 0))
