#!/usr/bin/env bash
# Builds the Debian package as ./package.sh does, then checks what it holds: its files, its
# dependencies, the menu entry and the software centre data by their own validators, and
# the icon that both name. package.sh has lintian fail the build on any error.
# Usage: check-package.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1
work=$2

for tool in dpkg-buildpackage dh lintian desktop-file-validate appstreamcli; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing (.ci/setup installs it)"
        exit 77
    fi
done

rm -rf "$work"
mkdir -p "$work"
log="$work/package.log"
# At a lower priority: the tests beside it wait on the card's pauses and must get the
# processor when their time comes; the build takes what they leave.
if ! BLOQUEUR_SKIP_SETUP=1 BLOQUEUR_PACKAGE_DIR="$work/out" BLOQUEUR_PACKAGE_JOBS=2 \
    nice -n 10 "$src/package.sh" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "FAIL: package.sh failed (whole log: $log)"
    exit 1
fi
sed -n '/^[EWI]: /p' "$log"
deb=$(tail -n 1 "$log")
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

# Every file the package installs, and nothing else: no simulator, no tests.
expected="./usr/bin/bloqueur
./usr/share/applications/bloqueur.desktop
./usr/share/doc/bloqueur/changelog.gz
./usr/share/doc/bloqueur/copyright
./usr/share/icons/hicolor/scalable/apps/bloqueur.svg
./usr/share/man/fr/man1/bloqueur.1.gz
./usr/share/man/man1/bloqueur.1.gz
./usr/share/metainfo/org.example.bloqueur.metainfo.xml"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
if [ "$files" != "$expected" ]; then
    fail "the package's files differ from the expected list:"
    diff <(echo "$expected") <(echo "$files") || true
fi

# The libraries' packages come from the binary itself, and the icon's renderer, which the
# windows need to show the built-in icon, is named beside them; Qt's translations are
# recommended.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libqt6svg6; do
    [[ "$depends, " == *"$lib"[\ ,]* ]] || fail "Depends lacks $lib: $depends"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ "$recommends" == *qt6-translations-l10n* ]] || fail "Recommends lacks qt6-translations-l10n: $recommends"

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop="$root/usr/share/applications/bloqueur.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
# The tree: each metainfo file against its menu entry, with no network.
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml ||
    fail "appstreamcli validate"

# One icon name for the menu entry, the software centre and the file.
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    fail "no icon file for Icon=$icon"
grep -q "<icon type=\"stock\">$icon</icon>" "$root"/usr/share/metainfo/*.metainfo.xml ||
    fail "the metainfo does not name the icon $icon"

[ "$status" = 0 ] && echo "PASS: $deb"
exit "$status"
