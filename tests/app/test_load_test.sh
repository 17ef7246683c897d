#!/usr/bin/env bash
# Starts curio with "-test_load" on a copy of the demo holding the nine timed models, and checks
# that it exits 0 at once, its log holding one timing line per model and the total, and that it
# writes no profile or settings file (the log is the only file in the per-user folder).
set -uo pipefail
curio="$1"
demo="$2"
. "$(dirname "${BASH_SOURCE[0]}")/app_test.sh"
app_copy_demo "$demo"
mkdir -p "$work/home"
for model in gamepanel location_1_1 location_2_2_1 location_2_2_2 location_2_3 location_3_2 location_4_2 location_4_1; do
  printf '<m><object name="%s"><object name="part"/></object></m>\n' "$model" >"$work/demo/data/scenes/$model.rscene"
done
cd "$work/demo"
app_run "the game" env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$work/home" "$curio" -test_load >"$work/out.txt" 2>&1
rc=$?
status=0
if [ "$rc" -eq 124 ]; then echo "the game did not end within $app_hang_bound s: killed"; fi
if [ "$rc" -ne 0 ]; then echo "exit code $rc, not 0"; status=1; fi
log="$(find "$work/home" -type f -name '*.txt' | head -1)"
[ -n "$log" ] || { echo "no log file"; log="$work/out.txt"; status=1; }
models=$(grep -cE ' total: [0-9.]+ load: [0-9.]+ delete: [0-9.]+$' "$log")
totals=$(grep -cE 'total time [0-9.]+$' "$log")
if [ "$models" -ne 9 ]; then echo "$models model lines, not 9"; status=1; fi
if [ "$totals" -ne 1 ]; then echo "$totals total lines, not 1"; status=1; fi
for model in mainmenu gamepanel location_1_1 location_2_2_1 location_2_2_2 location_2_3 location_3_2 location_4_2 location_4_1; do
  grep -qE "(^|[^_0-9a-z])$model total: " "$log" || { echo "no line for $model"; status=1; }
done
others=$(find "$work/home" -type f ! -name '*.txt' | wc -l)
if [ "$others" -ne 0 ]; then echo "files written:"; find "$work/home" -type f ! -name '*.txt'; status=1; fi
[ "$status" -eq 0 ] || cat "$work/out.txt"
exit "$status"
