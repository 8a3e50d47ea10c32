#!/usr/bin/env bash
# Runs a test as an ordinary user: as root every device opens, and the row that checks what
# a user without the rights reads would prove nothing. The binary is copied where that
# user can run it, whatever the checkout's own permissions.
set -euo pipefail
binary=$1
shift
if [ "$(id -u)" != 0 ]; then
    exec "$binary" "$@"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$binary" "$work/"
chmod -R a+rX "$work"
cd "$work"
HOME=$work setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$work/$(basename "$binary")" "$@"
