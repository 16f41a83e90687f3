#!/usr/bin/env bash
# Measures what a long recording costs the real program in resident memory.
#
#   scripts/measure_recording_memory.sh [SECONDS_PER_GESTURE]   (default 125)
#
# The program (vemora_quelto) runs under Xvfb against the armband simulator at its
# highest rate (120 frames a second, 2400 rows a second) and is driven by clicks
# (xdotool): Connect, Calibrate, then a first recording of two gestures of
# SECONDS_PER_GESTURE each; 125 s gives about 600,000 rows. VmRSS and VmHWM are read from
# /proc/<pid>/status right before Start recording and again once the recording has
# completed and the window has settled. The rows are counted from the program's own
# console lines ("Data length: 208" is one whole frame, 20 rows).
#
# Environment: VEMORA_BUILD_DIR (default build/). Needs xvfb-run and xdotool.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
seconds=${1:-125}

for tool in xvfb-run xdotool; do
  command -v "$tool" >/dev/null || { echo "measure: $tool is needed" >&2; exit 2; }
done

# Always on an invisible screen of its own: the clicks below land at fixed places.
if [ -z "${VEMORA_INSIDE_XVFB:-}" ]; then
  vemora_build_targets vemora_quelto vemora_armband_sim pictures >/dev/null
  VEMORA_INSIDE_XVFB=1 vemora_xvfb_run "$0" "$seconds"
  exit
fi

scratch=$(mktemp -d)
program_pid=""
finish() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
  vemora_stop_simulator
  rm -rf "$scratch"
}
trap finish EXIT

# The simulator at its highest rate, its port handed to the program.
vemora_start_simulator "$scratch" --rate 120
export VEMORA_EXTRA_PORTS=$simulator_port

mkdir -p "$scratch/work"
vemora_copy_pictures "$scratch/work"
log="$scratch/program.log"
(cd "$scratch/work" && exec "$build/src/app/vemora_quelto") >"$log" 2>&1 &
program_pid=$!

window=$(xdotool search --sync --onlyvisible --name "^Vemora Quelto$" | head -n 1)
xdotool windowmove --sync "$window" 0 0
sleep 1

# Places in the window (its client area at the screen's 0,0), measured on a screenshot of
# the form under Xvfb.
click() { xdotool mousemove --sync "$1" "$2" click 1; sleep 0.3; }
wait_for_line() {  # wait_for_line TEXT COUNT TIMEOUT_SECONDS
  local deadline=$((SECONDS + $3))
  until [ "$(grep -c -x -F "$1" "$log" || true)" -ge "$2" ]; do
    if [ $SECONDS -ge $deadline ]; then echo "measure: no '$1' in time" >&2; exit 1; fi
    sleep 0.5
  done
}
rss_kib() { awk -v key="$1:" '$1 == key { print $2 }' "/proc/$program_pid/status"; }

click 146 213   # Connect
wait_for_line "Connected = True" 1 30
sleep 1.5
click 413 197   # Calibrate
wait_for_line "Calibration finished." 1 10
sleep 0.5
click 140 50    # the Record tab
click 222 130   # the recording-time field
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 50 "$seconds"
click 304 119   # the first gesture's box
click 304 139   # the second gesture's box
sleep 2

before_rss=$(rss_kib VmRSS)
before_hwm=$(rss_kib VmHWM)
start=$SECONDS
click 100 172   # Start recording
wait_for_line "Transmission ended." 2 $((2 * seconds + 60))
sleep 3
after_rss=$(rss_kib VmRSS)
after_hwm=$(rss_kib VmHWM)
elapsed=$((SECONDS - start))

frames=$(grep -c -x "Data length: 208" "$log" || true)
rows=$((frames * 20))
growth_kib=$((after_rss - before_rss))
echo "recording: 2 gestures x ${seconds} s in ${elapsed} s, ${frames} frames, ${rows} rows"
echo "VmRSS before: ${before_rss} KiB, after: ${after_rss} KiB, growth: ${growth_kib} KiB"
echo "VmHWM before: ${before_hwm} KiB, after: ${after_hwm} KiB (peak while recording)"
awk -v g="$growth_kib" -v r="$rows" 'BEGIN {
  if (r == 0) { print "no rows recorded"; exit 1 }
  printf "growth per row: %.1f bytes (a row is 168); at 600,000 rows: %.1f MB\n",
         g * 1024 / r, g * 1024 / r * 600000 / 1e6 }'
