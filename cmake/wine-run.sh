#!/bin/sh
# Runs one Windows program under Wine, in the Wine prefix of this build tree.
#   wine-run.sh <state-dir> <program.exe> [arguments...]
# The prefix is made on first use (about 10 s), with its Documents folder
# pointing into the build tree so the plugin's log never lands in $HOME.
# A persistent wineserver keeps later starts cheap; it ends by itself a
# minute after the last program.
set -e
state=$1
shift
mkdir -p "$state"
state=$(cd "$state" && pwd)

export WINEPREFIX="$state/prefix"
# Wine turns Windows UTF-16 file names into Unix bytes through the character
# set of the effective LC_CTYPE: with none set (a bare container) or with
# LC_ALL=C, a folder named in Cyrillic or Chinese cannot even be created.
# C.UTF-8 is on every Debian, with or without the locales package.
export LC_ALL=C.UTF-8
# Quiet, but for the one line that tells a start Wine could not make.
export WINEDEBUG=-all,err+virtual
# No Mono or Gecko installer, and no menu builder: making the prefix would
# otherwise write menu entries and MIME types into the user's $HOME.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Without a display a message box returns at once instead of waiting for a click.
unset DISPLAY WAYLAND_DISPLAY
# Nothing of Wine's outside the build tree: its server keeps its socket in a
# wine-XXXXXX folder under $TMPDIR (Debian's Wine), which stays after the
# server ends, and fontconfig caches the fonts Wine looks for under
# $XDG_CACHE_HOME (~/.cache for a user other than root).
export TMPDIR="$state/tmp" XDG_CACHE_HOME="$state/cache"
mkdir -p "$TMPDIR" "$XDG_CACHE_HOME"

# The loader and the server; the runner's own test puts stand-ins here.
wine=${BRINDLEWICK_WINE:-/usr/lib/wine/wine64}
server=${BRINDLEWICK_WINESERVER:-/usr/lib/wine/wineserver}
# Wine's own Windows DLLs and programs, which a new prefix gets copies of.
wine_dlls=${BRINDLEWICK_WINE_DLLS:-/usr/lib/x86_64-linux-gnu/wine/x86_64-windows}

# About one Wine start in 5,000 fails before the program runs ("failed to map
# the shared user data"): a randomised mapping of the new process lands on
# the fixed address that Wine needs. Without address-space randomisation no
# start was seen to fail. The setting is inherited by every process that the
# program starts in turn (a death test's child, the stand-in game). Some
# containers forbid it; there Wine runs as it is, and a failed start is
# retried below.
fixed=""
if setarch "$(uname -m)" -R true 2>/dev/null; then
    fixed="setarch $(uname -m) -R"
fi

# A new prefix holds a copy of each of Wine's own DLLs and programs (in
# system32, and some in the side-by-side folders of winsxs), about 680 MB of
# the prefix's 750. Wine needs them to be there and reads them;
# only its update of a prefix, after Wine itself was upgraded, writes them,
# and then with the bytes of Wine's own files. Each copy that is the same as
# Wine's file becomes a link to it.
link_wine_files() {
    for copy in "$1"/*; do
        original="$wine_dlls/${copy##*/}"
        if [ -f "$copy" ] && [ ! -L "$copy" ] && [ -f "$original" ] && cmp -s "$copy" "$original"; then
            ln -sf "$original" "$copy"
        fi
    done
}

if [ ! -f "$state/ready" ]; then
    (
        flock 9
        if [ ! -f "$state/ready" ]; then
            $fixed "$wine" cmd /c exit >/dev/null 2>&1 </dev/null 9>&- || true
            "$server" -w
            for folder in "$WINEPREFIX"/drive_c/windows/system32 "$WINEPREFIX"/drive_c/windows/winsxs/*/; do
                link_wine_files "${folder%/}"
            done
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
        $fixed "$wine" cmd /c exit </dev/null >/dev/null 2>&1 8>&- || true
    fi
) 8>"$state/server.lock"

# The program writes into files, which are copied to the caller's streams
# once it has ended. Wine starts programs of its own on a program's behalf
# (the desktop process, for a message box) and hands them the program's
# standard error; one of them held a pipe of the caller's open for up to half
# a minute after the program had ended, and CTest waited for it.
runs="$state/runs"
mkdir -p "$runs"
out=$(mktemp "$runs/out.XXXXXX")
err="$out.err"
trap 'rm -f "$out" "$err"' EXIT
trap 'kill -TERM $child 2>/dev/null; wait $child; exit 143' TERM INT HUP

run_program() {
    set +e
    $fixed "$wine" "$@" >"$out" 2>"$err" &
    child=$!
    wait $child
    code=$?
    set -e
    cat "$out"
    cat "$err" >&2
}

failed_to_start() {
    [ "$code" -ne 0 ] && grep -q "failed to map the shared user data" "$err"
}

tries=1
run_program "$@"
while failed_to_start && [ $tries -lt 5 ]; do
    echo "wine-run.sh: Wine could not start $1 (it could not map its shared user data); starting it again." >&2
    tries=$((tries + 1))
    run_program "$@"
done
if failed_to_start; then
    echo "wine-run.sh: Wine could not start $1 in $tries tries; the program never ran." >&2
fi
exit $code
