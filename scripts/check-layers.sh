#!/usr/bin/env bash
# Checks that the folders under src/ are layers: a folder includes only itself and the folders
# below it, so the include graph between folders has no cycle. Prints every include that breaks
# the order and exits 1 when there is one.
#
#   scripts/check-layers.sh          check src/
#   scripts/check-layers.sh --graph  print the folder-to-folder edges as well
set -euo pipefail
cd "$(dirname "$0")/.."

# Lowest first. A folder may include any folder on its own line or above it in this list.
layers=(core log link state lists enforce players notify web app ui daemon)

graph=0
[ "${1:-}" = "--graph" ] && graph=1

rank_of() {
    local i
    for i in "${!layers[@]}"; do
        [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
    done
    echo -1
}

status=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT

for dir in src/*/; do
    from=$(basename "$dir")
    from_rank=$(rank_of "$from")
    if [ "$from_rank" -lt 0 ]; then
        echo "src/$from is not in the list of layers in $0" >&2
        status=1
        continue
    fi
    while IFS=: read -r file _ include; do
        to=${include#*\"}
        to=${to%%/*}
        [ "$to" = "$from" ] && continue
        echo "$from -> $to" >>"$edges"
        to_rank=$(rank_of "$to")
        if [ "$to_rank" -lt 0 ]; then
            echo "$file includes $include from outside the layers" >&2
            status=1
        elif [ "$to_rank" -gt "$from_rank" ]; then
            echo "$file (layer $from) includes $include from the higher layer $to" >&2
            status=1
        fi
    done < <(grep -rnE '^#include "[a-z]+/' "$dir" || true)
done

if [ "$graph" = 1 ]; then
    sort -u "$edges"
fi
if [ "$status" = 0 ]; then
    echo "layers: ${layers[*]} (lowest first): no include from a lower layer to a higher one"
fi
exit "$status"
