#!/bin/sh
# Runs the tests that the last `ctest` run in the build folder skipped once
# more, as a throw-away unprivileged user. Some tests skip as root because
# root's privileges get around what they check (write-protected folders),
# others need root; CI runs as root, so this way every test runs in every
# CI run. Run as root after scripts/test.sh: scripts/test-unprivileged.sh [build-dir]
set -eu
cd "$(dirname "$0")/.."

BUILD_DIR="$(cd "${1:-build}" && pwd)"
SOURCE_DIR="$(pwd)"
RUNNER=marbelin-test
LOG="$BUILD_DIR/Testing/Temporary/LastTest.log"

if [ "$(id -u)" -ne 0 ]; then
    echo "test-unprivileged: not root, so the tests ran unprivileged already"
    exit 0
fi
[ -f "$LOG" ] || { echo "test-unprivileged: no test run in $BUILD_DIR" >&2; exit 1; }

# The tests ctest counted as skipped, one name a line.
skipped="$(awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name) }
    /^Skip regular expression found in output/ { print name }' "$LOG")"
if [ -z "$skipped" ]; then
    echo "test-unprivileged: the last run skipped no test"
    exit 0
fi
echo "test-unprivileged: skipped as root, run as $RUNNER:"
echo "$skipped" | sed 's/^/  /'
pattern="^($(echo "$skipped" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd '|'))\$"

id "$RUNNER" >/dev/null 2>&1 || useradd --no-create-home --shell /usr/sbin/nologin --user-group "$RUNNER"

# The user needs to reach the build and source folders; where a folder above
# them is closed to others (a clone in /root), it is opened for passing
# through (not for listing) while the tests run.
opened=""
WORK="$(mktemp -d)"
restore() {
    for dir in $opened; do chmod o-x "$dir"; done
    rm -rf "$WORK"
}
trap restore EXIT
trap 'exit 1' INT TERM HUP
for top in "$BUILD_DIR" "$SOURCE_DIR"; do
    dir="$top"
    while [ "$dir" != "/" ]; do
        dir="$(dirname "$dir")"
        if ! runuser -u "$RUNNER" -- test -x "$dir"; then
            chmod o+x "$dir"
            opened="$opened $dir"
        fi
    done
done

# ctest writes its logs below the folder it runs in: a folder of the user's
# own that points at the build's tests, so the build folder stays root's.
printf 'subdirs("%s")\n' "$BUILD_DIR" >"$WORK/CTestTestfile.cmake"
chown -R "$RUNNER" "$WORK"
status=0
runuser -u "$RUNNER" -- env HOME="$WORK" TMPDIR=/tmp QT_QPA_PLATFORM=offscreen \
    ctest --test-dir "$WORK" -R "$pattern" --output-on-failure -j "$(nproc)" || status=$?
still="$(grep -c '^Skip regular expression found in output' "$WORK/Testing/Temporary/LastTest.log" 2>/dev/null || true)"
[ "${still:-0}" -eq 0 ] || echo "test-unprivileged: warning: $still of them skipped as $RUNNER too" >&2
exit "$status"
