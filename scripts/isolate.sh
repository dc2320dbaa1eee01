# Sourced by the test scripts: a private home and data folder for this run, and an update feed
# on loopback, so that no test reads or writes the user's folders or reaches another machine.
# The folder goes when the sourcing shell exits. A script keeps the exit trap it set before sourcing
# this (run after the removal); a subshell's shows its parent's, which do not run there, so in a
# subshell only the removal is set. A shell that sets its own exit trap later calls isolate_cleanup
# from it.
isolated_home=$(mktemp -d "${TMPDIR:-/tmp}/ombrevallis-test-home.XXXXXX")
export HOME="$isolated_home"
export XDG_DATA_HOME="$isolated_home/.local/share"
export XDG_CONFIG_HOME="$isolated_home/.config"
export XDG_CACHE_HOME="$isolated_home/.cache"
export FERNHOLLOW_UPDATES_URL="http://127.0.0.1:9/updates.json"
mkdir -p "$XDG_DATA_HOME"

isolate_cleanup() { rm -rf "$isolated_home"; }
isolate_exit_trap() {
  eval "set -- $(trap -p EXIT)"
  printf '%s' "${3:-}"
}
isolate_previous_trap=""
if [ "$BASH_SUBSHELL" -eq 0 ]; then isolate_previous_trap=$(isolate_exit_trap); fi
trap "isolate_cleanup; $isolate_previous_trap" EXIT
