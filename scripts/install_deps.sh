#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
# As root it runs apt-get itself; otherwise it prints the command to run and stops.
set -eu
packages=(
    build-essential cmake pkg-config
    libpng-dev zlib1g-dev libdeflate-dev
    libgtest-dev libgmock-dev
    nlohmann-json3-dev
    qt6-base-dev libgl-dev
    fonts-ipafont-gothic
    xvfb xauth
    clang
    appstream python3
    zsh fish
)
exec "$(dirname "$0")/install_packages.sh" morvick "${packages[@]}"
