#!/usr/bin/env bash
# Starts curio headless on a copy of the demo with developer options that cannot do their job, each
# on a fresh per-user folder: it must say why in its log and exit non-zero at once, writing no
# profile or settings file (the log is the only file in the per-user folder). A game that goes on
# instead is killed at the hang bound.
set -uo pipefail
curio="$1"
demo="$2"
. "$(dirname "${BASH_SOURCE[0]}")/app_test.sh"
app_copy_demo "$demo"
cd "$work/demo"
status=0
# Each case: the option, its name, what the log must say.
while IFS='|' read -r option name said; do
  home="$work/home$option$name"
  mkdir -p "$home"
  app_run "the game" env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$home" "$curio" "$option" "$name" \
    >"$work/out.txt" 2>&1
  rc=$?
  failed=0
  if [ "$rc" -eq 124 ]; then echo "$option $name: the game did not end within $app_hang_bound s: killed"; failed=1; fi
  if [ "$rc" -eq 0 ]; then echo "$option $name: exit code $rc"; failed=1; fi
  log="$(find "$home" -type f -name '*.txt' | head -1)"
  [ -n "$log" ] || { echo "$option $name: no log file"; log="$work/out.txt"; failed=1; }
  grep -qF "$said" "$log" || { echo "$option $name: not logged: $said"; failed=1; }
  others=$(find "$home" -type f ! -name '*.txt' | wc -l)
  if [ "$others" -ne 0 ]; then echo "$option $name: files written:"; find "$home" -type f ! -name '*.txt'; failed=1; fi
  [ "$failed" -eq 0 ] || { cat "$work/out.txt"; status=1; }
done <<'CASES'
-movie|no_such_movie|"-movie": there is no scene "no_such_movie" to show
-minigame|no_such_minigame|"-minigame": there is no minigame "no_such_minigame"
-location|no_such_location|"-location": there is no location "no_such_location"
-location||"-location": there is no location ""
-form||"-form": no form named
CASES
exit "$status"
