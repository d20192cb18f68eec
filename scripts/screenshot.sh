#!/usr/bin/env bash
# Takes docs/screenshot.png: the main window with players, under Xvfb, against the simulator
# (the demo's set-up). Needs xvfb, xauth and imagemagick.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
ensure_packages $BASE_PACKAGES xvfb xauth x11-apps imagemagick
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target brimvale mohaa-sim >/dev/null

out=${1:-docs/screenshot.png}
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
    scripts/demo.sh >/dev/null &
    demo=$!
    sleep "${SHOT_AFTER:-30}"
    /usr/bin/import -window "Quillon'"'"'s Brimvale" "$0"
    pkill -TERM -f "^build/src/brimvale" || true
    wait $demo || true
' "$out"
echo "wrote $out"
