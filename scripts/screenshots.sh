#!/usr/bin/env bash
# Takes the documentation's screenshots under Xvfb: the main window (each tab), the
# output graph window and the About dialog, as they look right after start-up, into
# docs/screenshots/. VEMORA_BUILD_DIR chooses the build directory (default build/).
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
out="$repo/docs/screenshots"

"$repo/scripts/install-deps.sh"
vemora_build_targets vemora_screenshots pictures >/dev/null

workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
vemora_copy_pictures "$workdir"
mkdir -p "$out"

cd "$workdir"
vemora_xvfb_run "$build/src/app/vemora_screenshots" "$out"
