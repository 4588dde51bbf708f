#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when any is missing.
# As root it runs apt-get itself; otherwise it prints the command to run and stops.
set -eu
packages=(
    build-essential cmake pkg-config
    libpng-dev zlib1g-dev
    libgtest-dev libgmock-dev
    nlohmann-json3-dev
    qt6-base-dev libgl-dev
    fonts-ipafont-gothic
    xvfb xauth
    clang
)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "morvick needs these packages; install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
