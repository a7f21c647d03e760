#!/bin/sh
# Runs one Windows program under Wine, in the Wine prefix of this build tree.
#   wine-run.sh <state-dir> <program.exe> [arguments...]
# The prefix is made on first use (about 30 s), with its Documents folder
# pointing into the build tree so the plugin's log never lands in $HOME.
# A persistent wineserver keeps later starts cheap; it ends by itself a
# minute after the last program.
set -e
state=$1
shift
mkdir -p "$state"
state=$(cd "$state" && pwd)

export WINEPREFIX="$state/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Without a display a message box returns at once instead of waiting for a click.
unset DISPLAY WAYLAND_DISPLAY

wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver

if [ ! -f "$state/ready" ]; then
    (
        flock 9
        if [ ! -f "$state/ready" ]; then
            "$wine" cmd /c exit >/dev/null 2>&1 </dev/null 9>&- || true
            "$server" -w
            mkdir -p "$state/documents"
            for documents in "$WINEPREFIX"/drive_c/users/*/Documents; do
                case "$documents" in */Public/*) continue ;; esac
                rm -rf "$documents"
                ln -s "$state/documents" "$documents"
            done
            touch "$state/ready"
        fi
    ) 9>"$state/lock"
fi

# A wineserver that has just started also starts Wine's own background
# programs with the first client; they live as long as the server and would
# hold the caller's output open (CTest would wait for them). So a new server
# gets a first client of ours with its standard streams closed.
# The server and those programs must not inherit the lock's descriptor
# either, or they would hold the lock for as long as they live.
(
    flock 8
    if "$server" -p60 </dev/null >/dev/null 2>&1 8>&-; then
        "$wine" cmd /c exit </dev/null >/dev/null 2>&1 8>&- || true
    fi
) 8>"$state/server.lock"

exec "$wine" "$@"
