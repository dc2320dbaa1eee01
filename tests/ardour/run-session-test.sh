#!/usr/bin/env bash
# Ombrevallis in Ardour 7 without its window: a session with the plug-in on a track (Lookahead on),
# exported offline, saved, reloaded and exported again. Ardour must be told and compensate the
# latency (the export lines up with the track's audio), the reload must bring back the settings,
# and the two exports must be the same sample for sample.
#
# run-session-test.sh <source dir> <built bundle> <export checker>
set -euo pipefail
here=$1/tests/ardour
bundle=$2
checker=$3

for tool in ardour7-lua ardour7-export; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/setup-system.sh installs Ardour)"; exit 1; }
done
scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$scanner" ] || { echo "FAIL: Ardour's VST3 scanner $scanner is missing"; exit 1; }

# Folders of this run only: Ardour's configuration, its plug-in cache, the plug-in's data.
work=$(mktemp -d "${TMPDIR:-/tmp}/ombrevallis-ardour.XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export FERNHOLLOW_UPDATES_URL=http://127.0.0.1:9/updates.json
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$work/out"
cp "$here/TestSignal.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"

# Ardour trusts a cached scan only when it is newer than the module: the copy is dated back, then
# scanned here, so the sessions find the plug-in without a scan of their own.
cp -r "$bundle" "$HOME/.vst3/"
find "$HOME/.vst3" -exec touch -h -d '-10 minutes' {} +
if ! LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" "$HOME/.vst3/$(basename "$bundle")" > "$work/scan.log" 2>&1 ||
   ! grep -q 'Found Plugin: Ombrevallis' "$work/scan.log"; then
  cat "$work/scan.log"; echo "FAIL: Ardour's VST3 scanner did not take the bundle"; exit 1
fi

# Ardour's own tools now and then crash or stall on the way out of an export or a session (with any
# plug-in); such a run is repeated. A failed check is not.
ardour() {
  local log=$1; shift
  local attempt code
  for attempt in 1 2 3; do
    code=0
    timeout 120 "$@" > "$log" 2>&1 || code=$?
    if [ "$code" -eq 0 ]; then return 0; fi
    if [ "$code" -ne 124 ] && [ "$code" -lt 128 ]; then
      grep -v '^\[WARNING\]\|Ignored format' "$log" | tail -n 20; echo "FAIL: $* (exit $code)"; exit 1
    fi
    echo "Ardour ended with $code (crash or stall), attempt $attempt: $*"
  done
  tail -n 20 "$log"; echo "FAIL: $* did not finish in three attempts"; exit 1
}

session=$work/session
name=ovtest
# A failed attempt may leave a half-made session behind.
ardour "$work/create.log" bash -c 'rm -rf "$1"; exec ardour7-lua "$2" create "$1" "$3"' _ "$session" "$here/Session.lua" "$name"

# The session range (what an export covers) follows the region: one second from 0.
python3 - "$session/$name.ardour" << 'PY'
import re, sys
path = sys.argv[1]
text = open(path).read()
length = re.search(r'<Region [^>]*? length="(a\d+)@', text)
if not length or '<Locations/>' not in text:
    sys.exit("FAIL: the saved session has no region or an unexpected location list")
text = text.replace('<Locations/>', '<Locations><Location id="990000001" name="session" start="a0" end="%s" '
                    'flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>' % length.group(1))
open(path, 'w').write(text)
PY

ardour "$work/export1.log" ardour7-export -b float -o "$work/out/first.wav" "$session" "$name"
ardour "$work/reload.log" ardour7-lua "$here/Session.lua" reload "$session" "$name"
ardour "$work/export2.log" ardour7-export -b float -o "$work/out/second.wav" "$session" "$name"

# The bounce wrote the track's audio as one file per side.
left=$(find "$session/interchange" -name '*%L.wav' | head -n 1)
right=$(find "$session/interchange" -name '*%R.wav' | head -n 1)
if [ -z "$left" ] || [ -z "$right" ]; then
  find "$session/interchange"; echo "FAIL: the session holds no bounced left and right files"; exit 1
fi
"$checker" "$left" "$right" "$work/out/first.wav" "$work/out/second.wav"
