#!/usr/bin/env bash
# Takes docs/screenshot.png: the main window with players, under Xvfb, against the simulator
# (the demo's set-up); then one picture of each dialog, docs/dialog-NAME.png, beside it.
# Needs xvfb, xauth and imagemagick.
#
#   scripts/screenshot.sh [FILE]            the main window, then the dialogs beside FILE
#   scripts/screenshot.sh --history [FILE]  the History window (Ctrl+H), docs/history.png by
#                                           default; needs xdotool as well
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
window="Quillon's Brimvale"
out=docs/screenshot.png
packages="xvfb xauth x11-apps imagemagick"
history=0
if [ "${1:-}" = "--history" ]; then
    shift
    history=1
    window=History
    out=docs/history.png
    packages="$packages xdotool"
fi
out=${1:-$out}
# shellcheck disable=SC2086
ensure_packages $BASE_PACKAGES $packages
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target brimvale mohaa-sim brimvale-shots >/dev/null

export SHOT_WINDOW=$window
xvfb-run -a -s "-screen 0 1280x900x24" bash -c '
    scripts/demo.sh >/dev/null &
    demo=$!
    sleep "${SHOT_AFTER:-30}"
    if [ "$SHOT_WINDOW" = History ]; then
        main=$(xdotool search --name "Quillon.s Brimvale" | head -1)
        xdotool windowfocus --sync "$main" key ctrl+h
        sleep 2
    fi
    /usr/bin/import -window "$SHOT_WINDOW" "$0"
    # Only the Brimvale this demo started, not any other on the machine.
    pkill -TERM -P "$demo" -x brimvale || true
    wait $demo || true
' "$out"
echo "wrote $out"
if [ "$history" = 0 ]; then
    xvfb-run -a -s "-screen 0 1280x900x24" build/tools/screenshots/brimvale-shots "$(dirname "$out")"
fi
