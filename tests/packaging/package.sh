#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks it without touching the system: its files,
# owners and modes, what it recommends, Debian's policy as lintian reads it, an install into a temporary
# root with dpkg, the desktop entry and its scheme handler there, and apt's dependency resolution of an
# install, simulated.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
package="$(ls "$work"/out/velmorahub_*_*.deb)"

# type, mode, owner, path: every file belongs to root, the programs and their folder are 755.
listing="$(dpkg-deb -c "$package" | awk '{print $1, $2, $6, $7, $8}')"
expect() {
  grep -qxF -e "$1" <<<"$listing" || { echo "missing in the package: $1"; echo "$listing"; exit 1; }
}
expect "-rwxr-xr-x root/root ./usr/lib/velmorahub/VelmoraHub  "
expect "-rwxr-xr-x root/root ./usr/lib/velmorahub/VelmoraVPNHelper  "
expect "drwxr-xr-x root/root ./usr/lib/velmorahub/  "
expect "lrwxrwxrwx root/root ./usr/bin/VelmoraHub -> ../lib/velmorahub/VelmoraHub"
expect "-rw-r--r-- root/root ./usr/share/applications/velmorahub.desktop  "
expect "-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/velmorahub.svg  "
expect "-rw-r--r-- root/root ./usr/share/man/man1/VelmoraHub.1.gz  "
expect "-rw-r--r-- root/root ./usr/share/doc/velmorahub/copyright  "
expect "-rw-r--r-- root/root ./usr/share/doc/velmorahub/changelog.gz  "
if grep -v " root/root " <<<"$listing"; then
  echo "files not owned by root"
  exit 1
fi

# The engine, which Debian's archive lacks, is recommended, so that apt installs it where a repository has it,
# and so are the player's decoders and the font of the full-width signs.
recommends="$(dpkg-deb -f "$package" Recommends)"
expected="sing-box, gstreamer1.0-plugins-good, gstreamer1.0-libav, fonts-droid-fallback"
[ "$recommends" = "$expected" ] || { echo "Recommends: '$recommends', not '$expected'"; exit 1; }

# The changelog's latest entry is this package's version.
version="$(dpkg-deb -f "$package" Version)"
dpkg-deb --fsys-tarfile "$package" | tar -xOf - ./usr/share/doc/velmorahub/changelog.gz | gunzip |
  head -1 | grep -qF "velmorahub ($version) " || { echo "the changelog does not begin with $version"; exit 1; }

# No error and no warning of Debian's policy checks.
lintian --fail-on error,warning "$package" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; exit 1; }

# The install step of dpkg, below a root of its own.
target="$work/root"
mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates"
touch "$target/var/lib/dpkg/status"
# The dependencies live on the real system, not in this root.
dpkg --root="$target" --force-depends --force-script-chrootless -i "$package" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; exit 1; }
test -x "$target/usr/bin/VelmoraHub"
test "$(readlink -f "$target/usr/bin/VelmoraHub")" = "$(readlink -f "$target/usr/lib/velmorahub/VelmoraHub")"
dpkg --root="$target" -s velmorahub | grep -qx "Status: install ok installed"

entry="$target/usr/share/applications/velmorahub.desktop"
desktop-file-validate "$entry"
update-desktop-database "$target/usr/share/applications"
grep -qx "x-scheme-handler/velmoravpn=velmorahub.desktop;" "$target/usr/share/applications/mimeinfo.cache"

# apt can satisfy the package's dependencies on this machine.
apt-get install -s "$package" >/dev/null
