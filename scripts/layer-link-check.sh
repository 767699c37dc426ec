#!/bin/sh
# The linker launcher of the layer link checks (cmake/LayerFence.cmake): runs
# the link of one layer on its own, with --no-undefined, and when it fails
# says which rule the undefined symbols above break.
# Usage: layer-link-check.sh <layer> <rule> <link command...>
layer="$1"
rule="$2"
shift 2
"$@" && exit 0
status=$?
echo "layer fence: the layer '$layer' calls what neither it nor a layer below it defines (the undefined references above)" >&2
echo "  rule: $rule" >&2
exit "$status"
