# Sourced by the end-to-end scripts: start_virtual_display WORK SCREEN starts Xvfb at SCREEN
# (e.g. 640x480) and exports DISPLAY; the server's pid is in xvfb_pid, its log in WORK/xvfb.log.
# Returns 1 when no server took a connection after three tries.
#
# Xvfb picks a free display number itself and writes it to the descriptor. Several tests start
# servers at once, and a number another server is just giving up can be handed out again: a
# server that then takes no connection is replaced.
xvfb_pid=""

try_virtual_display() {
  : > "$1/display"
  Xvfb -displayfd 3 -screen 0 "${2}x24" -nolisten tcp 3>"$1/display" >"$1/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do grep -q '^[0-9][0-9]*$' "$1/display" 2>/dev/null && break; sleep 0.1; done
  grep -q '^[0-9][0-9]*$' "$1/display" || return 1
  export DISPLAY=":$(head -n1 "$1/display")"
  xdotool getdisplaygeometry >/dev/null 2>&1
}

start_virtual_display() {
  for attempt in 1 2 3; do
    try_virtual_display "$1" "$2" && return 0
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
    [ "$attempt" -lt 3 ] && sleep 0.5
  done
  return 1
}
