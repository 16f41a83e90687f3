#!/usr/bin/env bash
# Takes the documentation's screenshots under Xvfb: the main window (each tab), the
# output graph window and the About dialog, as they look right after start-up, then,
# against the armband simulator, the output graph during a recording and the model
# report after Train Model, into docs/screenshots/. VEMORA_BUILD_DIR chooses the build
# directory (default build/).
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
out="$repo/docs/screenshots"

"$repo/scripts/install-deps.sh"
vemora_build_targets vemora_screenshots vemora_armband_sim pictures >/dev/null

workdir=$(mktemp -d)
finish() {
  vemora_stop_simulator
  rm -rf "$workdir"
}
trap finish EXIT
vemora_copy_pictures "$workdir"
mkdir -p "$out"
# Four gestures, each a pattern of its own, a new one at each start of transmission.
vemora_start_simulator "$workdir" --rate 50 --schedule start --gestures 4

cd "$workdir"
VEMORA_EXTRA_PORTS=$simulator_port vemora_xvfb_run "$build/src/app/vemora_screenshots" "$out"
