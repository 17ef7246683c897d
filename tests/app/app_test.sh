# Sourced by the game binary's test scripts beside it.

# app_copy_demo DEMO: a new temporary folder in $work, removed on exit, holding a copy of DEMO in
# $work/demo.
app_copy_demo() {
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  cp -r "$1" "$work/demo"
}

# app_started LOG [TENTHS]: waits until the game writing LOG has started (its "Engine is
# initialized." line), TENTHS tenths of a second at most (default 200); 1 if it never does.
app_started() {
  local tries="${2:-200}"
  for _ in $(seq 1 "$tries"); do
    grep -q "Engine is initialized." "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
