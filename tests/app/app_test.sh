# Sourced by the game binary's test scripts beside it.

# app_copy_demo DEMO: a new temporary folder in $work, removed on exit, holding a copy of DEMO in
# $work/demo.
app_copy_demo() {
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cp -r "$1" "$work/demo"
}

# app_started LOG PID [LINE]: waits until the game PID writing LOG has logged LINE (default its
# start's "Engine is initialized."), however long the machine takes; 1 once the game has ended
# without it.
app_started() {
  local line="${3:-Engine is initialized.}"
  until grep -qF "$line" "$1" 2>/dev/null; do
    if ! kill -0 "$2" 2>/dev/null; then
      grep -qF "$line" "$1" 2>/dev/null
      return
    fi
    sleep 0.1
  done
}
