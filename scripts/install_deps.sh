#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
# As root it runs apt-get itself; otherwise it prints the command to run and stops.
set -eu
packages=(
    build-essential dpkg-dev cmake pkg-config
    libpng-dev zlib1g-dev libdeflate-dev
    libgtest-dev libgmock-dev
    nlohmann-json3-dev
    qt6-base-dev libgl-dev
    adwaita-qt6
    fonts-ipafont-gothic
    xvfb xauth dbus-daemon at-spi2-core
    clang
    appstream python3 python3-jsonschema mandoc
    zsh fish
)
exec "$(dirname "$0")/install_packages.sh" morvick "${packages[@]}"
