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
ctest --output-on-failure -j "$(nproc)" --timeout 900
