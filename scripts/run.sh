#!/usr/bin/env bash
# Sets up, builds, prepares the level data and starts the walk-through in the
# run directory build/run/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
if [ -f "$root/scripts/prepare-data.sh" ]; then
  bash "$root/scripts/prepare-data.sh" "$@"
fi
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$(nproc)"
cd "$root/build/run"
exec ./halvenor
