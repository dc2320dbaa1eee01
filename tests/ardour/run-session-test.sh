#!/usr/bin/env bash
# Ombrevallis in Ardour 7 without its window: a session with the plug-in on a track (Lookahead on),
# exported offline, saved, reloaded and exported again. Ardour must be told and compensate the
# latency (the export lines up with the track's audio), the reload must bring back the settings,
# and the two exports must be the same sample for sample.
#
# run-session-test.sh <source dir> <built bundle> <export checker> <crash trace library>
#                     <process watch library> <evidence folder>
#
# Every Ardour run records where it crashed (the preloaded crash trace) or stalled (every thread's
# stack, taken with gdb before the run is killed). A crash or stall with our module on a stack fails
# the test at once; one in Ardour's own code is repeated. Each run keeps its logs and stacks in a
# folder of its own under the evidence folder. Each export is looked at for bad samples, and the
# process watch says whether one came out of the plug-in's process call.
#
# Environment: OMBREVALLIS_ARDOUR_STEP_SECONDS (limit of one Ardour run), OMBREVALLIS_ARDOUR_DUMP_SECONDS
# (limit of the stack dump of a stalled one), OMBREVALLIS_ARDOUR_ATTEMPTS (attempts at a step that
# Ardour alone fails); for the test of this test only, OMBREVALLIS_ARDOUR_INJECT (a library preloaded
# into the step OMBREVALLIS_ARDOUR_INJECT_STEP as well).
set -euo pipefail
here=$1/tests/ardour
bundle=$2
checker=$3
crash_trace=$4
process_watch=$5
evidence_root=$6
step_seconds=${OMBREVALLIS_ARDOUR_STEP_SECONDS:-150}
dump_seconds=${OMBREVALLIS_ARDOUR_DUMP_SECONDS:-90}
attempts=${OMBREVALLIS_ARDOUR_ATTEMPTS:-5}

for tool in ardour7-lua ardour7-export gdb; do
  command -v "$tool" > /dev/null || { echo "FAIL: $tool is missing (scripts/setup-system.sh installs it)"; exit 1; }
done
scanner=/usr/lib/ardour7/ardour-vst3-scanner
[ -x "$scanner" ] || { echo "FAIL: Ardour's VST3 scanner $scanner is missing"; exit 1; }

# This run's folder: Ardour's configuration, its plug-in cache, the plug-in's data, the session, the
# exports and every attempt's log and stack. A passed run keeps its logs only; the newest 20 runs stay.
mkdir -p "$evidence_root"
work=$(mktemp -d "$evidence_root/$(date -u +%Y%m%dT%H%M%SZ).XXXXXX")
passed=0
finish() {
  if [ "$passed" -eq 1 ]; then rm -rf "$work/home" "$work/session" "$work/out"; fi
  echo "Logs of this run: $work"
  find "$evidence_root" -mindepth 1 -maxdepth 1 -type d -printf '%T@ %p\n' | sort -rn | tail -n +21 |
    cut -d' ' -f2- | xargs -r rm -rf
}
trap finish EXIT
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export FERNHOLLOW_UPDATES_URL=http://127.0.0.1:9/updates.json
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$work/out"
cp "$here/TestSignal.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"

# Whether a recorded fault is ours: for a crash, a frame of the crashed thread in Ombrevallis.so; for a
# stall, one of Ardour's threads inside Ombrevallis.so (thread-stacks.py says which).
ours() {
  if [ "$1" = stalled ]; then grep -q '^verdict: our module' "$2"; else grep -qE " in [^ ]*/Ombrevallis\.so( |$)" "$2"; fi
}

show() {  # the end of a log without Ardour's routine warnings
  grep -v '^\[WARNING\]\|Ignored format' "$1" | tail -n 20 || true
}

