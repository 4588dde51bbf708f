#!/usr/bin/env bash
# Writes CHANGELOG.md in the form of a Debian changelog, which the package installs as
# changelog.gz: an entry per released version (the unreleased section is left out), its
# groups as items and their lines as sub-items, wrapped for 80 columns.
# usage: debian_changelog.sh CHANGELOG.md "MAINTAINER <ADDRESS>" > changelog
set -eu
changelog=${1:?usage: debian_changelog.sh CHANGELOG.md MAINTAINER}
maintainer=${2:?usage: debian_changelog.sh CHANGELOG.md MAINTAINER}

# Each released section's version and date, in the order they stand.
mapfile -t releases < <(sed -n 's/^## \[\([0-9][^]]*\)\] - \([0-9-]*\)$/\1 \2/p' "$changelog")
[ ${#releases[@]} -gt 0 ] || { echo "debian_changelog.sh: no released version in $changelog" >&2; exit 1; }
dates=()
for release in "${releases[@]}"; do
    dates+=("$(LC_ALL=C date -u -R -d "${release#* } 12:00")")
done

LC_ALL=C awk -v maintainer="$maintainer" -v dates="$(printf '%s\n' "${dates[@]}")" '
function wrap(text, first, rest,    words, n, i, line) {
    n = split(text, words, " ")
    line = first
    for (i = 1; i <= n; i++) {
        if (line != first && line != rest && length(line) + 1 + length(words[i]) > 79) {
            print line
            line = rest
        }
        line = (line == first || line == rest) ? line words[i] : line " " words[i]
    }
    if (line != first && line != rest) print line
}
function flush() {
    if (item != "") wrap(item, grouped ? "    - " : "  * ", grouped ? "      " : "    ")
    item = ""
}
function close_entry() {
    flush()
    if (open) printf "\n -- %s  %s\n", maintainer, date[entry]
    open = 0
}
BEGIN { split(dates, date, "\n") }
/^## \[[0-9]/ {
    close_entry()
    if (entry > 0) print ""
    version = $2; gsub(/[][]/, "", version)
    printf "morvick (%s) unstable; urgency=medium\n\n", version
    entry++; open = 1; grouped = 0
    next
}
/^## / { close_entry(); next }
!open { next }
/^### / { flush(); sub(/^### /, ""); print "  * " $0 ":"; grouped = 1; next }
/^- / { flush(); item = substr($0, 3); next }
/^$/ { flush(); next }
{ line = $0; sub(/^ +/, "", line); item = item == "" ? line : item " " line }
END { close_entry() }
' "$changelog"
