#!/usr/bin/env bash
# Takes the documentation's screenshots under Xvfb: the main window (each tab), the
# output graph window and the About dialog, as they look right after start-up, into
# docs/screenshots/. VEMORA_BUILD_DIR chooses the build directory (default build/).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VEMORA_BUILD_DIR:-$repo/build}
out="$repo/docs/screenshots"

"$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target vemora_screenshots pictures >/dev/null

workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
cp -r "$build/resources/icons" "$build/resources/hand_pic" "$workdir/"
mkdir -p "$out"

cd "$workdir"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/src/app/vemora_screenshots" "$out"
