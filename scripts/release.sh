#!/usr/bin/env bash
# The steps of make release that are not builds or tests.
#   release.sh check-clean              fails unless every file is committed
#   release.sh check-changelog VERSION  fails unless CHANGELOG.md has a dated section for VERSION
#   release.sh assemble VERSION BUILD WINDOWS_ZIP DIST
#       puts the Debian package of BUILD, the Windows zip and a source tarball of HEAD into
#       DIST, named by VERSION, with their SHA256SUMS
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
        version=${2:?usage: release.sh assemble VERSION BUILD WINDOWS_ZIP DIST}
        build=${3:?usage: release.sh assemble VERSION BUILD WINDOWS_ZIP DIST}
        windows_zip=${4:?usage: release.sh assemble VERSION BUILD WINDOWS_ZIP DIST}
        dist=${5:?usage: release.sh assemble VERSION BUILD WINDOWS_ZIP DIST}
        # The builds and tests must not have changed a committed file either.
        check_clean
        deb=$build/package/morvick_${version}_amd64.deb
        [ -f "$deb" ] || fail "no package $deb"
        [ -f "$windows_zip" ] || fail "no Windows zip $windows_zip"
        rm -rf "$dist"
        mkdir -p "$dist"
        cp "$deb" "$dist/"
        cp "$windows_zip" "$dist/morvick-$version-windows-x86_64.zip"
        git archive --format=tar.gz --prefix="morvick-$version/" -o "$dist/morvick-$version.tar.gz" HEAD
        # The web page's folder joins the release files here once the page is built.
        (cd "$dist" && sha256sum -- *.deb *.zip *.tar.gz > SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
        echo "release: morvick $version in $dist/:"
        ls -l "$dist"
        ;;
    *)
        fail "usage: release.sh check-clean | check-changelog VERSION | assemble VERSION BUILD WINDOWS_ZIP DIST"
        ;;
esac
