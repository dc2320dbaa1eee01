#!/usr/bin/env bash
# Installs what the build needs, builds everything (Release, warnings as errors) and runs the whole test suite.
# Tests run with a throw-away home and data folder and with the update feed pointed at loopback,
# so nothing touches the user's folders or leaves this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-system.sh

source scripts/build.sh

source scripts/isolate.sh
xvfb-run -a -s "-screen 0 1920x1200x24" \
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 900 ${CTEST_ARGS:-}
