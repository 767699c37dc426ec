#!/bin/sh
# Builds everything and runs every test. Usage: scripts/test.sh [build-dir] [extra cmake args...]
set -eu
cd "$(dirname "$0")/.."

scripts/install-deps.sh

BUILD_DIR="${1:-build}"
[ $# -gt 0 ] && shift
JOBS="$(nproc)"

cmake -S . -B "$BUILD_DIR" "$@"
cmake --build "$BUILD_DIR" -j "$JOBS"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
