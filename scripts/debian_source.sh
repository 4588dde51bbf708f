#!/usr/bin/env bash
# Unpacks the source of a Debian source package into DEST/tree, fetched with apt-get source.
# That needs a deb-src entry; as root, one for the system's own release is added when none
# exists.
# usage: debian_source.sh PACKAGE DEST
set -eu
package=${1:?usage: debian_source.sh PACKAGE DEST}
dest=${2:?usage: debian_source.sh PACKAGE DEST}

if ! grep -rqs '^deb-src\|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "a deb-src entry is needed for the source of $package; add one and run again" >&2
        exit 1
    fi
    codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
    cat > /etc/apt/sources.list.d/deb-src.sources <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    apt-get update -q
fi
rm -rf "$dest"
mkdir -p "$dest"
(cd "$dest" && apt-get source --download-only "$package" && dpkg-source -x --no-check ./*.dsc tree)
