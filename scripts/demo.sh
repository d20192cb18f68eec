#!/usr/bin/env bash
# ./run demo: Brimvale against the game-server simulator on loopback, with operation on, on a
# settings store and working directory of its own in a temporary directory, so your own
# settings are never read or written. Closing Brimvale stops the simulator.
#
#   ./run demo           the temporary directory goes when Brimvale closes
#   ./run demo --keep    it stays, with Brimvale's server log and the simulator's command log
set -euo pipefail
cd "$(dirname "$0")/.."

keep=0
for arg in "$@"; do
    case "$arg" in
        --keep) keep=1 ;;
        *) echo "unknown option: $arg (usage: ./run demo [--keep])" >&2; exit 2 ;;
    esac
done

brimvale=build/src/brimvale
sim=build/tools/mohaa-sim/mohaa-sim
scenario=tools/mohaa-sim/scenarios/demo.txt
for program in "$brimvale" "$sim"; do
    if [ ! -x "$program" ]; then
        echo "$program is not built; start the demo with ./run demo" >&2
        exit 1
    fi
done

demo=$(mktemp -d "${TMPDIR:-/tmp}/brimvale-demo.XXXXXX")
sim_pid=
# shellcheck disable=SC2317  # run by the trap
stop_sim() {
    exec 3>&-
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    if [ "$keep" = 1 ]; then
        echo "The demo's files are in $demo"
    else
        rm -rf "$demo"
    fi
}
trap stop_sim EXIT

udp_port_in_use() {
    local hex
    hex=$(printf ':%04X' "$1")
    awk -v port="$hex" 'substr($2, length($2) - 4) == port { found = 1 } END { exit !found }' \
        /proc/net/udp /proc/net/udp6 2>/dev/null
}

# The simulator reads control lines from a pipe that only this script holds open: should the
# script die without its trap, the simulator sees the end of its input and stops as well.
password='demo-rcon'
mkfifo "$demo/sim-control"
"$sim" --port 0 --password "$password" --scenario "$scenario" --exit-on-eof --verbose \
    --log "$demo/sim-commands.log" <"$demo/sim-control" >"$demo/sim-out.txt" 2>"$demo/sim-verbose.txt" &
sim_pid=$!
exec 3>"$demo/sim-control"

port=
for _ in $(seq 100); do
    port=$(sed -n 's/^ready \([0-9][0-9]*\)$/\1/p' "$demo/sim-out.txt")
    [ -n "$port" ] && break
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "The simulator did not start:" >&2
        cat "$demo/sim-verbose.txt" >&2
        exit 1
    fi
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "The simulator did not report its port" >&2
    exit 1
fi

local_port=
for _ in $(seq 50); do
    candidate=$((20000 + RANDOM % 40000))
    if [ "$candidate" != "$port" ] && ! udp_port_in_use "$candidate"; then
        local_port=$candidate
        break
    fi
done
if [ -z "$local_port" ]; then
    echo "No free local UDP port found" >&2
    exit 1
fi

mkdir -p "$demo/config" "$demo/data" "$demo/work"
cat >"$demo/config/brimvale12.ini" <<EOF
[Settings]
RunBefore=1
Host=127.0.0.1
Port=$port
Pwd=$password
LocalPort=$local_port
FileLoc=$demo/work/
CheckInt=5000
StatusInterval=1
SaveLog=True
intAnnouce=1
lngAnnounce=1
EOF
chmod 600 "$demo/config/brimvale12.ini"
printf 'xXGrieferXx\n' >"$demo/work/banned.txt"
cat >"$demo/work/servmsg.txt" <<'EOF'
Welcome to the Brimvale demo server: play fair and keep your ping under %pinglimit%.
%players% players on %map%; %pingkicks% kicked for high ping since %starttime%.
EOF

cat <<EOF
Simulator on 127.0.0.1:$port, Brimvale on local port $local_port.
Within a minute Brimvale kicks a banned name, a lagger and a name thief.
Close Brimvale's window to end the demo.
EOF

# HOME stays, so that the display's authority file is found; everything Brimvale and Qt keep
# goes by the XDG directories.
env XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" XDG_CACHE_HOME="$demo/cache" \
    "$brimvale" -a 3>&- || status=$?
exit "${status:-0}"
