#!/bin/sh
# Runs a program against a keyring of its own: a Secret Service daemon with an unlocked login keyring, on
# the session bus that dbus-run-session made, in a temporary home, so no real keyring is touched.
set -eu
home=$(mktemp -d)
keyring=0
trap 'kill "$keyring" 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$home/run"
mkdir -p -m 700 "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
printf 'test' | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
keyring=$!
for _ in $(seq 50); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.ListNames 2>/dev/null | grep -q org.freedesktop.secrets; then
    break
  fi
  sleep 0.1
done
"$@"
