#!/usr/bin/env bash
# Starts curio headless on a copy of the demo, ends it with SIGTERM once it runs, and checks that
# it exits 0 after the exit save, logging both lines, with its files in a temporary folder.
set -uo pipefail
curio="$1"
demo="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$demo" "$work/demo"
mkdir -p "$work/home"
cd "$work/demo"
env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/home" "$curio" >"$work/out.txt" 2>&1 &
pid=$!
for _ in $(seq 1 200); do
  grep -q "Engine is initialized." "$work/out.txt" && break
  sleep 0.1
done
sleep 1
kill -TERM "$pid"
wait "$pid"
rc=$?
status=0
if [ "$rc" -ne 0 ]; then echo "exit code $rc, not 0"; status=1; fi
for line in "Engine is initialized." "Saving..." "Saved on Exit"; do
  grep -qF "$line" "$work/out.txt" || { echo "not logged: $line"; status=1; }
done
saving=$(grep -nF "Saving..." "$work/out.txt" | head -1 | cut -d: -f1)
saved=$(grep -nF "Saved on Exit" "$work/out.txt" | head -1 | cut -d: -f1)
if [ -n "$saving" ] && [ -n "$saved" ] && [ "$saving" -ge "$saved" ]; then echo "Saved on Exit before Saving..."; status=1; fi
[ -f "$work/home/Brindle/VeilmarchCE/VeilmarchCE.xml" ] || { echo "no settings file"; status=1; }
[ "$status" -eq 0 ] || cat "$work/out.txt"
exit "$status"
