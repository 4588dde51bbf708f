#!/usr/bin/env bash
# Installs the Debian packages given, when any is missing. As root it runs apt-get itself;
# otherwise it prints the command to run and fails.
# usage: install_packages.sh WHAT PACKAGE...   (WHAT names who needs them, for the message)
set -eu
what=${1:?usage: install_packages.sh WHAT PACKAGE...}
shift
missing=()
for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "$what needs these packages; install them with:" >&2
    echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# Another install running at the same time holds dpkg's lock: wait for it rather than fail.
lock_wait=(-o DPkg::Lock::Timeout=900)
apt-get "${lock_wait[@]}" update -q
apt-get "${lock_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
