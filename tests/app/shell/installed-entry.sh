#!/usr/bin/env bash
# Installs the build tree below a temporary prefix and checks the desktop entry there: it passes
# desktop-file-validate and its icon is installed in the hicolor theme.
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
entry="$prefix/share/applications/velmorahub.desktop"
desktop-file-validate "$entry"
icon="$(sed -n 's/^Icon=//p' "$entry")"
test -n "$icon"
test -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg"
test -x "$prefix/bin/VelmoraHub"
