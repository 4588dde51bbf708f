#!/usr/bin/env bash
# Installs the Debian packages into a scratch root of its own with dpkg, checks that this
# system has what they depend on, checks every installed program's hardening, runs the
# installed programs (their version, a conversion of the sample game compared byte for byte
# with the build's own, the read-back tools' JSON against its installed schemas, the manual
# pages, the bash completion, the installed metainfo), checks that the README lies where the
# window looks for it, and removes the packages again, leaving nothing. The -dbgsym packages,
# which must hold the debug information of every program, lie beside the packages.
# usage: test_package.sh BUILD_BIN_DIR VERSION morvick-cli.deb [morvick.deb]
set -euo pipefail
usage="usage: test_package.sh BUILD_BIN_DIR VERSION morvick-cli.deb [morvick.deb]"
build_bin=$(realpath "${1:?$usage}")
version=${2:?$usage}
shift 2
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
debs=()
for deb in "$@"; do debs+=("$(realpath "$deb")"); done

fail() {
    echo "test_package.sh: $*" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"

# The scratch root holds no other package, so dpkg is told to install without them; that
# this system has every package and version they depend on (but each other) is checked here
# instead.
names=()
for deb in "${debs[@]}"; do
    names+=("$(dpkg-deb -f "$deb" Package)")
    depends=$(dpkg-deb -f "$deb" Depends | sed -E 's/(^|, )morvick-cli \([^)]*\)//; s/^, //')
    [ -n "$depends" ] || fail "$(basename "$deb") names no dependencies"
    printf 'Source: morvick\n\nPackage: morvick\nArchitecture: any\n' > "$work/control"
    dpkg-checkbuilddeps -d "$depends" "$work/control" ||
        fail "this system lacks what $(basename "$deb") depends on"
done
[ "${names[0]}" = morvick-cli ] || fail "the first package is ${names[0]}, not morvick-cli"

# Every path is taken, whatever this system's dpkg is told to leave out (a slim system image
# drops manual pages and documentation).
dpkg --root="$root" --force-not-root --force-depends --path-include='/*' --log=/dev/null \
    -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || fail "dpkg could not install the packages: $(cat "$work/dpkg.log")"
for name in "${names[@]}"; do
    status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status} ${Version}' "$name")
    [ "$status" = "install ok installed $version" ] || fail "$name installed as: $status"
