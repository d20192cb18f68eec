#!/usr/bin/env bash
# Installs build/package/brimvale-daemon_*.deb into a fresh minimal Debian 12 (no X11, no GL,
# no widgets), runs brimvaled there against the simulator on the host's loopback, and checks
# that it kicked a banned player and stopped cleanly on SIGTERM. Needs root, debootstrap and
# Debian's package mirror; the root stays in the folder given (default /tmp/bookworm-chroot)
# for a second run.
#   cmake --build build --target package && sudo packaging/check-on-bare-debian.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=${1:-/tmp/bookworm-chroot}
deb=$(ls -t build/package/brimvale-daemon_*.deb | head -n1)
sim=build/tools/mohaa-sim/mohaa-sim

[ -x "$root/bin/bash" ] || debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/brimvale-daemon.deb"
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
trap 'umount "$root/proc"; [ -n "${simpid:-}" ] && kill "$simpid"' EXIT
chroot "$root" sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends /tmp/brimvale-daemon.deb' >/dev/null
if chroot "$root" dpkg -l | grep -E '^ii +(libx11|libxcb|libgl1|libegl|libwayland|libqt6gui|libqt6widgets)'; then
    echo "FAIL: a display library came with the package" >&2
    exit 1
fi

scratch=$(mktemp -d)
printf 'map dm/mohdm1\nadd Cheater num=3 ping=50\nadd Friend num=4 ping=60\n' >"$scratch/scenario"
"$sim" --port 0 --password pw --scenario "$scratch/scenario" --log "$scratch/sim.log" </dev/null >"$scratch/ready" &
simpid=$!
for _ in $(seq 50); do grep -q ready "$scratch/ready" && break; sleep 0.1; done
port=$(awk '/ready/ {print $2}' "$scratch/ready")

mkdir -p "$root/root/.config"
printf '[Settings]\nHost=127.0.0.1\nPort=%s\nPwd=pw\nLocalPort=0\nSaveLog=True\nCheckInt=5000\nCommandDelay=0.1\nStatusInterval=1\nRunBefore=1\n' \
    "$port" >"$root/root/.config/brimvale12.ini"
work=$root/root/.local/share/brimvale
rm -rf "$work"
mkdir -p "$work"
chmod 700 "$work"
printf 'Cheater\r\n' >"$work/banned.txt"
# chroot and env exec, so this is brimvaled's own process.
chroot "$root" env -i HOME=/root PATH=/usr/bin:/bin brimvaled &
pid=$!
for _ in $(seq 150); do grep -qx 'clientkick 3' "$scratch/sim.log" && break; sleep 0.2; done
grep -qx 'clientkick 3' "$scratch/sim.log" || { echo "FAIL: no kick reached the server" >&2; exit 1; }
kill -TERM "$pid"
wait "$pid" || { echo "FAIL: brimvaled exited with $?" >&2; exit 1; }
grep -q 'Shutting down and closing log.' "$work/servlog.txt" || { echo "FAIL: no closing summary" >&2; exit 1; }
echo "brimvale-daemon installs and runs on a bare Debian 12: $(chroot "$root" dpkg -l | grep -c '^ii') packages, none of X11, GL or widgets"
