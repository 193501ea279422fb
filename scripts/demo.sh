#!/bin/sh
# Installs what is missing, builds, and runs the main job in a throw-away root.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" build
"$top/build/updater" -h