# ardour <step> <check> <command...>: runs an Ardour tool until it ends or stalls past the step's
# limit, with the crash trace preloaded. <check> (a shell function, given the log) judges a run that
# ended well. An Ardour-only crash or stall is repeated up to the attempts; anything else fails now.
ardour() {
  local step=$1 check=$2; shift 2
  local attempt base code pid preload
  for attempt in $(seq 1 "$attempts"); do
    base=$work/$step-$attempt
    preload=$crash_trace:$process_watch
    if [ -n "${OMBREVALLIS_ARDOUR_INJECT:-}" ] && [ "$step" = "${OMBREVALLIS_ARDOUR_INJECT_STEP:-}" ]; then
      preload="$preload:$OMBREVALLIS_ARDOUR_INJECT"
    fi
    # A process group of its own, so that a stalled run goes with every process it started.
    OMBREVALLIS_CRASH_TRACE=$base.stack OMBREVALLIS_PROCESS_WATCH=$base.watch LD_PRELOAD=$preload \
      setsid "$@" > "$base.log" 2>&1 < /dev/null &
    pid=$!
    local deadline=$((SECONDS + step_seconds)) stalled=0
    while kill -0 "$pid" 2> /dev/null; do
      if [ "$SECONDS" -ge "$deadline" ]; then stalled=1; break; fi
      sleep 0.2
    done
    if [ "$stalled" -eq 1 ]; then
      timeout -s KILL "$dump_seconds" gdb -p "$pid" -batch -nx -x "$here/thread-stacks.py" > "$base.stack" 2>&1 || true
      kill -KILL -- "-$pid" 2> /dev/null || true
    fi
    code=0
    wait "$pid" || code=$?
    if [ "$stalled" -eq 0 ] && [ "$code" -eq 0 ]; then
      "$check" "$base.log" && return 0
      show "$base.log"; echo "FAIL: $step ended without doing its work (log $base.log)"; exit 1
    fi
    if [ "$stalled" -eq 0 ] && [ "$code" -lt 128 ]; then
      show "$base.log"; echo "FAIL: $step: $* (exit $code, log $base.log)"; exit 1
    fi
    local kind=crashed detail="exit $code"
    [ "$stalled" -eq 1 ] && kind=stalled detail="past ${step_seconds} s"
    if [ ! -s "$base.stack" ]; then
      show "$base.log"; echo "FAIL: $step $kind ($detail), attempt $attempt, and left no stack to tell whose fault it is"
      exit 1
    fi
    if ours "$kind" "$base.stack"; then
      show "$base.log"; cat "$base.stack"
      echo "FAIL: $step $kind in our module, attempt $attempt ($detail): the stack above, saved in $base.stack"
      exit 1
    fi
    echo "Ardour $kind ($detail) in its own code, attempt $attempt of $attempts: $step (stack in $base.stack)"
    grep -m 12 '^#\|^signal\|^thread' "$base.stack" | sed 's/^/  /' || true
  done
  show "$base.log"; echo "FAIL: $step failed in Ardour's own code in all $attempts attempts (logs in $work)"; exit 1
}

anything() { true; }
found_plugin() { grep -q 'Found Plugin: Ombrevallis' "$1"; }

# Ardour trusts a cached scan only when it is newer than the module: the copy is dated back, then
# scanned here, so the sessions find the plug-in without a scan of their own.
cp -r "$bundle" "$HOME/.vst3/"
find "$HOME/.vst3" -exec touch -h -d '-10 minutes' {} +
ardour scan found_plugin env LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" "$HOME/.vst3/$(basename "$bundle")"

session=$work/session
name=ovtest
# A failed attempt may leave a half-made session behind.
ardour create anything bash -c 'rm -rf "$1"; exec ardour7-lua "$2" create "$1" "$3"' _ "$session" "$here/Session.lua" "$name"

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

# Each export is looked at as soon as it is written: a sample that is not finite or above +6 dBFS
# fails the test there, saying whether such a sample came out of the plug-in's process call.
samples() {
  local step=$1 file=$2 watch
  watch=$(ls "$work/$step"-*.watch 2> /dev/null | tail -n 1)
  if "$checker" --samples "$file"; then return 0; fi
  if [ -n "$watch" ] && grep -q '^bad sample' "$watch"; then
    echo "FAIL: $step: our process call gave it: $(grep -m 1 '^bad sample' "$watch")"
  else
    echo "FAIL: $step: no sample out of our process call was bad: Ardour made it ($(tail -n 1 "${watch:-/dev/null}" 2> /dev/null))"
  fi
  exit 1
}
ardour export1 anything ardour7-export -b float -o "$work/out/first.wav" "$session" "$name"
samples export1 "$work/out/first.wav"
ardour reload anything ardour7-lua "$here/Session.lua" reload "$session" "$name"
ardour export2 anything ardour7-export -b float -o "$work/out/second.wav" "$session" "$name"
samples export2 "$work/out/second.wav"

# The bounce wrote the track's audio as one file per side.
left=$(find "$session/interchange" -name '*%L.wav' | head -n 1)
right=$(find "$session/interchange" -name '*%R.wav' | head -n 1)
if [ -z "$left" ] || [ -z "$right" ]; then
  find "$session/interchange"; echo "FAIL: the session holds no bounced left and right files"; exit 1
fi
"$checker" "$left" "$right" "$work/out/first.wav" "$work/out/second.wav"
passed=1
