#!/bin/sh
# Checks the Debian package as Debian and the software centres do: lintian
# (any error or warning fails; informational tags are shown) and the
# AppStream metadata, on its own and together with the desktop entry and
# icons it refers to in the package's tree. Needs lintian and appstream.
# Usage: scripts/check-package.sh build/marbelin_<version>_<arch>.deb
set -eu
DEB="$1"
[ -f "$DEB" ] || { echo "check-package: no package $DEB" >&2; exit 1; }

lintian --info --display-info --fail-on error,warning "$DEB"
echo "check-package: lintian found no error and no warning"

TREE="$(mktemp -d)"
trap 'rm -rf "$TREE"' EXIT
dpkg-deb -x "$DEB" "$TREE"
# No network: the CI machine reaches Debian's mirror only, so the URLs in
# the metadata are not fetched.
for metainfo in "$TREE"/usr/share/metainfo/*.metainfo.xml; do
    appstreamcli validate --no-net --explain "$metainfo"
done
appstreamcli validate-tree --no-net "$TREE"
echo "check-package: the AppStream metadata is valid"
