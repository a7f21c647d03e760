#!/bin/sh
# Makes sure the Debian packages the build needs are installed: installs the
# missing ones when run as root, otherwise prints the line to run and stops.
packages="cmake make zip g++-mingw-w64-x86-64-posix wine64 libfmt-dev libspdlog-dev libtomlplusplus-dev libxbyak-dev googletest"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing >/dev/null || exit 1
else
    echo "These packages are missing. Install them with:"
    echo "  sudo apt-get update && sudo apt-get install -y --no-install-recommends$missing"
    exit 1
fi
