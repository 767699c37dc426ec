#!/bin/sh
# Builds the program and runs it against a simulated telephone system on a
# pseudo-terminal. Without a display it runs offscreen and prints the calls
# file as it grows. Ctrl-C ends everything; the settings are saved.
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)" --target Kalvorin linesim

DEMO="$PWD/build/demo"
mkdir -p "$DEMO"
DEVICE="$DEMO/ttyDEMO"
CALLS="$DEMO/Anrufe.txt"
SETTINGS="$DEMO/Kalvorin.ini"

build/tools/linesim --link "$DEVICE" --demo >/dev/null &
SIMULATOR=$!
# The program looks for its port once, at start: wait for the device.
for _ in 1 2 3 4 5 6 7 8 9 10; do [ -e "$DEVICE" ] && break; sleep 0.2; done

# A settings file of the demo's own, whose COM2 is the simulated device. The
# program keeps its other settings in it from run to run.
if [ ! -f "$SETTINGS" ]; then
    printf '[General]\nCallsFile=%s\n\n[Ports]\nCOM2=%s\n' "$CALLS" "$DEVICE" >"$SETTINGS"
fi
touch "$CALLS"

PRINTER=""
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "no display: running offscreen; the calls file ($CALLS) follows. Ctrl-C ends."
    export QT_QPA_PLATFORM=offscreen
    tail -n 0 -f "$CALLS" &
    PRINTER=$!
else
    echo "Marbelin runs in the notification area; calls go to $CALLS. Ctrl-C ends."
fi

build/Kalvorin -i "$SETTINGS" &
PROGRAM=$!

stop() {
    kill -TERM "$PROGRAM" 2>/dev/null || true
    wait "$PROGRAM" 2>/dev/null || true
    kill -TERM "$SIMULATOR" ${PRINTER:+"$PRINTER"} 2>/dev/null || true
}
trap 'stop; exit 0' INT TERM HUP
wait "$PROGRAM" || true
stop
