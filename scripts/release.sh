#!/usr/bin/env bash
# The steps of make release that are not builds or tests.
#   release.sh check-clean              fails unless every file is committed
#   release.sh check-changelog VERSION  fails unless CHANGELOG.md has a dated section for VERSION
#   release.sh assemble VERSION BUILD WINDOWS_ZIP WEB_SITE DIST
#       puts the Debian package of BUILD, the Windows zip, the web page's folder WEB_SITE and a
#       zip of it, a source tarball of HEAD into DIST, named by VERSION, with the SHA256SUMS of
#       them all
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
        usage="usage: release.sh assemble VERSION BUILD WINDOWS_ZIP WEB_SITE DIST"
        version=${2:?$usage}
        build=${3:?$usage}
        windows_zip=${4:?$usage}
        web_site=${5:?$usage}
        dist=${6:?$usage}
        # The builds and tests must not have changed a committed file either.
        check_clean
        deb=$build/package/morvick_${version}_amd64.deb
        [ -f "$deb" ] || fail "no package $deb"
        [ -f "$windows_zip" ] || fail "no Windows zip $windows_zip"
        [ -d "$web_site" ] && [ -n "$(ls -A "$web_site")" ] || fail "no web page in $web_site"
        rm -rf "$dist"
        mkdir -p "$dist"
        cp "$deb" "$dist/"
        cp "$windows_zip" "$dist/morvick-$version-windows-x86_64.zip"
        git archive --format=tar.gz --prefix="morvick-$version/" -o "$dist/morvick-$version.tar.gz" HEAD
        # The web page as a folder to publish as it stands.
        cp -r "$web_site" "$dist/morvick-$version-web"
        (cd "$dist" && zip -qrX "morvick-$version-web.zip" "morvick-$version-web")
        (cd "$dist" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
            xargs -d '\n' sha256sum -- > SHA256SUMS && sha256sum --quiet -c SHA256SUMS)
        echo "release: morvick $version in $dist/:"
        ls -l "$dist"
        ;;
    *)
        fail "usage: release.sh check-clean | check-changelog VERSION | assemble VERSION BUILD WINDOWS_ZIP WEB_SITE DIST"
        ;;
esac
