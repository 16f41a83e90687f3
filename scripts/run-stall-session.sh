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

for tool in xvfb-run xdotool python3; do
  command -v "$tool" >/dev/null || {
    echo "$(basename "$0"): $tool is needed" >&2
    exit 2
  }
done
if [ -z "${VEMORA_INSIDE_XVFB:-}" ]; then
  vemora_build_targets vemora_quelto vemora_armband_sim pictures >/dev/null
  export VEMORA_INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$out" -- "${stall_options[@]}"
fi

scratch=$(mktemp -d)
work=$scratch/work
program_pid=""
finish() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  vemora_stop_simulator
  rm -rf "$scratch"
}
trap finish EXIT

rm -f "$out"/*.csv "$out"/frames.log
# Each start of transmission brings the next gesture pattern; the frame log is written
# when the simulator stops.
vemora_start_simulator "$scratch" --rate 50 --schedule start --seed 7 \
  --frame-log "$out/frames.log" "${stall_options[@]}"
mkdir -p "$work"
vemora_copy_pictures "$work"
export VEMORA_PORTS=$simulator_port
(cd "$work" && exec "$build/src/app/vemora_quelto" >"$out/console.txt" 2>"$scratch/stderr.txt") &
program_pid=$!

fail() {
  echo "$(basename "$0"): $*" >&2
  tail -n 30 "$out/console.txt" >&2 || true
  exit 1
}
window=""
for _ in $(seq 120); do
  window=$(xdotool search --onlyvisible --name "^Vemora Quelto$" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window showed"
  sleep 0.5
done
[ -n "$window" ] || fail "no window within 60 s"
xdotool windowmove --sync "$window" 0 0 || true
sleep 2
eval "$(xdotool getwindowgeometry --shell "$window")"
# shellcheck disable=SC2153 # WIDTH, HEIGHT, X, Y come from xdotool's --shell output
frame=$(((WIDTH - 936) / 2))
left=$((X + frame))
top=$((Y + HEIGHT - 493 - frame))
click() {
  xdotool mousemove --sync $((left + $1)) $((top + $2)) click 1
  sleep 0.4
}
wait_until() {
  local deadline=$((SECONDS + $1)) message=$2
  shift 2
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "$message"
    sleep 0.2
  done
}
commands_of() { grep -c "^command b'$1'" "$scratch/simulator.log" || true; }
has_commands() { [ "$(commands_of "$1")" -ge "$2" ]; }

click 146 213 # Connect
wait_until 30 "no connection" grep -q "^Connected at port" "$out/console.txt"
sleep 1
click 413 197 # Calibrate
wait_until 30 "no calibration" has_commands 5 1
sleep 2
click 140 50  # the Record tab
click 222 130 # the recording-time field
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 50 "4"
listed=$(find "$work/hand_pic" -maxdepth 1 -name '*.png' -printf '%f\n')
gestures=(closed spread)
for gesture in "${gestures[@]}"; do
  row=$(echo "$listed" | grep -n -x "$gesture.png" | cut -d: -f1)
  [ -n "$row" ] || fail "no picture $gesture.png"
  click 292 $((118 + (row - 1) * 19))
done
click 100 172 # Start recording
wait_until 90 "the recording did not end" has_commands 3 2
wait_until 30 "no link line for each gesture" \
  test "$(grep -c '^Link: ' "$out/console.txt")" -ge 2
sleep 1
click 20 10 # File
click 75 33 # Save Session
wait_until 30 "nothing saved" grep -q "^Raw data saved" "$out/console.txt"
sleep 1
cp "$work"/*.csv "$out/"
kill "$program_pid" 2>/dev/null || true
program_pid=""
vemora_stop_simulator # writes the frame log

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
