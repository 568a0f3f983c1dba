#!/usr/bin/env bash
# End-to-end runs of the real program under Xvfb, driven with xdotool.
#   walk-through.sh RUN_DIR SCENARIO WORK_DIR
# SCENARIO: render | missing-map | missing-microcode | damaged-map | damaged-microcode | damaged-font
#           | help | bad-option | no-display | x-server-gone | screenshot | resized-window | wide-fullscreen
set -euo pipefail

run_dir="$(cd "$1" && pwd)"
scenario="$2"
work="$3"

fail() { echo "FAIL ($scenario): $*" >&2; exit 1; }
note() { echo "e2e ($scenario): $*"; }
log_lines_after_header() { tail -n +4 "$1" | sed '/^$/d'; }

for tool in Xvfb xdotool import convert compare; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/setup.sh installs it)"
done
[ -x "$run_dir/halvenor" ] || fail "no program at $run_dir/halvenor"

rm -rf "$work"
mkdir -p "$work/run"
run="$work/run"
ln -s "$run_dir/halvenor" "$run/halvenor"
if [ "$scenario" = damaged-font ]; then
  # A Targa header announcing 256 x 256 pixels of 32 bits, followed by a few bytes only.
  printf '\0\0\2\0\0\0\0\0\0\0\0\0\0\1\0\1\40\10abc' > "$run/Courier New.tga"
else
  ln -s "$run_dir/Courier New.tga" "$run/Courier New.tga"
fi

# The command line is answered before any window exists.
case "$scenario" in
  help|bad-option)
    set +e
    if [ "$scenario" = help ]; then
      (cd "$run" && ./halvenor --help) >"$work/stdout" 2>"$work/stderr"
    else
      (cd "$run" && ./halvenor --map q3dm7 --scale 0) >"$work/stdout" 2>"$work/stderr"
    fi
    rc=$?
    set -e
    if [ "$scenario" = help ]; then
      [ "$rc" -eq 0 ] || fail "--help ended with exit code $rc"
      usage_stream="$work/stdout"; quiet_stream="$work/stderr"
    else
      [ "$rc" -eq 2 ] || fail "a bad --scale ended with exit code $rc, expected 2"
      grep -q -- '--scale needs a whole number' "$work/stderr" || fail "stderr does not say what was wrong"
      usage_stream="$work/stderr"; quiet_stream="$work/stdout"
    fi
    grep -q '^usage: halvenor ' "$usage_stream" || fail "no usage line"
    grep -q 'Escape' "$usage_stream" || fail "the usage does not list the keys"
    [ ! -s "$quiet_stream" ] || fail "unexpected output on the other stream"
    [ ! -e "$run/DebugLog.txt" ] || [ "$(log_lines_after_header "$run/DebugLog.txt")" = "" ] ||
      fail "DebugLog.txt holds more than its header"
    note "exit code $rc, usage on the expected stream"
    exit 0
    ;;
esac

data="$run_dir/Quake 3"
case "$scenario" in
  render|no-display|x-server-gone|screenshot|resized-window|wide-fullscreen)
    [ -d "$data/maps" ] || fail "no level data at $data (scripts/prepare-data.sh prepares it)"
    ln -s "$run_dir/Microcode.dat" "$run/Microcode.dat"
    ln -s "$data" "$run/Quake 3"
    ;;
  missing-map)
    ln -s "$run_dir/Microcode.dat" "$run/Microcode.dat"
    mkdir -p "$run/Quake 3/maps"
    ;;
  missing-microcode)
    [ -d "$data/maps" ] || fail "no level data at $data"
    ln -s "$data" "$run/Quake 3"
    ;;
  damaged-map)
    [ -f "$data/maps/q3dm7.bsp" ] || fail "no level data at $data"
    ln -s "$run_dir/Microcode.dat" "$run/Microcode.dat"
    mkdir -p "$run/Quake 3/maps"
    # The real header, its lumps cut off: every lump now points past the end of the file.
    head -c 20000 "$data/maps/q3dm7.bsp" > "$run/Quake 3/maps/q3dm7.bsp"
    ;;
  damaged-microcode)
    [ -d "$data/maps" ] || fail "no level data at $data"
    ln -s "$data" "$run/Quake 3"
    head -c 3000 /dev/urandom > "$run/Microcode.dat"
    ;;
  damaged-font)
    [ -d "$data/maps" ] || fail "no level data at $data"
    ln -s "$run_dir/Microcode.dat" "$run/Microcode.dat"
    ln -s "$data" "$run/Quake 3"
    ;;
  *) fail "unknown scenario" ;;
esac

