#!/usr/bin/env bash
# Runs the program (build/) on an invisible screen (Xvfb) against the armband simulator
# stalling in the middle of a frame, as a Bluetooth link does, and checks the recording:
# clicks through Connect, Calibrate and a recording of two gestures, saves the session,
# and compares every saved raw row with the frames the simulator sent
# (scripts/check-recorded-frames.py). The console, the saved files, the simulator's
# frame log and the check's report land in OUT.
#
#   scripts/run-stall-session.sh [OUT] [-- SIMULATOR OPTIONS...]
#
#   OUT       default dist/stall-session
#   options   default: every 40th frame stalls 700 ms after 100 bytes
#             (--mid-stall-every 40 --mid-stall-bytes 100 --mid-stall-seconds 0.7)
#
# Only the simulator's port is scanned (VEMORA_PORTS), so no port of the machine is
# touched.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=window_session.sh
. "$(dirname "$0")/window_session.sh"

out=$repo/dist/stall-session
if [ $# -gt 0 ] && [ "$1" != "--" ]; then
  out=$1
  shift
fi
[ "${1:-}" = "--" ] && shift
stall_options=("$@")
[ ${#stall_options[@]} -eq 0 ] &&
  stall_options=(--mid-stall-every 40 --mid-stall-bytes 100 --mid-stall-seconds 0.7)
mkdir -p "$out"
out=$(cd "$out" && pwd)

if [ -z "${VEMORA_INSIDE_XVFB:-}" ]; then
  "$repo/scripts/install-deps.sh" xdotool python3
  vemora_build_targets vemora_quelto vemora_armband_sim pictures >/dev/null
  export VEMORA_INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$out" -- "${stall_options[@]}"
fi

scratch=$(mktemp -d)
work=$scratch/work
program_pid=""
finish() {
  stop_program_and_simulator
  rm -rf "$scratch"
}
trap finish EXIT

rm -f "$out"/*.csv "$out"/frames.log
# Each start of transmission brings the next gesture pattern; the frame log is written
# when the simulator stops.
vemora_start_simulator "$scratch" --rate 50 --schedule start --seed 7 \
  --frame-log "$out/frames.log" "${stall_options[@]}"
start_linux_program "$work"

fail() {
  echo "$(basename "$0"): $*" >&2
  tail -n 30 "$out/console.txt" >&2 || true
  exit 1
}
find_window

listed=$(find "$work/hand_pic" -maxdepth 1 -name '*.png' -printf '%f\n')
gestures=(closed spread)
connect_calibrate_and_record "$work" 4 "${gestures[@]}"
wait_for_command 3 2 90
wait_until 30 "no link line for each gesture" \
  test "$(grep -c '^Link: ' "$out/console.txt")" -ge 2
sleep 1
click 20 10 # File
click 75 33 # Save Session
wait_for_line "Raw data saved" 30
sleep 1
cp "$work"/*.csv "$out/"
stop_program_and_simulator # the simulator writes its frame log

echo "Link lines:"
grep '^Link: \|^Stream re-aligned' "$out/console.txt"
# The raw files in the order recorded: the gestures' order in the list.
raw_files=()
while read -r picture; do
  for gesture in "${gestures[@]}"; do
    [ "$picture" = "$gesture.png" ] && raw_files+=("$(ls "$out"/*raw_"$gesture".csv)")
  done
done <<<"$listed"
python3 "$repo/scripts/check-recorded-frames.py" "$out/frames.log" "${raw_files[@]}" |
  tee "$out/check.txt"
