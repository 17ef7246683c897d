#!/usr/bin/env bash
# Starts curio on an X server of its own (Xvfb) and, once the start-up is through (the window
# bears the game's title), kills the server under it: Xlib then ends the process from inside a
# frame. The game must end with status 1, its log naming the end outside the shut-down, and no
# sanitizer may report anything. Skipped (77) without Xvfb or xwininfo.
set -uo pipefail
curio="$1"
demo="$2"
command -v Xvfb >/dev/null && command -v xwininfo >/dev/null || { echo "no Xvfb or xwininfo"; exit 77; }
. "$(dirname "${BASH_SOURCE[0]}")/app_test.sh"
app_copy_demo "$demo"
server=""
pid=""
number=""
# A server killed outright leaves its lock and socket behind, for the next server to reclaim while
# others may be starting: they go with it.
drop_server() {
  kill -KILL "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  [ -n "$number" ] && rm -f "/tmp/.X$number-lock" "/tmp/.X11-unix/X$number"
  server=""
}
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; [ -n "$server" ] && drop_server; rm -rf "$work"' EXIT
mkdir -p "$work/home"
# The server takes a free display and writes its number once it listens.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.txt" 2>&1 &
server=$!
app_until "Xvfb's display number" "$server" test -s "$work/display" || { echo "Xvfb did not start"; cat "$work/xvfb.txt"; exit 1; }
number="$(head -1 "$work/display")"
export DISPLAY=":$number"
cd "$work/demo"
XDG_DATA_HOME="$work/home" "$curio" >"$work/out.txt" 2>&1 &
pid=$!
# The game's title comes with the game, at the end of the start-up, however long that takes.
# A game that could not open the display runs on without a window: it is ended, and its log says why.
titled() {
  xwininfo -root -tree 2>/dev/null | grep -q '"Curio"' && return
  grep -qF "the game runs without a window" "$work/out.txt" && kill -KILL "$pid" 2>/dev/null
  return 1
}
app_until "the game's title" "$pid" titled || { echo "the game ended or hung before its window had its title"; cat "$work/out.txt"; exit 1; }
drop_server
app_wait "$pid" "the game without its display"
rc=$?
pid=""
status=0
if [ "$rc" -ne 1 ]; then echo "exit status $rc, not 1"; status=1; fi
log="$(find "$work/home" -type f -name '*.txt' | head -1)"
grep -qF "The process is ending outside the game's shut-down" "${log:-$work/out.txt}" ||
  { echo "the log does not name the end outside the shut-down"; status=1; }
if grep -qE "Sanitizer|runtime error" "$work/out.txt"; then echo "a sanitizer reported"; status=1; fi
[ "$status" -eq 0 ] || cat "$work/out.txt" ${log:+"$log"}
exit "$status"
