#!/usr/bin/env bash
# End-to-end runs of a chosen map: the real program under a virtual X server.
#   map.sh RUN_DIR SCENARIO WORK_DIR
# SCENARIO: from-archives  halvenor --data DIR --map oa_dm4, DIR holding only the prepared
#                          data's .pk3 archives (no loose file): the level is drawn as
#                          halvenor-bench draws the same view, the arrows walk, Escape ends it
#           missing        halvenor --map a map that does not exist: "Could not find BSP file"
set -euo pipefail
what="map $2"
fail() { echo "FAIL ($what): $*" >&2; exit 1; }
note() { echo "e2e ($what): $*"; }

run_dir="$(cd "$1" && pwd)"
scenario="$2"
work="$3"

for tool in Xvfb xdotool import convert compare; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done
rm -rf "$work"
mkdir -p "$work/run" "$work/archives"
for file in halvenor halvenor-bench Microcode.dat "Courier New.tga"; do
  ln -s "$run_dir/$file" "$work/run/$file"
done
prepared="$(readlink -f "$run_dir/Quake 3")"
found=0
for pk3 in "$prepared"/*.pk3; do
  [ -e "$pk3" ] || continue
  ln -s "$(readlink -f "$pk3")" "$work/archives/$(basename "$pk3")"
  found=$((found + 1))
done

case "$scenario" in
  from-archives)
    [ "$found" -gt 0 ] || fail "no .pk3 archives in $prepared (scripts/prepare-data.sh links them)"
    arguments=(--data "$work/archives" --map oa_dm4)
    ;;
  missing) arguments=(--data "$work/archives" --map maps/no_such_map.bsp) ;;
  *) fail "unknown scenario" ;;
esac

# The session below runs inside the virtual display; it leaves its verdict in $work/verdict.
cat > "$work/session.sh" <<'SESSION'
set -u
cd "$1/run"; shift
scenario="$1"; shift
timeout -s KILL -k 5 200 ./halvenor "$@" &
pid=$!
lit() { convert "$1" -crop 640x440+0+40 +repage -colorspace Gray -threshold 3% -format "%[fx:mean]" info:; }
ended() { ! kill -0 "$pid" 2>/dev/null; }
if [ "$scenario" = missing ]; then
  for _ in $(seq 600); do ended && break; sleep 0.1; done
  ended || { echo "still running"; kill -9 "$pid"; exit 1; }
  wait "$pid"; echo "exit $?"; exit 0
fi
for _ in $(seq 240); do
  ended && { echo "ended while loading"; exit 1; }
  import -window root ../probe.png
  awk -v f="$(lit ../probe.png)" 'BEGIN { exit !(f > 0.2) }' && break
  sleep 0.5
done
sleep 1
import -window root ../first.png
xdotool keydown Up; sleep 1; xdotool keyup Up; sleep 0.5
import -window root ../moved.png
xdotool key Escape
for _ in $(seq 200); do ended && break; sleep 0.1; done
ended || { echo "Escape did not end it"; kill -9 "$pid"; exit 1; }
wait "$pid"; echo "exit $?"
SESSION
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
trap 'if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi' EXIT
start_virtual_display "$work" 640x480 || fail "Xvfb did not start"
set +e
bash "$work/session.sh" "$work" "$scenario" "${arguments[@]}" > "$work/verdict" 2>"$work/session.log"
set -e
verdict="$(tail -n 1 "$work/verdict")"
[ "$verdict" = "exit 0" ] || { cat "$work/run/DebugLog.txt" "$work/session.log" >&2 || true; fail "the session ended with: $verdict"; }

if [ "$scenario" = missing ]; then
  grep -qx "Could not find BSP file" "$work/run/DebugLog.txt" || { cat "$work/run/DebugLog.txt" >&2; fail "no \"Could not find BSP file\""; }
  note "exit code 0 and \"Could not find BSP file\" in DebugLog.txt"
  exit 0
fi

# The same view drawn by the benchmark from the same archives: oa_dm4 holds the fixed start
# (420, -150, 50) looking along +y. Animated surfaces and the frame-rate digits differ a little.
(cd "$work/run" && ./halvenor-bench "${arguments[@]}" --view 420,-150,50,90 --screenshot "$work/bench.png") \
  > "$work/bench.log" 2>&1 || { cat "$work/bench.log" >&2; fail "halvenor-bench could not draw the view"; }
crop() { convert "$1" -crop 640x440+0+40 +repage "$2"; }
crop "$work/first.png" "$work/first-crop.png"
crop "$work/bench.png" "$work/bench-crop.png"
crop "$work/moved.png" "$work/moved-crop.png"
differing="$(compare -metric AE -fuzz 6% "$work/first-crop.png" "$work/bench-crop.png" null: 2>&1 | cut -d' ' -f1 || true)"
moved="$(compare -metric AE -fuzz 2% "$work/first-crop.png" "$work/moved-crop.png" null: 2>&1 | cut -d' ' -f1 || true)"
note "pixels unlike the benchmark's view: $differing of 281600; changed by the up arrow: $moved"
[ "$differing" -lt 14000 ] || fail "the program's view is not the benchmark's view of oa_dm4 ($differing pixels differ)"
[ "$moved" -gt 20000 ] || fail "holding the up arrow did not change the view ($moved pixels)"
# Shaders drawn approximately log one line each.
approximated='^Shader .*: (a blendFunc pair is drawn with the nearest blend|alphaFunc on an image without alpha is left out)$'
unexpected="$(tail -n +4 "$work/run/DebugLog.txt" | sed '/^$/d' | grep -v '^Unable to open file: .*\.jpg$' |
  grep -Ev "$approximated" || true)"
[ -z "$unexpected" ] || { printf '%s\n' "$unexpected" >&2; fail "DebugLog.txt holds more than its header"; }
note "oa_dm4 drawn from $found archives, walked, ended by Escape with exit code 0"
