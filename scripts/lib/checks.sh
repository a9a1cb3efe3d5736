# Sourced by the scripts that check zorconv against ffmpeg (tools-test.sh, big-avi.sh) from the top
# of the tree: builds zorconv and the module into $ZORCONV_BUILD (default build/), names the tool
# $Z and keeps the tally of the checks.
build=${ZORCONV_BUILD:-build}

scripts/deps.sh base media
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${ZORCONV_JOBS:-$(nproc)}" --target zorconv ZorConvFilter >/dev/null
Z="$PWD/$build/zorconv"

pass=0
fail=0
ok() { pass=$((pass + 1)); }
bad() { echo "FAIL: $*" >&2; fail=$((fail + 1)); }
ff() { ffmpeg -nostdin -v error -y "$@"; }

# work_in DIR: the checks run in DIR, with a registry of their own there.
work_in() {
    cd "$1"
    export ZORCONV_REGISTRY="$PWD/registry"
}

# tally WHAT: the closing line; fails when any check did.
tally() {
    echo "$1: $pass passed, $fail failed"
    [ "$fail" = 0 ]
}
