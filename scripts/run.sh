#!/usr/bin/env bash
# Sets up, builds, prepares the level data and starts the walk-through in the
# run directory build/run/. Without a display it runs the program under Xvfb
# for a few seconds instead and saves a screenshot.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
if [ -f "$root/scripts/prepare-data.sh" ]; then
  bash "$root/scripts/prepare-data.sh" "$@"
fi
# HALVENOR_BUILD_DIR picks another build directory (default build/).
build="${HALVENOR_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"
cd "$build/run"

has_display() {
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then return 0; fi
  [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1
}

if has_display; then
  exec ./halvenor
fi

echo "run: no display available; running the walk-through under Xvfb for a few seconds instead"
screenshot="$build/walk-through.png"
work="$(mktemp -d)"
xvfb_pid=""
program_pid=""
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "run: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

timeout -s KILL -k 5 300 ./halvenor &
program_pid=$!

# The level loads first; the walk-through is on screen once most of the picture is lit.
for _ in $(seq 120); do
  kill -0 "$program_pid" 2>/dev/null || break
  import -window root "$work/probe.png"
  lit="$(convert "$work/probe.png" -colorspace Gray -threshold 3% -format "%[fx:mean]" info:)"
  if awk -v f="$lit" 'BEGIN { exit !(f > 0.2) }'; then break; fi
  sleep 0.5
done
if ! kill -0 "$program_pid" 2>/dev/null; then
  echo "run: the program ended early; see $build/run/DebugLog.txt:" >&2
  cat DebugLog.txt >&2
  exit 1
fi
sleep 3
import -window root "$screenshot"
xdotool key Escape
for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
set +e
wait "$program_pid"
rc=$?
set -e
program_pid=""
echo "run: the walk-through ended with exit code $rc; screenshot: $screenshot"
