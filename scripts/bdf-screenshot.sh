#!/usr/bin/env bash
# Opens a BDF+ file in the field's viewer, Debian's edfbrowser, on an invisible screen
# (Xvfb), its window filling the screen, and saves a screenshot.
#
#   scripts/bdf-screenshot.sh FILE.bdf [PNG]      PNG default docs/screenshots/bdf_edfbrowser.png
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

bdf=$(realpath "$1")
png=$(realpath -m "${2:-$repo/docs/screenshots/bdf_edfbrowser.png}")
if [ -z "${VEMORA_INSIDE_XVFB:-}" ]; then
  "$repo/scripts/install-deps.sh" edfbrowser xdotool imagemagick
  export VEMORA_INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$bdf" "$png"
fi

# A home of its own: edfbrowser keeps its settings there, and none of the user's apply.
home=$(mktemp -d)
trap 'kill "$viewer" 2>/dev/null || true; rm -rf "$home"' EXIT
HOME=$home edfbrowser "$bdf" >/dev/null 2>&1 &
viewer=$!
window=""
for _ in $(seq 60); do
  window=$(xdotool search --onlyvisible --pid "$viewer" 2>/dev/null | tail -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || {
  echo "$(basename "$0"): edfbrowser showed no window" >&2
  exit 1
}
sleep 2
# A viewer with no settings yet first asks which signals to show: all of them (they are
# selected), then the dialog closes.
dialog=$(xdotool search --onlyvisible --name '^Add signals$' 2>/dev/null | head -n 1 || true)
if [ -n "$dialog" ]; then
  xdotool windowmove "$dialog" 0 0 windowsize "$dialog" 1600 1000
  sleep 1
  xdotool mousemove 691 976 click 1 # Add signal(s)
  sleep 1
  xdotool mousemove 1547 976 click 1 # Close
  sleep 1
fi
window=$(xdotool search --onlyvisible --name "EDFbrowser$" | head -n 1)
xdotool windowmove "$window" 0 0 windowsize "$window" 1600 1000
sleep 2
# Each trace scaled to its own band (Amplitude, Fit to pane), centred (Adjust offset).
xdotool mousemove 283 10 click 1 sleep 1 mousemove 323 34 click 1
sleep 1
xdotool mousemove 283 10 click 1 sleep 1 mousemove 329 59 click 1
sleep 3
import -window root "$png"
echo "Screenshot: $png"
