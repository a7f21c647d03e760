#!/bin/sh
# Makes sure the Debian packages that a make target needs are installed:
# installs the missing ones when run as root, otherwise prints the line to
# run and stops.
#   ensure-packages.sh GROUP...
#     build   the cross compiler, the plugin's header libraries (the DLL) and zip (the archive)
#     tests   Wine and GoogleTest, for the tests, the demo and the bench
#     native  the Linux build of the portable code and the native programs
#     fuzz    that build with clang 14, libFuzzer and the sanitizers
packages=""
for group in "$@"; do
    case "$group" in
        build) packages="$packages cmake make zip g++-mingw-w64-x86-64-posix libfmt-dev libspdlog-dev libtomlplusplus-dev libxbyak-dev" ;;
        tests) packages="$packages wine64 googletest" ;;
        native) packages="$packages cmake make g++ libfmt-dev libspdlog-dev libtomlplusplus-dev libxbyak-dev" ;;
        fuzz) packages="$packages cmake make clang-14 libclang-rt-14-dev libfmt-dev libspdlog-dev libtomlplusplus-dev libxbyak-dev googletest" ;;
        *) echo "ensure-packages.sh: no package group named '$group'" >&2; exit 2 ;;
    esac
done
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
