#!/bin/sh
# The package check, with stand-ins for dpkg-query, apt-get, id, date and
# sleep on the PATH (nothing is installed, no lock is taken):
# - with everything installed it says nothing and runs no apt-get;
# - not root, it names every missing package of every group once, in one
#   line to run as root, and runs no apt-get;
# - as root it installs exactly the missing ones, waiting while another
#   package manager holds the lock, within a bound, and says so: once when
#   the wait starts, then every 30 s, however often apt-get says it;
# - an apt-get failure of another kind is not tried again;
# - `make -j test` installs every group it needs in one step, before any of
#   its three configure steps starts (cmake and ctest are stand-ins too).
#   ensure-packages_test.sh <ensure-packages.sh> <Makefile>
set -eu
script=$1
makefile=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# INSTALLED: the packages the stand-in dpkg knows as installed, besides
# those that the stand-in apt-get installed.
cat >"$work/bin/dpkg-query" <<'END'
#!/bin/sh
eval "package=\${$#}"
case " $INSTALLED $(cat "$WORK/installed" 2>/dev/null) " in
    *" $package "*) printf 'install ok installed' ;;
    *) exit 1 ;;
esac
END
cat >"$work/bin/id" <<'END'
#!/bin/sh
echo "$FAKE_UID"
END
cat >"$work/bin/sleep" <<'END'
#!/bin/sh
echo "sleep $*" >>"$WORK/calls"
END
# A clock that is a second later at every look: a line that apt-get prints
# once a second, each read with one look, is a second later than the last.
cat >"$work/bin/date" <<'END'
#!/bin/sh
now=$(($(cat "$WORK/clock" 2>/dev/null || echo 1000000) + 1))
echo "$now" >"$WORK/clock"
echo "$now"
END
# LOCKED_UPDATES: how many apt-get update runs find the lists' lock held.
# LOCK_WAIT_LINES: how many times the install says it waits for dpkg's lock
# (once a second, as apt-get does without a terminal) before it gets it.
# INSTALL_FAILS: the install fails with an error other than the lock.
# An install without a lock timeout finds dpkg's lock held. An install
# takes INSTALL_SECONDS (0), then the stand-in dpkg knows its packages.
cat >"$work/bin/apt-get" <<'END'
#!/bin/sh
echo "apt-get $*" >>"$WORK/calls"
case " $* " in
    *" update"*)
        locked=$(cat "$WORK/locked" 2>/dev/null || echo "$LOCKED_UPDATES")
        if [ "$locked" -gt 0 ]; then
            echo $((locked - 1)) >"$WORK/locked"
            echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 99 (apt-get)" >&2
            exit 100
        fi
        echo "Reading package lists..." ;;
    *" install "*)
        case " $* " in *" -o DPkg::Lock::Timeout="*) ;; *)
            echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 99 (apt-get)" >&2
            exit 100 ;;
        esac
        i=0
        while [ $i -lt "$LOCK_WAIT_LINES" ]; do
            [ $i -gt 0 ] && echo
            printf 'Waiting for cache lock: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 99 (apt)...'
            i=$((i + 1))
        done
        [ $i -gt 0 ] && echo
        if [ "$INSTALL_FAILS" = yes ]; then
            echo "E: Unable to locate package wine64" >&2
            exit 100
        fi
        /bin/sleep "$INSTALL_SECONDS"
        echo "${*##*--no-install-recommends }" >>"$WORK/installed"
        echo "Setting up the packages" ;;
esac
END
# The builds' stand-ins: each configure step notes what was installed
# when it started.
cat >"$work/bin/cmake" <<'END'
#!/bin/sh
if [ "$1" = --preset ]; then
    echo "$2:" $(cat "$WORK/installed" 2>/dev/null) >>"$WORK/configures"
fi
END
printf '#!/bin/sh\n' >"$work/bin/ctest"
chmod +x "$work/bin/"*

fail() {
    echo "FAILED: $*"
    sed 's/^/  | /' "$work/out" "$work/calls" 2>/dev/null || true
    exit 1
}

# stand_ins UID INSTALLED LOCKED_UPDATES INSTALL_FAILS COMMAND...: runs the
# command with the stand-ins, the exit code in $code, the output in
# $work/out, the stand-ins' calls in $work/calls.
stand_ins() {
    rm -f "$work/calls" "$work/locked" "$work/installed" "$work/clock" "$work/configures"
    touch "$work/calls"
    fake_uid=$1 installed=$2 locked=$3 install_fails=$4
    shift 4
    code=0
    env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL PATH="$work/bin:$PATH" WORK="$work" FAKE_UID=$fake_uid \
        INSTALLED="$installed" LOCKED_UPDATES=$locked INSTALL_FAILS=$install_fails BRINDLEWICK_APT_WAIT=$apt_wait \
        LOCK_WAIT_LINES=$lock_wait_lines INSTALL_SECONDS=$install_seconds \
        "$@" >"$work/out" 2>&1 </dev/null || code=$?
}

