#!/usr/bin/env bash
# Takes docs/status-page.png: the status page in headless Chromium, while a headless Brimvale
# watches the simulator running the demo's scenario. Everything on loopback, in a temporary
# folder of its own.
#
#   scripts/status-page-shot.sh [FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/status-page.png}
brimvale=build/src/brimvale
sim=build/tools/mohaa-sim/mohaa-sim
for program in "$brimvale" "$sim"; do
    [ -x "$program" ] || { echo "$program is not built" >&2; exit 1; }
done
command -v chromium >/dev/null || { echo "chromium is not installed" >&2; exit 1; }

dir=$(mktemp -d "${TMPDIR:-/tmp}/brimvale-shot.XXXXXX")
pids=()
# shellcheck disable=SC2317  # run by the trap
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

mkfifo "$dir/sim-control"
"$sim" --port 0 --password shot-rcon --scenario tools/mohaa-sim/scenarios/demo.txt --exit-on-eof \
    <"$dir/sim-control" >"$dir/sim-out.txt" 2>/dev/null &
pids+=($!)
exec 3>"$dir/sim-control"
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^ready \([0-9][0-9]*\)$/\1/p' "$dir/sim-out.txt")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "The simulator did not start" >&2; exit 1; }

web_port=$((20000 + RANDOM % 40000))
token=$(head -c 32 /dev/urandom | base64 | tr '+/' '-_' | tr -d '=')
mkdir -p "$dir/config" "$dir/work"
cat >"$dir/config/brimvale12.ini" <<INI
[Settings]
RunBefore=1
Host=127.0.0.1
Port=$port
Pwd=shot-rcon
LocalPort=0
FileLoc=$dir/work/
CheckInt=5000
StatusInterval=1
SaveLog=True
WebPort=$web_port
WebToken=$token
INI
chmod 600 "$dir/config/brimvale12.ini"
printf 'xXGrieferXx\r\n' >"$dir/work/banned.txt"
env QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" HOME="$dir" \
    "$brimvale" -a 3>&- >/dev/null 2>"$dir/brimvale-err.txt" &
pids+=($!)

# Long enough for the scenario's kicks to be in the history.
sleep "${SHOT_AFTER:-45}"
sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
HOME="$dir" chromium --headless "${sandbox[@]}" --disable-gpu --disable-background-networking \
    --disable-component-update --disable-sync --no-first-run --user-data-dir="$dir/chromium" \
    --hide-scrollbars --window-size=1100,720 --virtual-time-budget=5000 --screenshot="$PWD/$out" \
    "http://127.0.0.1:$web_port/?token=$token" 2>/dev/null
echo "Wrote $out"
