#!/bin/sh
# Smoke test of the installed package: runs /usr/bin/Kalvorin headless against
# the simulated device and passes when a call line reaches the calls file and
# the program ends with 0 on SIGTERM. Usage: scripts/package-smoke.sh [build-dir]
# (the build folder provides tools/linesim).
set -eu
cd "$(dirname "$0")/.."

PROGRAM=/usr/bin/Kalvorin
LINESIM="${1:-build}/tools/linesim"
[ -x "$PROGRAM" ] || { echo "package-smoke: $PROGRAM is not installed" >&2; exit 1; }
[ -x "$LINESIM" ] || { echo "package-smoke: $LINESIM is missing" >&2; exit 1; }

TMP="$(mktemp -d)"
DEVICE="$TMP/ttyDEMO"
CALLS="$TMP/Anrufe.txt"
SETTINGS="$TMP/Kalvorin.ini"
SIMULATOR=""
RUNNING=""

# On the way out, whatever still runs gets SIGTERM through its timeout, which
# passes it on and sends SIGKILL 5 s later: the waits here are bounded too.
cleanup() {
    for pid in $RUNNING $SIMULATOR; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$TMP"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "package-smoke: FAILED: $*" >&2
    echo "--- program output" >&2
    cat "$TMP/Kalvorin.log" >&2 2>/dev/null || true
    exit 1
}

# Both run under timeout, so no wait can hang: a process that ignores SIGTERM
# is killed. timeout passes on the program's own exit status.
timeout -k 5 60 "$LINESIM" --link "$DEVICE" --demo >"$TMP/linesim.log" 2>&1 &
SIMULATOR=$!
# The program looks for its port once, at start: wait for the device.
i=0
while [ ! -e "$DEVICE" ]; do
    i=$((i + 1))
    [ "$i" -le 50 ] || fail "the simulated device $DEVICE did not appear"
    sleep 0.1
done

printf '[General]\nCallsFile=%s\n[Ports]\nCOM2=%s\n' "$CALLS" "$DEVICE" >"$SETTINGS"
mkdir -p "$TMP/home" "$TMP/runtime"
chmod 700 "$TMP/runtime"

# A private HOME and nothing that points elsewhere: the run leaves no trace.
timeout -k 5 60 env -u APPDATA -u XDG_CONFIG_HOME -u XDG_CACHE_HOME \
    -u XDG_DATA_HOME -u XDG_STATE_HOME -u DISPLAY -u WAYLAND_DISPLAY \
    HOME="$TMP/home" XDG_RUNTIME_DIR="$TMP/runtime" QT_QPA_PLATFORM=offscreen \
    "$PROGRAM" -i "$SETTINGS" >"$TMP/Kalvorin.log" 2>&1 &
RUNNING=$!

# The demo sends a call line every 3 s; give it up to 15 s.
i=0
while [ ! -f "$CALLS" ] || [ "$(wc -l <"$CALLS")" -lt 1 ]; do
    i=$((i + 1))
    [ "$i" -le 150 ] || fail "no call line in $CALLS after 15 s"
    kill -0 "$RUNNING" 2>/dev/null || fail "the program ended early"
    sleep 0.1
done

kill -TERM "$RUNNING" 2>/dev/null || true
status=0
wait "$RUNNING" || status=$?
RUNNING=""
kill -TERM "$SIMULATOR" 2>/dev/null || true
wait "$SIMULATOR" || true
SIMULATOR=""
[ "$status" -eq 0 ] || fail "the program exited with $status after SIGTERM"

echo "--- calls file"
cat "$CALLS"
echo "--- program output"
cat "$TMP/Kalvorin.log"
echo "package-smoke: OK ($PROGRAM received calls and ended with 0)"
