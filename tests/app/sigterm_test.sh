#!/usr/bin/env bash
# Starts curio headless on a copy of the demo, ends it with SIGTERM once it runs, and checks that
# it exits 0 after the exit save, logging both lines, with its files in a temporary folder. A game
# on another per-user folder runs beside it all along; a second start on its own folder gives up
# with a non-zero status.
set -uo pipefail
curio="$1"
demo="$2"
. "$(dirname "${BASH_SOURCE[0]}")/app_test.sh"
app_copy_demo "$demo"
mkdir -p "$work/home" "$work/other"
cd "$work/demo"
env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/other" "$curio" >"$work/other.txt" 2>&1 &
other=$!
status=0
app_started "$work/other.txt" "$other" || { echo "the game on the other folder did not start"; status=1; }
env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/home" "$curio" >"$work/out.txt" 2>&1 &
pid=$!
app_started "$work/out.txt" "$pid" || { echo "did not start beside a game on another folder"; status=1; }
app_run "the second start" env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/home" "$curio" >"$work/second.txt" 2>&1
second=$?
if [ "$second" -eq 0 ]; then echo "a second start on the same folder exited 0"; status=1; fi
grep -qF "Another instance is running" "$work/second.txt" || { echo "the second start did not say why"; status=1; }
kill -TERM "$pid" "$other"
app_wait "$pid" "the game after SIGTERM"
rc=$?
app_wait "$other" "the game on the other folder after SIGTERM"
[ $? -ne 124 ] || status=1
if [ "$rc" -ne 0 ]; then echo "exit code $rc, not 0"; status=1; fi
for line in "Engine is initialized." "Saving..." "Saved on Exit"; do
  grep -qF "$line" "$work/out.txt" || { echo "not logged: $line"; status=1; }
done
saving=$(grep -nF "Saving..." "$work/out.txt" | head -1 | cut -d: -f1)
saved=$(grep -nF "Saved on Exit" "$work/out.txt" | head -1 | cut -d: -f1)
if [ -n "$saving" ] && [ -n "$saved" ] && [ "$saving" -ge "$saved" ]; then echo "Saved on Exit before Saving..."; status=1; fi
[ -f "$work/home/Brindle/VeilmarchCE/VeilmarchCE.xml" ] || { echo "no settings file"; status=1; }
[ "$status" -eq 0 ] || cat "$work/out.txt" "$work/second.txt"
exit "$status"
