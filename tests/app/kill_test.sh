#!/usr/bin/env bash
# Starts curio headless on a copy of the demo with a new player ("-location" makes "Test"), kills it
# with SIGKILL as soon as the player is on disk, before any location has opened, then starts it
# again and ends that run with SIGTERM: the player must still be listed and its file whole.
set -uo pipefail
curio="$1"
demo="$2"
. "$(dirname "${BASH_SOURCE[0]}")/app_test.sh"
app_copy_demo "$demo"
mkdir -p "$work/home"
cd "$work/demo"
folder="$work/home/Brindle/VeilmarchCE"
player="$folder/84101115116.profile" # T e s t
status=0
env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/home" "$curio" -location location_1_1 >"$work/first.txt" 2>&1 &
pid=$!
app_until "the new player on disk" "$pid" test -f "$player" -a -f "$folder/profiles.data"
kill -KILL "$pid"
wait "$pid" 2>/dev/null
[ -f "$player" ] || { echo "the new player never reached disk"; status=1; }

env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/home" "$curio" >"$work/second.txt" 2>&1 &
pid=$!
app_started "$work/second.txt" "$pid" || { echo "the second start did not log its start"; status=1; }
kill -TERM "$pid"
app_wait "$pid" "the second start after SIGTERM"
rc=$?
if [ "$rc" -ne 0 ]; then echo "the second start exited $rc"; status=1; fi
grep -qF "Saved on Exit" "$work/second.txt" || { echo "the second start did not save"; status=1; }
if grep -q "rebuilt\|is damaged" "$work/second.txt"; then echo "the second start found a damaged list"; status=1; fi
[ -f "$player" ] || { echo "the player's file is gone after the next start"; status=1; }
tr -d '\0' <"$folder/profiles.data" | grep -q "Test" || { echo "the list does not name the player"; status=1; }
[ "$status" -eq 0 ] || cat "$work/first.txt" "$work/second.txt"
exit "$status"
