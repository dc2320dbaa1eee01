#!/usr/bin/env bash
# Installs what the build needs, builds the project and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-system.sh
cmake -S . -B build -G Ninja
cmake --build build
for bench in build/bench/bench_*; do
  [ -x "$bench" ] && "$bench" --benchmark_counters_tabular=true
done
