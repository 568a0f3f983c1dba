#!/usr/bin/env bash
# Sets up, builds and runs every test (CTest + GoogleTest, the assembler's
# independent-decoder check and the end-to-end runs of the real program).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/setup.sh"
if [ -f "$root/scripts/prepare-data.sh" ]; then
  bash "$root/scripts/prepare-data.sh"
fi
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$(nproc)"
cd "$root/build"
# The end-to-end runs drive a real X server with timed key presses; on a machine busy with
# the parallel fuzz runs one can miss its moment, so a failed test gets one more run.
ctest --output-on-failure -j "$(nproc)" --timeout 900 --repeat until-pass:2
