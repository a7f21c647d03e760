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

# A line about the wait: the first one, then one in 30 s at most. Without a
# terminal apt-get prints its "Waiting for cache lock" line anew every
# second, and the tries of apt-get update below come every 5 s.
say_waiting() {
    now=$(date +%s)
    said=$(cat "$scratch/said" 2>/dev/null || echo 0)
    if [ $((now - said)) -ge 30 ]; then
        printf '%s\n' "$1"
        echo "$now" >"$scratch/said"
    fi
}

# apt-get's output, line by line as it comes, but for its wait lines.
thin_waiting() {
    while IFS= read -r line || [ -n "$line" ]; do
        case "$line" in
            "Waiting for cache lock"*) say_waiting "$line" ;;
            *) printf '%s\n' "$line" ;;
        esac
    done
}

# apt-get, waiting for the lock up to $left s: its standard output on
# fd 3, its errors shown and kept to look for the lock, its exit status in
# $scratch/status.
run_apt_get() {
    { apt-get -q -o DPkg::Lock::Timeout=$left "$@" 2>&1 1>&3 3>&-; echo $? >"$scratch/status"; } |
        tee "$scratch/errors" >&2
}

# apt-get with its messages shown as they come. On a terminal apt-get
# rewrites its wait line in place and shows its progress: its output then
# goes straight there.
apt_get() {
    while :; do
        left=$((deadline - $(date +%s)))
        [ $left -lt 1 ] && left=1
        if [ -t 1 ]; then
            run_apt_get "$@" 3>&1
        else
            run_apt_get "$@" 3>&1 | thin_waiting
        fi
        [ "$(cat "$scratch/status")" = 0 ] && return 0
        if ! grep -q "Could not get lock" "$scratch/errors" || [ "$(date +%s)" -ge $deadline ]; then
            return 1
        fi
        say_waiting "Another package manager holds the lock; waiting for it (up to $((deadline - $(date +%s))) s more)..."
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