# run UID INSTALLED LOCKED_UPDATES INSTALL_FAILS GROUP...: the script for
# those groups.
run() {
    uid=$1 had=$2 locks=$3 fails=$4
    shift 4
    stand_ins "$uid" "$had" "$locks" "$fails" sh "$script" "$@"
}

apt_wait=600
lock_wait_lines=0
install_seconds=0
all="cmake make zip g++-mingw-w64-x86-64-posix libfmt-dev libspdlog-dev libtomlplusplus-dev libxbyak-dev wine64 googletest g++ clang-14 libclang-rt-14-dev"
bare="cmake make libfmt-dev libspdlog-dev libtomlplusplus-dev libxbyak-dev"
wanted="zip g++-mingw-w64-x86-64-posix wine64 googletest g++ clang-14 libclang-rt-14-dev"

run 1000 "$all" 0 no build tests native fuzz
[ "$code" = 0 ] && [ ! -s "$work/out" ] && [ ! -s "$work/calls" ] || fail "with everything installed: exit $code"

run 1000 "$bare" 0 no build tests native fuzz
[ "$code" = 1 ] || fail "not root: exit $code"
[ ! -s "$work/calls" ] || fail "not root, apt-get ran"
[ "$(grep -c "apt-get install" "$work/out")" = 1 ] || fail "not root: not one install line"
grep -qx "  apt-get update && apt-get install -y --no-install-recommends $wanted" "$work/out" ||
    fail "not root: the line does not name every missing package once"
grep -q "as root" "$work/out" && ! grep -q sudo "$work/out" || fail "not root: the line is not for root"

run 0 "$bare" 2 no build tests native fuzz
[ "$code" = 0 ] || fail "a lock held twice: exit $code"
[ "$(grep -c "apt-get .*update" "$work/calls")" = 3 ] || fail "update not tried again while its lock was held"
[ "$(grep -c "^sleep" "$work/calls")" = 2 ] || fail "no pause between the tries"
[ "$(grep -c "waiting for it" "$work/out")" = 1 ] || fail "the wait is not told once, when it starts"
install=$(grep "apt-get .*install" "$work/calls")
timeout=$(echo "$install" | sed -n 's/.*-o DPkg::Lock::Timeout=\([0-9]*\).*/\1/p')
[ -n "$timeout" ] && [ "$timeout" -gt 0 ] && [ "$timeout" -le 600 ] || fail "the install's lock timeout: '$timeout'"
[ "${install##*--no-install-recommends }" = "$wanted" ] || fail "installed: $install"
grep -q "Setting up the packages" "$work/out" || fail "apt-get's progress is not shown"

apt_wait=0
run 0 "$bare" 99 no build
[ "$code" = 1 ] && [ "$(grep -c "apt-get .*update" "$work/calls")" = 1 ] || fail "a lock never freed: exit $code"
grep -q "as root:" "$work/out" || fail "giving up does not say what to do"
apt_wait=600

run 0 "$bare" 0 yes build tests
[ "$code" = 1 ] && [ "$(grep -c "apt-get .*install" "$work/calls")" = 1 ] || fail "another failure: exit $code, tried again"
grep -q "Unable to locate package" "$work/out" || fail "apt-get's error is not shown"

# 70 s of apt-get's wait lines: the first, then one at 30 s and at 60 s.
lock_wait_lines=70
run 0 "$bare" 0 no build
[ "$code" = 0 ] || fail "a wait for dpkg's lock: exit $code"
[ "$(grep -c "^Waiting for cache lock" "$work/out")" = 3 ] || fail "70 s of waiting for dpkg's lock not told in 3 lines"
grep -q "Setting up the packages" "$work/out" || fail "after the wait apt-get's progress is not shown"
lock_wait_lines=0

# Each install takes a while: three configure steps that each made sure
# of their own group would install three times, and a configure step could
# start before another step's group that it needs is in.
install_seconds=0.5
stand_ins 0 "$bare" 0 no make -C "$(dirname "$makefile")" -f "$makefile" -j 8 test JOBS=2
install_seconds=0
[ "$code" = 0 ] || fail "make -j test: exit $code"
[ "$(grep -c "apt-get .*install" "$work/calls")" = 1 ] || fail "make -j test: not one install"
install=$(grep "apt-get .*install" "$work/calls")
[ "${install##*--no-install-recommends }" = "$wanted" ] || fail "make -j test installed: $install"
[ "$(sort "$work/configures" | cut -d: -f1 | tr '\n' ' ')" = "fuzz native release " ] ||
    fail "make -j test: the configure steps: $(cat "$work/configures")"
[ "$(grep -cx "[a-z]*: $wanted" "$work/configures")" = 3 ] ||
    fail "make -j test: a configure step started before every package was in: $(cat "$work/configures")"

run 0 "$all" 0 no nonsense
[ "$code" = 2 ] && grep -q "no package group named 'nonsense'" "$work/out" || fail "an unknown group: exit $code"
echo "passed"
