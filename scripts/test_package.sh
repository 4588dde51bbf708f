#!/usr/bin/env bash
# Installs the Debian package into a scratch root of its own with dpkg, checks that this
# system has what it depends on, runs the installed programs (their version, a conversion of
# the sample game compared byte for byte with the build's own, the manual pages, the bash
# completion, the installed metainfo), checks that the README lies where the window looks for
# it, and removes the package again, leaving nothing.
# usage: test_package.sh PACKAGE.deb BUILD_BIN_DIR VERSION
set -euo pipefail
deb=$(realpath "${1:?usage: test_package.sh PACKAGE.deb BUILD_BIN_DIR VERSION}")
build_bin=$(realpath "${2:?usage: test_package.sh PACKAGE.deb BUILD_BIN_DIR VERSION}")
version=${3:?usage: test_package.sh PACKAGE.deb BUILD_BIN_DIR VERSION}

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
# this system has every package and version the package depends on is checked here instead.
depends=$(dpkg-deb -f "$deb" Depends)
[ -n "$depends" ] || fail "the package names no dependencies"
printf 'Source: morvick\n\nPackage: morvick\nArchitecture: any\n' > "$work/control"
dpkg-checkbuilddeps -d "$depends" "$work/control" || fail "this system lacks what the package depends on"

# Every path is taken, whatever this system's dpkg is told to leave out (a slim system image
# drops manual pages and documentation).
dpkg --root="$root" --force-not-root --force-depends --path-include='/*' --log=/dev/null \
    -i "$deb" >/dev/null 2>&1 || fail "dpkg could not install the package"
status=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status} ${Version}' morvick)
[ "$status" = "install ok installed $version" ] || fail "installed as: $status"

# The programs run from the root, with this system's libraries.
for program in morvick-cli morvick; do
    got=$("$root/usr/bin/$program" --version)
    [ "$got" = "$program $version" ] || fail "$program --version printed: $got"
done

# The sample game, converted by the installed program and by the build's.
"$build_bin/morvick-sample-game" "$work/game" >/dev/null
mkdir "$work/installed" "$work/built"
"$root/usr/bin/morvick-cli" convert --game "$work/game" --out "$work/installed" --mode 16 \
    2>"$work/installed.log" || fail "the installed program's conversion failed: $(cat "$work/installed.log")"
"$build_bin/morvick-cli" convert --game "$work/game" --out "$work/built" --mode 16 2>/dev/null
for database in qrv_sc.pdb qrv_res.pdb; do
    cmp "$work/installed/$database" "$work/built/$database" ||
        fail "$database of the installed program differs from the build's"
done

# Both manual pages render without a warning, each naming its program.
for page in morvick-cli morvick; do
    file=$root/usr/share/man/man1/$page.1.gz
    [ -f "$file" ] || fail "no manual page $page(1)"
    text=$(MANWIDTH=80 man --warnings -l "$file" 2>"$work/man.log") || fail "man -l $page.1.gz failed"
    [ -s "$work/man.log" ] && fail "man -l $page.1.gz warned: $(cat "$work/man.log")"
    grep -q "^NAME" <<<"$text" && grep -q "^ *$page " <<<"$text" || fail "$page(1) renders as: $text"
done

# bash takes the completion as it is installed.
bash -c 'source "$1" && complete -p morvick-cli' sh \
    "$root/usr/share/bash-completion/completions/morvick-cli" >/dev/null ||
    fail "bash does not take the installed completion of morvick-cli"

# What the window's HomePage command opens without a home page address, and the rest of
# what a desktop and the package tools look for.
for file in usr/share/doc/morvick/README.md usr/share/doc/morvick/copyright \
    usr/share/doc/morvick/changelog.gz usr/share/doc/morvick/LICENSE \
    usr/share/doc/morvick/THIRD-PARTY-NOTICES.txt usr/share/applications/morvick.desktop \
    usr/share/metainfo/io.github.morvick.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/morvick.svg \
    usr/share/bash-completion/completions/morvick-cli \
    usr/share/zsh/vendor-completions/_morvick-cli \
    usr/share/fish/vendor_completions.d/morvick-cli.fish; do
    [ -s "$root/$file" ] || fail "the package lacks /$file"
done
for size in 16 32 48 256; do
    [ -s "$root/usr/share/icons/hicolor/${size}x$size/apps/morvick.png" ] || fail "no $size px icon"
done
gzip -t "$root/usr/share/doc/morvick/changelog.gz" || fail "changelog.gz is not gzip"
# The metainfo as installed, with the desktop entry and the icons it points at.
appstreamcli validate-tree --no-net "$root" >"$work/appstream.log" 2>&1 ||
    fail "the installed metainfo does not validate: $(cat "$work/appstream.log")"

dpkg --root="$root" --force-not-root --log=/dev/null --purge morvick >/dev/null
# dpkg takes the folders it made with the package's files, usr/ itself among them.
left=
if [ -e "$root/usr" ]; then left=$(cd "$root" && find usr -mindepth 1 | head -n 5); fi
[ -z "$left" ] || fail "left behind after removal: $left"
dpkg-query --admindir="$root/var/lib/dpkg" -W morvick >/dev/null 2>&1 &&
    fail "dpkg still lists the package after its removal"
echo "test_package.sh: morvick $version installed, converted, its manual pages rendered, removed"
