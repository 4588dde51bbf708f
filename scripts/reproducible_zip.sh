#!/usr/bin/env bash
# Packs FOLDER, with FOLDER itself as the zip's one top folder, into ZIP so that the same files
# always make the same bytes: every member dated SOURCE_DATE_EPOCH (or 1980-01-01, the first
# time a zip can hold, when it is not set) in UTC, members in byte order, the same modes
# whatever the umask, and none of zip's extra fields (owners, exact times).
# usage: reproducible_zip.sh ZIP FOLDER
set -euo pipefail
zip=$(realpath -m "${1:?usage: reproducible_zip.sh ZIP FOLDER}")
folder=$(realpath "${2:?usage: reproducible_zip.sh ZIP FOLDER}")
stamp=${SOURCE_DATE_EPOCH:-315532800}
find "$folder" -type d -exec chmod 755 {} +
find "$folder" -type f -exec chmod 644 {} +
find "$folder" -exec touch -h -d "@$stamp" {} +
rm -f "$zip"
cd "$(dirname "$folder")"
find "$(basename "$folder")" -print | LC_ALL=C sort |
    TZ=UTC zip -q -X -9 -@ "$zip"
