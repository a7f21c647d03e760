#!/bin/sh
# Makes sure the Debian packages that a make target needs are installed, all
# of them at once before anything is built: installs the missing ones when
# run as root, otherwise names them in one line to run as root, and stops.
#   ensure-packages.sh GROUP...
#     build   the cross compiler, the plugin's header libraries (the DLL) and zip (the archive)
#     tests   Wine and GoogleTest, for the tests, the demo and the bench
#     native  the Linux build of the portable code and the native programs
#     fuzz    that build with clang 14, libFuzzer and the sanitizers
# BRINDLEWICK_APT_WAIT: how long to wait for another package manager, in
# seconds (600).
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

# Each package once, in the order first named.
seen=""
missing=""
for p in $packages; do
    case " $seen " in *" $p "*) continue ;; esac
    seen="$seen $p"
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

install_line="apt-get update && apt-get install -y --no-install-recommends$missing"
if [ "$(id -u)" != 0 ]; then
    # A minimal Debian has no sudo: name the line and who runs it.
    echo "These packages are missing:$missing"
    echo "Install them as root:"
    echo "  $install_line"
    echo "then run make again."
    exit 1
fi

# On a fresh machine apt's daily job often holds the package manager's lock
# for a few minutes. apt-get waits for the lock of dpkg when given a timeout,
# but apt-get update gives up at once on the lock of its lists: both are
# tried again until the same time is up.
wait_seconds=${BRINDLEWICK_APT_WAIT:-600}
deadline=$(($(date +%s) + wait_seconds))
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export DEBIAN_FRONTEND=noninteractive

# apt-get with its messages shown as they come, and kept to look for the lock.
apt_get() {
    while :; do
        left=$((deadline - $(date +%s)))
        [ $left -lt 1 ] && left=1
        { { apt-get -q -o DPkg::Lock::Timeout=$left "$@" 2>&1 1>&3 3>&-; echo $? >"$scratch/status"; } |
            tee "$scratch/errors" >&2; } 3>&1
        [ "$(cat "$scratch/status")" = 0 ] && return 0
        if ! grep -q "Could not get lock" "$scratch/errors" || [ "$(date +%s)" -ge $deadline ]; then
            return 1
        fi
        echo "Another package manager holds the lock; waiting for it (up to $((deadline - $(date +%s))) s more)..."
        sleep 5
    done
}

echo "Installing:$missing"
echo "(apt-get waits up to $wait_seconds s while another package manager holds its lock)"
if ! apt_get update || ! apt_get install -y --no-install-recommends $missing; then
    echo "Could not install the packages. Install them by hand, as root:"
    echo "  $install_line"
    exit 1
fi
