# Sourced by ./run and ./test: installs the Debian packages a step needs, once.
# Usage: ensure_packages pkg...   (root: apt-get installs them; otherwise it says what to install)

missing_packages() {
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            printf '%s\n' "$pkg"
        fi
    done
}

ensure_packages() {
    local missing
    missing=$(missing_packages "$@" | tr '\n' ' ')
    missing=${missing% }
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Brimvale needs these Debian packages, which are not installed:" >&2
        echo "    $missing" >&2
        echo "Install them as root, then run this command again:" >&2
        echo "    sudo apt-get install --no-install-recommends $missing" >&2
        exit 1
    fi
    echo "Installing: $missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
}

BASE_PACKAGES="cmake make g++ qt6-base-dev"
# The players database (Qt SQL's SQLite driver) and the chart of the server's day (Qt Charts
# needs the OpenGL module's CMake files, which its package does not pull in).
BASE_PACKAGES="$BASE_PACKAGES libqt6sql6-sqlite qt6-charts-dev libqt6opengl6-dev"
# The status page.
BASE_PACKAGES="$BASE_PACKAGES qt6-httpserver-dev"
# What the sanitizer build, the fuzzers, the benchmarks and the package test need beyond the base.
TEST_PACKAGES="clang-14 libclang-rt-14-dev libbenchmark-dev desktop-file-utils librsvg2-bin dpkg-dev file lintian"
# The one font the window tests lay out with, so their measures are the same on every machine.
TEST_PACKAGES="$TEST_PACKAGES fonts-dejavu-core"
# The status page's browser test.
TEST_PACKAGES="$TEST_PACKAGES chromium"