# Without a display the program must say so and fail rather than draw where nobody sees it.
if [ "$scenario" = no-display ]; then
  set +e
  (cd "$run" && exec env -u DISPLAY -u WAYLAND_DISPLAY timeout -s KILL 60 ./halvenor) >"$work/stdout" 2>"$work/stderr"
  rc=$?
  set -e
  [ "$rc" -ne 0 ] || fail "the program ended with exit code 0 without a display"
  [ "$rc" -ne 137 ] || fail "the program ran on without a display until it was killed"
  grep -q '^halvenor: No display to open' "$work/stderr" || { cat "$work/stderr" >&2; fail "stderr does not say there is no display"; }
  grep -qx 'No display to open: DISPLAY is not set' "$run/DebugLog.txt" ||
    { cat "$run/DebugLog.txt" >&2; fail "DebugLog.txt does not say there is no display"; }
  note "exit code $rc, the missing display named on stderr and in DebugLog.txt"
  exit 0
fi

# Screen size and command line per scenario.
screen=640x480
arguments=()
case "$scenario" in
  resized-window) screen=1280x800; arguments=(--window) ;;
  wide-fullscreen) screen=1280x800 ;;
  screenshot) : > "$run/screenshot-0000.png" ;;  # taken: the next free number is 0001
esac

source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
program_pid=""
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

start_virtual_display "$work" "$screen" || fail "Xvfb did not start"

# The time limit also ends a program orphaned by a killed test run.
(cd "$run" && exec timeout -s KILL -k 5 240 ./halvenor "${arguments[@]}") &
program_pid=$!

# Waits up to $1 seconds for the program to end by itself; sets rc.
wait_for_end() {
  local limit=$(( $1 * 10 ))
  for _ in $(seq "$limit"); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$program_pid" 2>/dev/null; then fail "the program still runs after $1 s"; fi
  set +e
  wait "$program_pid"
  rc=$?
  set -e
  program_pid=""
}

shot() { import -window root "$1"; }
# Fraction of a region (default: the picture below the frame-rate text) that is not black.
lit_fraction() {
  convert "$1" -crop "${2:-640x440+0+40}" +repage -colorspace Gray -threshold 3% -format "%[fx:mean]" info:
}
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }
# Near-white pixels where the frame rate is printed.
text_pixels() { convert "$1" -crop 60x16+0+0 +repage -colorspace Gray -threshold 85% -format "%[fx:round(mean*w*h)]" info:; }
# Pixels that differ between two screenshots below the text.
changed_pixels() {
  convert "$1" -crop 640x440+0+40 +repage "$work/compare-a.png"
  convert "$2" -crop 640x440+0+40 +repage "$work/compare-b.png"
  compare -metric AE -fuzz 2% "$work/compare-a.png" "$work/compare-b.png" null: 2>&1 | cut -d' ' -f1 || true
}

case "$scenario" in render|x-server-gone|screenshot|resized-window|wide-fullscreen) walks=1 ;; *) walks="" ;; esac
if [ -z "$walks" ]; then
  wait_for_end 120
  [ "$rc" -eq 0 ] || fail "exit code $rc, expected 0"
  case "$scenario" in
    missing-map) expected="Could not find BSP file" ;;
    missing-microcode|damaged-microcode) expected="Rendering pipeline error" ;;
    damaged-font) expected="Fatal error" ;;
    damaged-map) expected="Corrupt BSP file" ;;
  esac
  grep -qx "$expected" "$run/DebugLog.txt" || { cat "$run/DebugLog.txt" >&2; fail "no line \"$expected\" in DebugLog.txt"; }
  if [ "$scenario" = missing-microcode ]; then
    grep -q "Microcode.dat" "$run/ShaderLog.txt" || fail "ShaderLog.txt does not name the missing source"
  fi
  note "ended with exit code 0 and \"$expected\" in DebugLog.txt"
  exit 0
fi

# Loading takes a while; the first rendered frame lights the screen.
loaded=""
for _ in $(seq 120); do
  kill -0 "$program_pid" 2>/dev/null || { cat "$run/DebugLog.txt" >&2; fail "the program ended while loading"; }
  shot "$work/probe.png"
  if awk -v f="$(lit_fraction "$work/probe.png")" 'BEGIN { exit !(f > 0.2) }'; then loaded=1; break; fi
  sleep 0.5
done
[ -n "$loaded" ] || fail "the screen stayed black"
sleep 1

