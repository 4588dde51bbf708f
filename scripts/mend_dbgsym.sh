#!/usr/bin/env bash
# Puts the -dbgsym packages that CPack makes into the form of Debian's own: their md5sums name
# the files by their paths in the package (CPack writes the paths of its build folder, which
# also made two builds in two folders differ), and their documentation folder is a link to
# that of the package whose debug information they hold, as dh_strip makes it. Each package
# is made again in place; the time stamps are SOURCE_DATE_EPOCH's when it is set.
# usage: mend_dbgsym.sh PACKAGE.ddeb...
set -euo pipefail
for ddeb in "$@"; do
    work=$(mktemp -d)
    dpkg-deb -R "$ddeb" "$work/tree"
    package=$(dpkg-deb -f "$ddeb" Package)
    sed -i -E 's#^([0-9a-f]+  )/.*-dbgsym/#\1#' "$work/tree/DEBIAN/md5sums"
    mkdir -p "$work/tree/usr/share/doc"
    ln -s "${package%-dbgsym}" "$work/tree/usr/share/doc/$package"
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
        find "$work/tree" -depth -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    fi
    dpkg-deb --root-owner-group -Zxz -b "$work/tree" "$ddeb" >/dev/null
    rm -rf "$work"
done
