#!/bin/sh
# Checks that every C++ file of the project is formatted as .clang-format
# says, with the clang-format of Debian 12 (14; other versions format some
# constructs differently). Prints what differs and fails if anything does.
# Reformat a file with `clang-format-14 -i FILE`.
set -eu
cd "$(dirname "$0")/.."

FORMAT="${CLANG_FORMAT:-}"
if [ -z "$FORMAT" ]; then
    for candidate in clang-format-14 clang-format; do
        if command -v "$candidate" >/dev/null 2>&1; then
            FORMAT="$candidate"
            break
        fi
    done
fi
[ -n "$FORMAT" ] || { echo "check-format: clang-format (14) is not installed" >&2; exit 1; }
"$FORMAT" --version | grep -q 'version 14\.' ||
    echo "check-format: warning: $("$FORMAT" --version) is not version 14; it may disagree" >&2

# The files git knows, so that build folders and generated sources stay out.
if git ls-files -z '*.cpp' '*.h' | xargs -0 "$FORMAT" --dry-run --Werror; then
    echo "check-format: every C++ file is formatted"
else
    echo "check-format: the files above differ from .clang-format; run clang-format-14 -i on them" >&2
    exit 1
fi
