# Sourced by the test scripts: a private home and data folder for this run, and an update feed
# on loopback, so that no test reads or writes the user's folders or reaches another machine.
isolated_home=$(mktemp -d "${TMPDIR:-/tmp}/ombrevallis-test-home.XXXXXX")
export HOME="$isolated_home"
export XDG_DATA_HOME="$isolated_home/.local/share"
export XDG_CONFIG_HOME="$isolated_home/.config"
export XDG_CACHE_HOME="$isolated_home/.cache"
export FERNHOLLOW_UPDATES_URL="http://127.0.0.1:9/updates.json"
mkdir -p "$XDG_DATA_HOME"