done
window=false
[ ${#names[@]} -gt 1 ] && window=true

# Every program is built with the distribution's hardening and stripped of its debug
# information, which the -dbgsym packages hold.
programs=(morvick-cli morvick-sample-game)
$window && programs+=(morvick)
for program in "${programs[@]}"; do
    binary=$root/usr/bin/$program
    [ -x "$binary" ] || fail "no /usr/bin/$program"
    # Control flow protection is not among the hardening flags of this distribution's
    # dpkg-buildflags on amd64; every other feature must hold.
    hardening-check --nocfprotection "$binary" >"$work/hardening.log" ||
        fail "$program is not hardened: $(cat "$work/hardening.log")"
    if readelf -S "$binary" | grep -qE '\.debug_|\.comment'; then
        fail "$program keeps sections that only a debugger reads"
    fi
    # Its debug information is in the -dbgsym package beside its package, by its build ID.
    id=$(readelf -n "$binary" | sed -n 's/^ *Build ID: //p')
    owner=$(dpkg-query --admindir="$root/var/lib/dpkg" -S "/usr/bin/$program" | cut -d: -f1)
    dbgsym=$(dirname "${debs[0]}")/${owner}-dbgsym_${version}_amd64.ddeb
    dpkg-deb -c "$dbgsym" >"$work/dbgsym-files"
    grep -q "usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug$" "$work/dbgsym-files" ||
        fail "$(basename "$dbgsym") lacks the debug information of $program (build ID $id)"
done

# The programs run from the root, with this system's libraries.
for program in morvick-cli morvick-sample-game $($window && echo morvick); do
    got=$("$root/usr/bin/$program" --version)
    [ "$got" = "$program $version" ] || fail "$program --version printed: $got"
done

# The sample game, written and converted by the installed programs and by the build's.
"$root/usr/bin/morvick-sample-game" "$work/game" >/dev/null
"$build_bin/morvick-sample-game" "$work/built-game" >/dev/null
for archive in sc.mip res.mip; do
    cmp "$work/game/$archive" "$work/built-game/$archive" ||
        fail "$archive of the installed sample game differs from the build's"
done
mkdir "$work/installed" "$work/built"
"$root/usr/bin/morvick-cli" convert --game "$work/game" --out "$work/installed" --mode 16 \
    2>"$work/installed.log" || fail "the installed program's conversion failed: $(cat "$work/installed.log")"
"$build_bin/morvick-cli" convert --game "$work/game" --out "$work/built" --mode 16 2>/dev/null
for database in qrv_sc.pdb qrv_res.pdb; do
    cmp "$work/installed/$database" "$work/built/$database" ||
        fail "$database of the installed program differs from the build's"
done

# The read-back tools' JSON documents hold to the schemas installed with them.
doc=$root/usr/share/doc/morvick-cli
for database in qrv_sc.pdb qrv_res.pdb; do
    "$root/usr/bin/morvick-cli" inspect --json "$work/installed/$database" > "$work/$database.inspect.json"
    python3 "$here/validate_json.py" "$doc/docs/inspect.schema.json" \
        "$work/$database.inspect.json" || fail "inspect --json of $database does not hold to its schema"
done
"$root/usr/bin/morvick-cli" disasm --json "$work/installed/qrv_sc.pdb" > "$work/disasm.json"
python3 "$here/validate_json.py" "$doc/docs/disasm.schema.json" \
    "$work/disasm.json" || fail "disasm --json does not hold to its schema"

# Every manual page is clean to mandoc's checks and renders with man, naming its program.
pages=(morvick-cli morvick-sample-game)
$window && pages+=(morvick)
for page in "${pages[@]}"; do
    file=$root/usr/share/man/man1/$page.1.gz
    [ -f "$file" ] || fail "no manual page $page(1)"
    mandoc -Tlint -W all "$file" >"$work/mandoc.log" 2>&1 || fail "mandoc -Tlint $page.1.gz: $(cat "$work/mandoc.log")"
    text=$(MANWIDTH=80 man --warnings -l "$file" 2>"$work/man.log") || fail "man -l $page.1.gz failed"
    [ -s "$work/man.log" ] && fail "man -l $page.1.gz warned: $(cat "$work/man.log")"
    grep -q "^NAME" <<<"$text" && grep -q "^ *$page " <<<"$text" || fail "$page(1) renders as: $text"
done

# bash takes the completion as it is installed.
bash -c 'source "$1" && complete -p morvick-cli' sh \
    "$root/usr/share/bash-completion/completions/morvick-cli" >/dev/null ||
    fail "bash does not take the installed completion of morvick-cli"

# What the package tools look for, and the rest of what the command line's package holds.
for file in usr/share/doc/morvick-cli/README.md usr/share/doc/morvick-cli/copyright \
    usr/share/doc/morvick-cli/changelog.gz usr/share/doc/morvick-cli/THIRD-PARTY-NOTICES.txt \
    usr/share/doc/morvick-cli/docs/inspect.md \
    usr/share/bash-completion/completions/morvick-cli \
    usr/share/zsh/vendor-completions/_morvick-cli \
    usr/share/fish/vendor_completions.d/morvick-cli.fish; do
    [ -s "$root/$file" ] || fail "the package lacks /$file"
done
gzip -t "$root/usr/share/doc/morvick-cli/changelog.gz" || fail "changelog.gz is not gzip"
# The command line's package holds nothing of the window.
dpkg-query --admindir="$root/var/lib/dpkg" -L morvick-cli >"$work/cli-files"
if grep -E '/usr/bin/morvick$|/applications/|/metainfo/|/icons/|/man1/morvick\.1' "$work/cli-files"; then
    fail "the command line's package holds the window's files"
fi

if $window; then
    # What the window's HomePage command opens without a home page address, and what a
    # desktop looks for.
    for file in usr/share/doc/morvick/README.md usr/share/doc/morvick/copyright \
        usr/share/doc/morvick/changelog.gz usr/share/applications/io.github.morvick.desktop \
        usr/share/metainfo/io.github.morvick.metainfo.xml \
        usr/share/icons/hicolor/scalable/apps/morvick.svg; do
        [ -s "$root/$file" ] || fail "the package lacks /$file"
    done
    for size in 16 32 48 256; do
        [ -s "$root/usr/share/icons/hicolor/${size}x$size/apps/morvick.png" ] || fail "no $size px icon"
    done
    # The metainfo as installed, with the desktop entry and the icons it points at.
    appstreamcli validate-tree --no-net "$root" >"$work/appstream.log" 2>&1 ||
        fail "the installed metainfo does not validate: $(cat "$work/appstream.log")"
fi

dpkg --root="$root" --force-not-root --log=/dev/null --purge "${names[@]}" >/dev/null
# dpkg takes the folders it made with the packages' files, usr/ itself among them.
left=
if [ -e "$root/usr" ]; then left=$(cd "$root" && find usr -mindepth 1 | head -n 5); fi
[ -z "$left" ] || fail "left behind after removal: $left"
for name in "${names[@]}"; do
    dpkg-query --admindir="$root/var/lib/dpkg" -W "$name" >/dev/null 2>&1 &&
        fail "dpkg still lists $name after its removal"
done
echo "test_package.sh: ${names[*]} $version installed, hardened, converted, their manual pages rendered, removed"
