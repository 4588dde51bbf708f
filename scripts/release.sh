#!/usr/bin/env bash
# The steps of make release that are not builds or tests.
#   release.sh check-clean              fails unless every file is committed
#   release.sh check-changelog VERSION  fails unless CHANGELOG.md has a dated section for VERSION
#   release.sh assemble VERSION BUILD WINDOWS_ZIP WEB_SITE DIST
#       puts the Debian packages of BUILD (with their -dbgsym packages), the Windows zip, the
#       web page's folder WEB_SITE (as it stands and as a zip) and a source tarball of HEAD
#       into DIST, named by VERSION, with the SHA256SUMS of them all
#   release.sh rebuild VERSION DIST FOLDER
#       builds the release's files again from a clone of HEAD in FOLDER, in a folder of
#       another name, and fails unless every file is the same as in DIST: on the first one that
#       differs, with diffoscope's account of the difference when it is installed
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "release: $*" >&2
    exit 1
}

check_clean() {
    local changes
    changes=$(git status --porcelain --untracked-files=normal)
    [ -z "$changes" ] || fail "the tree has changes that are not committed:
$changes"
}

# Every file of the two releases is the same, and neither has a file the other lacks; on the
# first difference, diffoscope's account of it when diffoscope is installed.
compare_releases() {
    local first=$1 second=$2 listed
    listed=$(diff <(cd "$first" && find . -type f | LC_ALL=C sort) \
        <(cd "$second" && find . -type f | LC_ALL=C sort)) ||
        fail "the second build made other files:
$listed"
    while IFS= read -r file; do
        if ! cmp -s "$first/$file" "$second/$file"; then
            if command -v diffoscope >/dev/null; then
                diffoscope "$first/$file" "$second/$file" >&2 || true
            fi
            fail "not reproducible: $file differs between $first and $second"
        fi
    done < <(cd "$first" && find . -type f | LC_ALL=C sort)
}

case ${1:-} in
    check-clean)
        check_clean
        ;;
    check-changelog)
        version=${2:?usage: release.sh check-changelog VERSION}
        grep -qE "^## \[${version//./\\.}\] - [0-9]{4}-[0-9]{2}-[0-9]{2}$" CHANGELOG.md ||
            fail "CHANGELOG.md has no section \"## [$version] - YYYY-MM-DD\" for this release"
        ;;
    assemble)
        usage="usage: release.sh assemble VERSION BUILD WINDOWS_ZIP WEB_SITE DIST"
        version=${2:?$usage}
        build=${3:?$usage}
        windows_zip=${4:?$usage}
        web_site=${5:?$usage}
        dist=${6:?$usage}
        # The builds and tests must not have changed a committed file either.
        check_clean
        deb=$build/package/morvick-cli_${version}_amd64.deb
        [ -f "$deb" ] || fail "no package $deb"
        [ -f "$windows_zip" ] || fail "no Windows zip $windows_zip"
        [ -d "$web_site" ] && [ -n "$(ls -A "$web_site")" ] || fail "no web page in $web_site"
        rm -rf "$dist"
        mkdir -p "$dist"
        cp "$build"/package/*_"${version}"_amd64.deb "$build"/package/*_"${version}"_amd64.ddeb "$dist/"
        cp "$windows_zip" "$dist/morvick-$version-windows-x86_64.zip"
        git archive --format=tar.gz --prefix="morvick-$version/" -o "$dist/morvick-$version.tar.gz" HEAD
        # The web page as a folder to publish as it stands, and packed in a zip.
        cp -r "$web_site" "$dist/morvick-$version-web"
        scripts/reproducible_zip.sh "$dist/morvick-$version-web.zip" "$dist/morvick-$version-web"
        (cd "$dist" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
            xargs -d '\n' sha256sum -- > SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
        echo "release: morvick $version in $dist/:"
        ls -l "$dist"
        ;;
    rebuild)
        usage="usage: release.sh rebuild VERSION DIST FOLDER"
        version=${2:?$usage}
        dist=$(realpath "${3:?$usage}")
        folder=$(realpath -m "${4:?$usage}")
        [ -f "$dist/SHA256SUMS" ] || fail "no release in $dist"
        rm -rf "$folder"
        mkdir -p "$folder"
        # A clone of the commit, not of the working tree: the second build sees only what the
        # commit holds. The libraries built for Windows and the web page are the first
        # build's, as a distribution's would be.
        git clone --quiet --no-local "$PWD" "$folder/morvick-rebuilt"
        git -C "$folder/morvick-rebuilt" checkout --quiet --detach "$(git rev-parse HEAD)"
        tree=$folder/morvick-rebuilt
        make -C "$tree" --no-print-directory deb windows-zip web \
            "WINDOWS_DEPS=$PWD/${WINDOWS_DEPS:-build-windows/deps}" "WEB_DEPS=$PWD/${WEB_DEPS:-build-web/deps}"
        (cd "$tree" && scripts/release.sh assemble "$version" build morvick-windows-x86_64.zip \
            build-web/site "$folder/dist") >/dev/null
        compare_releases "$dist" "$folder/dist"
        echo "release: the release's files were made again, byte for byte, in $tree"
        ;;
    *)
        fail "usage: release.sh check-clean | check-changelog VERSION | assemble VERSION BUILD WINDOWS_ZIP WEB_SITE DIST | rebuild VERSION DIST FOLDER"
        ;;
esac
