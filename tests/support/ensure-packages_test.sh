#!/bin/sh
# The package check, with stand-ins for dpkg-query, apt-get, id and sleep on
# the PATH (nothing is installed, no lock is taken):
# - with everything installed it says nothing and runs no apt-get;
# - not root, it names every missing package of every group once, in one
#   line to run as root, and runs no apt-get;
# - as root it installs exactly the missing ones, waiting while another
#   package manager holds the lock, within a bound, and says so;
# - an apt-get failure of another kind is not tried again.
#   ensure-packages_test.sh <ensure-packages.sh>
set -eu
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# INSTALLED: the packages the stand-in dpkg knows as installed.
cat >"$work/bin/dpkg-query" <<'END'
#!/bin/sh
eval "package=\${$#}"
case " $INSTALLED " in *" $package "*) printf 'install ok installed' ;; *) exit 1 ;; esac
END
cat >"$work/bin/id" <<'END'
#!/bin/sh
echo "$FAKE_UID"
END
cat >"$work/bin/sleep" <<'END'
#!/bin/sh
echo "sleep $*" >>"$WORK/calls"
END
# LOCKED_UPDATES: how many apt-get update runs find the lists' lock held.
# INSTALL_FAILS: the install fails with an error other than the lock.
# An install without a lock timeout finds dpkg's lock held.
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
        if [ "$INSTALL_FAILS" = yes ]; then
            echo "E: Unable to locate package wine64" >&2
            exit 100
        fi
        echo "Setting up the packages" ;;
esac
END
chmod +x "$work/bin/"*

fail() {
    echo "FAILED: $*"
    sed 's/^/  | /' "$work/out" "$work/calls" 2>/dev/null || true
    exit 1
}

# run UID INSTALLED LOCKED_UPDATES INSTALL_FAILS GROUP...: the exit code in
# $code, the output in $work/out, the stand-ins' calls in $work/calls.
run() {
    rm -f "$work/calls" "$work/locked"
    touch "$work/calls"
    fake_uid=$1 installed=$2 locked=$3 install_fails=$4
    shift 4
    code=0
    env PATH="$work/bin:$PATH" WORK="$work" FAKE_UID=$fake_uid INSTALLED="$installed" LOCKED_UPDATES=$locked \
        INSTALL_FAILS=$install_fails BRINDLEWICK_APT_WAIT=$apt_wait \
        sh "$script" "$@" >"$work/out" 2>&1 </dev/null || code=$?
}

apt_wait=600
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
[ "$(grep -c "waiting for it" "$work/out")" = 2 ] || fail "the wait is not told"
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

run 0 "$all" 0 no nonsense
[ "$code" = 2 ] && grep -q "no package group named 'nonsense'" "$work/out" || fail "an unknown group: exit $code"
echo "passed"
