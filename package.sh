#!/usr/bin/env bash
# Sets up the machine, builds the Debian package of the program in Release and checks it
# with lintian; prints the package's path last. The package lands in build-package/, or in
# the folder named by BLOQUEUR_PACKAGE_DIR.
set -euo pipefail
cd "$(dirname "$0")"
[ "${BLOQUEUR_SKIP_SETUP:-0}" = 1 ] || .ci/setup

src=$PWD
out=$(realpath -m "${BLOQUEUR_PACKAGE_DIR:-build-package}")
version=$(dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
deb="$out/bloqueur_${version}_${arch}.deb"

# dpkg-buildpackage writes next to the source tree and leaves its build there: it gets a
# copy of its own in our folder, without the repository's history, our builds or the
# folder itself.
tree="$out/bloqueur-$version"
excludes=(--exclude=./.git --exclude='./build*')
case "$out/" in
"$src"/*) excludes+=(--exclude="./${out#"$src"/}") ;;
esac
rm -rf "$tree"
rm -f "$out"/bloqueur*_"${version}"_*
mkdir -p "$tree"
tar -C "$src" "${excludes[@]}" -cf - . | tar -C "$tree" -xf -
(cd "$tree" && dpkg-buildpackage -b -us -uc -j"${BLOQUEUR_PACKAGE_JOBS:-$(nproc)}")

lintian --fail-on error --display-info "$deb"
echo "$deb"
