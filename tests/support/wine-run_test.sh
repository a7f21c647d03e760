#!/bin/sh
# The Wine runner, with a stand-in loader and server:
# - a start that Wine could not make is made again, and the output says so;
# - a program that failed on its own is not started again;
# - a program that Wine starts in the background keeps none of the caller's
#   streams open;
# - the program sees a UTF-8 character type, no display and no menu builder,
#   whatever the caller has set, and keeps Wine's server folder and font
#   cache in the build tree.
#   wine-run_test.sh <wine-run.sh>
set -eu
runner=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/state"
touch "$work/state/ready"

cat >"$work/wineserver" <<'END'
#!/bin/sh
exit 1
END
cat >"$work/wine" <<'END'
#!/bin/sh
[ "$1" = cmd ] && exit 0
starts=$(($(cat "$STARTS" 2>/dev/null || echo 0) + 1))
echo $starts >"$STARTS"
if [ "$starts" -le "$FAILED_STARTS" ]; then
    echo "0024:err:virtual:virtual_alloc_first_teb wine: failed to map the shared user data: c0000018" >&2
    exit 1
fi
case "$2" in
    background) sleep 60 & ;;
    environment) echo "LC_ALL=$LC_ALL LC_CTYPE=${LC_CTYPE:-} DISPLAY=${DISPLAY:-none} $WINEDLLOVERRIDES"
                 echo "TMPDIR=$TMPDIR XDG_CACHE_HOME=$XDG_CACHE_HOME" ;;
esac
echo "ran $*"
exit "$EXIT_CODE"
END
chmod +x "$work/wine" "$work/wineserver"
export BRINDLEWICK_WINE="$work/wine" BRINDLEWICK_WINESERVER="$work/wineserver"

fail() {
    echo "FAILED: $*"
    exit 1
}

# run FAILED_STARTS EXIT_CODE ARGS...: the runner's exit code, output in $work/out and $work/err.
run() {
    rm -f "$work/starts"
    failed_starts=$1 exit_code=$2
    shift 2
    code=0
    STARTS="$work/starts" FAILED_STARTS=$failed_starts EXIT_CODE=$exit_code LC_ALL=C DISPLAY=:9 \
        timeout 30 sh "$runner" "$work/state" program.exe "$@" >"$work/out" 2>"$work/err" </dev/null || code=$?
    starts=$(cat "$work/starts")
}

run 2 7 one two
[ "$code" = 7 ] || fail "exit code $code after two failed starts, not the program's 7"
[ "$starts" = 3 ] || fail "$starts starts, not 3"
grep -qx "ran program.exe one two" "$work/out" || fail "the program's output is missing"
[ "$(grep -c "Wine could not start program.exe" "$work/err")" = 2 ] || fail "each failed start is not told: $(cat "$work/err")"

run 99 0
[ "$code" = 1 ] || fail "exit code $code when Wine never starts the program"
grep -q "Wine could not start program.exe in 5 tries; the program never ran" "$work/err" || fail "giving up is not told"

run 0 1
[ "$code" = 1 ] && [ "$starts" = 1 ] || fail "a program that failed on its own was started $starts times"

# Read to its end through a pipe, as CTest reads it: a program still
# holding the pipe would keep the reader waiting for a minute.
STARTS="$work/starts" FAILED_STARTS=0 EXIT_CODE=0 timeout 30 \
    sh -c '"$@" 2>&1 | cat >/dev/null' sh sh "$runner" "$work/state" program.exe background </dev/null ||
    fail "the runner's output stayed open behind a program that Wine left running"

run 0 0 environment
grep -qx "LC_ALL=C.UTF-8 LC_CTYPE= DISPLAY=none mscoree,mshtml=;winemenubuilder.exe=d" "$work/out" ||
    fail "the program's environment: $(head -n 1 "$work/out")"
grep -qx "TMPDIR=$work/state/tmp XDG_CACHE_HOME=$work/state/cache" "$work/out" ||
    fail "Wine's server folder and font cache are not in the build tree: $(sed -n 2p "$work/out")"
echo "passed"
