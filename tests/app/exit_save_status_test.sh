#!/usr/bin/env bash
# Starts curio headless on a copy of the demo where its exit save cannot write (a per-user folder
# that cannot be made; a folder whose "temp_file" is a folder, so no file can be replaced), ends it
# with SIGTERM once it runs, and checks that it says why and exits with status 2, never claiming
# "Saved on Exit".
set -uo pipefail
curio="$1"
demo="$2"
. "$(dirname "${BASH_SOURCE[0]}")/app_test.sh"
app_copy_demo "$demo"
cd "$work/demo"
status=0
# Each case: its name, what the log must say.
while IFS='|' read -r name said; do
  home="$work/$name"
  if [ "$name" = "no_folder" ]; then
    touch "$home"
  else
    mkdir -p "$home/Brindle/VeilmarchCE/temp_file"
  fi
  # A log of its own per case: the last case's start line must not read as this one's.
  out="$work/$name.txt"
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$home" "$curio" >"$out" 2>&1 &
  pid=$!
  failed=0
  app_started "$out" "$pid" || { echo "$name: did not start"; failed=1; }
  kill -TERM "$pid"
  app_wait "$pid" "$name: the game after SIGTERM"
  rc=$?
  if [ "$rc" -ne 2 ]; then echo "$name: exit code $rc, not 2"; failed=1; fi
  grep -qF "$said" "$out" || { echo "$name: not logged: $said"; failed=1; }
  if grep -qF "Saved on Exit" "$out"; then echo "$name: claimed Saved on Exit"; failed=1; fi
  [ "$failed" -eq 0 ] || { cat "$out"; status=1; }
done <<'CASES'
no_folder|Nothing was saved at exit: the per-user folder
full|The exit save failed; these files keep their previous content:
CASES
exit "$status"
