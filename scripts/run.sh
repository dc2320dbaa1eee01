#!/usr/bin/env bash
# Installs what the build needs, builds the project, installs the bundle, renders a test signal
# through it with our own host (printing latency and gain reduction), draws the editor into a PNG
# and runs the benchmarks.
# Usage: scripts/run.sh [folder]   installs Ombrevallis.vst3 into folder (default ~/.vst3)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-system.sh
source scripts/build.sh

dest=${1:-$HOME/.vst3}
mkdir -p "$dest"
rm -rf "$dest/Ombrevallis.vst3"
cp -r "$build/Ombrevallis.vst3" "$dest/"
echo "Installed $dest/Ombrevallis.vst3"

# Three seconds of a stereo test signal peaking at +3 dBFS, through the installed bundle with
# the limiter's lookahead on.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/tools/vst3host" tone "$work/test-signal.wav" --rate 48000 --seconds 3 --channels 2 --peak-db 3
"$build/tools/vst3host" render "$dest/Ombrevallis.vst3" "$work/test-signal.wav" "$build/rendered.wav" --set 43=1
echo "Rendered $build/rendered.wav"

# The editor, drawn offscreen through the same view a host opens.
"$build/tools/snapshot/ombrevallis-snapshot" --bundle "$dest/Ombrevallis.vst3" --scale 1 --out "$build/editor.png"
echo "Editor snapshot $build/editor.png"

for bench in "$build"/bench/bench_*; do
  if [ -x "$bench" ]; then "$bench" --benchmark_counters_tabular=true; fi
done
