#!/usr/bin/env bash
# Runs the real program with its standard output piped into a reader that never reads,
# as `vemora_quelto | sleep READER_SECONDS` does, and shows that nothing an operator does
# waits for that output. The pipe (64 KiB) is full after about nine seconds of streaming
# at 120 frames a second; the script prints how many bytes wait in it at each step.
#
#   scripts/measure_full_pipe.sh [SECONDS_PER_GESTURE [READER_SECONDS]]   (15 and 90)
#
# Under Xvfb, against the armband simulator at 120 frames a second, driven by clicks
# (xdotool): Connect, Calibrate, a first recording of two gestures of SECONDS_PER_GESTURE
# each with Reset calibration clicked in the middle of it, then Save Session. The rows of
# the raw files are compared with the frames the simulator sent (its log gives the count
# at the recording's last end of transmission; a frame still on the way when a gesture's
# time is up is drained, by design). Then Calibrate, Train Model, a live test of 5 s and
# Stop. Reset calibration and Stop are timed from the click to the simulator's report of
# the command ("4", "3"; the simulator reports every 0.2 s). Once the reader has exited
# (the pipe is closed), Save Session again: the program must still be alive.
#
# Environment: VEMORA_BUILD_DIR (default build/). Needs xvfb-run, xdotool and python3.
set -euo pipefail

seconds=${1:-15}
reader_seconds=${2:-90}
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

for tool in xvfb-run xdotool python3; do
  command -v "$tool" >/dev/null || { echo "measure: $tool is needed" >&2; exit 2; }
done

if [ "${1:-}" != "--inside-xvfb" ]; then
  vemora_build_targets vemora_quelto vemora_armband_sim pictures >/dev/null
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --inside-xvfb "$seconds" "$reader_seconds" \
    "$build"
fi
seconds=$2
reader_seconds=$3
build=$4

scratch=$(mktemp -d)
program_pid=""
pipeline_pid=""
finish() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  vemora_stop_simulator
  sleep 2
  if [ -n "$program_pid" ]; then kill -9 "$program_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap finish EXIT

vemora_start_simulator "$scratch" --rate 120
export VEMORA_EXTRA_PORTS=$simulator_port

vemora_copy_pictures "$scratch/work"
# The program's standard output is a pipe into `sleep`, which never reads it.
(cd "$scratch/work" && bash -c 'echo $$ >../program.pid; exec "$0" 2>../program.err' \
  "$build/src/app/vemora_quelto" | sleep "$reader_seconds") &
pipeline_pid=$!
reader_started=$SECONDS
for _ in $(seq 50); do [ -s "$scratch/program.pid" ] && break; sleep 0.1; done
program_pid=$(cat "$scratch/program.pid")

window=$(xdotool search --sync --onlyvisible --name "^Vemora Quelto$" | head -n 1)
xdotool windowmove --sync "$window" 0 0
sleep 1

# Places in the window (its client area at the screen's 0,0), measured on a screenshot
# of the window under Xvfb.
click() { xdotool mousemove --sync "$1" "$2" click 1; sleep 0.3; }
# The bytes waiting in the program's standard output pipe (FIONREAD on its read side).
pipe_bytes() {
  python3 - "$program_pid" <<'EOF'
import fcntl, os, struct, sys, termios
fd = os.open(f"/proc/{sys.argv[1]}/fd/1", os.O_RDONLY | os.O_NONBLOCK)
print(struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0])
EOF
}
commands_of() { grep -c "^command b'$1'" "$scratch/simulator.log" || true; }
# Seconds from now until the simulator has reported command $1 $2 times in all.
time_until_command() {
  local start=$EPOCHREALTIME
  for _ in $(seq 200); do
    [ "$(commands_of "$1")" -ge "$2" ] && break
    sleep 0.05
  done
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }'
}
alive() { kill -0 "$program_pid" 2>/dev/null && echo alive || echo "GONE"; }
# Waits until the simulator has reported command $1 $2 times in all (at most $3 s).
wait_for_command() {
  local deadline=$((SECONDS + $3))
  until [ "$(commands_of "$1")" -ge "$2" ]; do
    if [ $SECONDS -ge $deadline ]; then echo "measure: no command '$1' in time" >&2; exit 1; fi
    sleep 0.2
  done
}

click 146 213   # Connect
wait_for_command 0 1 30
sleep 2
click 413 197   # Calibrate
wait_for_command 5 1 30
sleep 2         # the job ends and the Record tab opens
click 140 50    # the Record tab
click 222 130   # the recording-time field
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 50 "$seconds"
click 304 119   # the first gesture's box
click 304 139   # the second gesture's box
echo "before the recording: $(pipe_bytes) bytes wait in the pipe"
click 100 172   # Start recording
sleep $((seconds / 2 + 6))
echo "mid-recording: $(pipe_bytes) bytes wait in the pipe; Reset calibration clicked"
click 50 50     # the Setup tab
click_reset_at=$(commands_of 4)
click 413 267   # Reset calibration
echo "Reset calibration: the armband had '4' $(time_until_command 4 $((click_reset_at + 1))) s after the click"
# The end of the recording: the second end of transmission.
for _ in $(seq $((4 * seconds + 120))); do [ "$(commands_of 3)" -ge 2 ] && break; sleep 0.5; done
sleep 1
frames_sent=$(grep "^command b'3'" "$scratch/simulator.log" | tail -n 1 |
  sed -E 's/.* ([0-9]+) frames sent$/\1/')
echo "after the recording: $(pipe_bytes) bytes wait in the pipe; the program is $(alive)"

click 20 10     # File
click 75 33     # Save Session
sleep 2
rows=0
for file in "$scratch"/work/*raw_*.csv; do rows=$((rows + $(wc -l <"$file") - 1)); done
echo "recording: 2 gestures x ${seconds} s at 120 frames/s (about $((240 * seconds)) frames)"
echo "frames the simulator sent: $frames_sent; rows saved: $rows = $((rows / 20)) frames;" \
  "not recorded: $((frames_sent - rows / 20)) (still on the way when a gesture's time" \
  "was up: drained at its end of transmission)"

click 413 197   # Calibrate (Reset calibration asked for it)
wait_for_command 5 2 30
sleep 2
click 140 50    # the Record tab
click 133 365   # Train Model
sleep 5
click 235 50    # the Testing tab
starts_before=$(commands_of 2)
click 115 222   # Start
sleep 5
echo "live test started: $([ "$(commands_of 2)" -gt "$starts_before" ] && echo yes || echo NO);" \
  "$(pipe_bytes) bytes wait in the pipe; Stop clicked"
ends_before=$(commands_of 3)
click 243 222   # Stop
echo "Stop: the armband had '3' $(time_until_command 3 $((ends_before + 1))) s after the click"

# The reader exits: from now on the pipe is closed and every write to it fails.
left=$((reader_seconds - (SECONDS - reader_started) + 1))
[ "$left" -gt 0 ] && sleep "$left"
echo "the reader exited after ${reader_seconds} s; the program is $(alive)"
touch "$scratch/before_second_save"
sleep 1
click 20 10     # File
click 75 33     # Save Session, its console lines into a closed pipe
sleep 2
echo "Save Session into a closed pipe: $(find "$scratch/work" -name '*.csv' \
  -newer "$scratch/before_second_save" | wc -l) files written; the program is $(alive)"