case "$scenario" in
  x-server-gone)
    kill "$xvfb_pid"
    xvfb_pid=""
    wait_for_end 10
    [ "$rc" -ne 0 ] || fail "losing the X server ended the program with exit code 0"
    grep -q '^The connection to the X server :[0-9]* was lost$' "$run/DebugLog.txt" ||
      { cat "$run/DebugLog.txt" >&2; fail "DebugLog.txt does not say the X server was lost"; }
    note "the program ended $rc within 10 s of its X server"
    exit 0
    ;;
  screenshot)
    xdotool key F12
    picture="$run/screenshot-0001.png"
    logged="Screenshot written: $(cd "$run" && pwd -P)/screenshot-0001.png"
    # The log line follows the finished file.
    for _ in $(seq 100); do grep -qx "$logged" "$run/DebugLog.txt" && break; sleep 0.1; done
    [ -s "$picture" ] || fail "F12 wrote no screenshot-0001.png"
    [ "$(identify -format '%m %wx%h' "$picture")" = "PNG 640x480" ] || fail "the screenshot is no 640x480 PNG"
    at_least "$(lit_fraction "$picture")" 0.2 || fail "the screenshot does not show the level"
    [ ! -s "$run/screenshot-0000.png" ] || fail "the taken screenshot-0000.png was overwritten"
    grep -qx "$logged" "$run/DebugLog.txt" ||
      { cat "$run/DebugLog.txt" >&2; fail "DebugLog.txt does not give the screenshot's path"; }
    note "F12 wrote screenshot-0001.png and logged its path"
    exit 0
    ;;
  resized-window|wide-fullscreen)
    # The 4:3 frame fills the height and leaves black bars left and right.
    if [ "$scenario" = resized-window ]; then
      xdotool windowsize "$(xdotool search --name '^Halvenor$' | head -n1)" 1000 500
      sleep 1
      bars=(150x500+0+0 150x500+850+0); inside=500x300+250+150; wanted="1000 x 500"
    else
      bars=(100x800+0+0 100x800+1180+0); inside=400x300+700+450; wanted="the 1280 x 800 display"
    fi
    shot "$work/scaled.png"
    for bar in "${bars[@]}"; do
      at_least 0.01 "$(lit_fraction "$work/scaled.png" "$bar")" || fail "no black bar at $bar in $wanted"
    done
    at_least "$(lit_fraction "$work/scaled.png" "$inside")" 0.2 || fail "the frame does not fill $wanted (dark at $inside)"
    note "the frame fills $wanted with its aspect kept"
    exit 0
    ;;
esac
shot "$work/first.png"
lit="$(lit_fraction "$work/first.png")"
text="$(text_pixels "$work/first.png")"
note "first screenshot: ${lit} of the picture lit, ${text} frame-rate text pixels"
awk -v f="$lit" 'BEGIN { exit !(f > 0.2) }' || fail "the level is not rendered (lit fraction $lit)"
[ "$text" -ge 15 ] || fail "no frame-rate digits in the top-left corner ($text pixels)"

sleep 0.5
shot "$work/still.png"
still="$(changed_pixels "$work/first.png" "$work/still.png")"
xdotool keydown Up
sleep 1
xdotool keyup Up
sleep 0.5
shot "$work/moved.png"
moved="$(changed_pixels "$work/still.png" "$work/moved.png")"
note "pixels changed: $still without a key, $moved with the up arrow held"
[ "$still" -lt 2000 ] || fail "the view changes without input ($still pixels)"
[ "$moved" -gt 20000 ] || fail "holding the up arrow did not change the view ($moved pixels)"

for key in b n m b n m; do
  xdotool keydown "$key"
  sleep 0.2
  xdotool keyup "$key"
  sleep 0.3
done
kill -0 "$program_pid" 2>/dev/null || { cat "$run/DebugLog.txt" >&2; fail "the program ended while cycling modes"; }
shot "$work/modes.png"
if [ -n "$(log_lines_after_header "$run/ShaderLog.txt")" ]; then
  cat "$run/ShaderLog.txt" >&2
  fail "ShaderLog.txt holds more than its header after B, N and M"
fi

xdotool key Escape
wait_for_end 20
[ "$rc" -eq 0 ] || fail "Escape ended the program with exit code $rc"
# Texture records that the loader finds neither as images nor in the scripts log one
# "Unable to open file: " line each while loading, and shaders drawn approximately one line
# each; nothing else may follow the header.
approximated='^Shader .*: (a blendFunc pair is drawn with the nearest blend|alphaFunc on an image without alpha is left out)$'
unexpected="$(log_lines_after_header "$run/DebugLog.txt" | grep -v '^Unable to open file: .*\.jpg$' |
  grep -Ev "$approximated" || true)"
if [ -n "$unexpected" ]; then
  printf '%s\n' "$unexpected" >&2
  fail "DebugLog.txt holds more than its header"
fi
note "Escape ended it with exit code 0; screenshots in $work"
