# Sourced by the game binary's test scripts beside it.

# The bound of every wait below, however long the machine takes: far above any machine, a bound
# for a hang alone.
app_hang_bound=300

# app_copy_demo DEMO: a new temporary folder in $work, removed on exit, holding a copy of DEMO in
# $work/demo.
app_copy_demo() {
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cp -r "$1" "$work/demo"
}

# app_until WHAT PID COMMAND...: runs COMMAND until it succeeds (0); 1 once the process PID (none
# when empty) has ended without it, or, saying "WHAT did not come within N s", after the hang bound.
app_until() {
  local what="$1" pid="$2" end=$((SECONDS + app_hang_bound))
  shift 2
  until "$@"; do
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      "$@"
      return
    fi
    if [ "$SECONDS" -ge "$end" ]; then
      echo "$what did not come within $app_hang_bound s"
      return 1
    fi
    sleep 0.1
  done
}

# app_started LOG PID [LINE]: waits until the game PID writing LOG has logged LINE (default its
# start's "Engine is initialized."), however long the machine takes; 1 once the game has ended
# without it, or after the hang bound.
app_started() {
  local line="${3:-Engine is initialized.}"
  app_until "the line \"$line\" in $1" "$2" grep -qF "$line" "$1" 2>/dev/null
}

# app_wait PID WHAT: waits for the process PID (a child of the script) to end and answers its
# status; after the hang bound it is killed, "WHAT did not end within N s: killed" said, and the
# status is 124.
app_wait() {
  local end=$((SECONDS + app_hang_bound))
  while kill -0 "$1" 2>/dev/null; do
    if [ "$SECONDS" -ge "$end" ]; then
      kill -KILL "$1" 2>/dev/null
      wait "$1" 2>/dev/null
      echo "$2 did not end within $app_hang_bound s: killed"
      return 124
    fi
    sleep 0.1
  done
  wait "$1"
}

# app_run WHAT COMMAND...: runs COMMAND to its end and answers its status, as app_wait bounds it.
app_run() {
  local what="$1"
  shift
  "$@" &
  app_wait $! "$what"
}
