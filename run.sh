#!/usr/bin/env bash
# Builds the Release programs when out of date and runs the program's main job.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/deps.sh
vektora_need_packages "${VEKTORA_BUILD_PACKAGES[@]}"

build=build/release
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVEKTORA_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j"$(nproc)" >/dev/null

echo "Built the core library in $build."
