#!/usr/bin/env bash
# Measures a live test against the armband simulator at its top rate (120 frames a
# second, the most a 250000-baud link carries) and prints the figures:
#   - frames the simulator sent during the test against frames the program received
#     (none may be lost; counted from the program's own console lines);
#   - CPU time the program used per second of streaming, console lines included
#     (target: at most 0.03 s, 3 % of one core);
#   - the delay from a window's last frame arriving to its picture being set
#     (target: median under 5 ms), median, 99th percentile and worst.
#
#   scripts/measure_live_test.sh [--lsl] [--vote N] [--reject T] [SECONDS [CYCLE [graph]]]
#                                         (defaults 30, 2, graph closed, no post-processing)
#
# With "graph" as the third argument the output graph is open during the test and
# draws the live stream ten times a second; its CPU is then part of the figure.
#
# --vote and --reject turn on the post-processing of the live decisions for the test, as
# the Control menu does (a majority vote over the last N decisions, rejection below
# margin T); its cost is then in the CPU figure, and the program's "Control (...)" line
# is printed.
#
# --lsl runs the program with its Lab Streaming Layer outlets on (VEMORA_LSL=1) and a
# recorder's inlets on them (bench_lab_stream_inlet), whose figures follow the program's:
# the latency from a frame's read to its rows at the inlet, and what came. It runs the
# whole measurement inside a network namespace with loopback alone
# (scripts/in-loopback-namespace.sh); the outlets' cost is then in the CPU figure.
#
# The simulated wearer changes gesture every CYCLE seconds of streaming. A picture is set
# when the predicted gesture changes (the frame already shows it otherwise), so a short
# CYCLE (e.g. 0.25) gives many more picture changes to time, and more work to the GUI.
#
# The session before the test is made as an operator makes it (Connect, Calibrate, four
# gestures recorded for 2 s each, Train Model), in a scratch working directory with the
# project's pictures. The program's console goes to a file, as a terminal would cost more
# than the program itself. Qt runs offscreen unless QT_QPA_PLATFORM says otherwise.
# VEMORA_BUILD_DIR chooses the build directory (default build/).
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
control_options=()
lab_streams=false
while [ $# -gt 0 ]; do
  case $1 in
    --lsl)
      lab_streams=true
      shift
      ;;
    --vote | --reject)
      [ $# -ge 2 ] || { echo "$(basename "$0"): $1 needs a value" >&2; exit 2; }
      control_options+=("$1" "$2")
      shift 2
      ;;
    *) break ;;
  esac
done
seconds=${1:-30}
cycle=${2:-2}
graph_option=()
if [ "${3:-}" = graph ]; then
  graph_option=(--graph)
fi

lab_targets=()
if $lab_streams; then
  lab_targets=(bench_lab_stream_inlet)
fi
vemora_build_targets bench_live_test_measure vemora_armband_sim pictures "${lab_targets[@]}" >/dev/null
if $lab_streams && [ -z "${VEMORA_LOOPBACK_NAMESPACE:-}" ]; then
  # Built outside (the namespace has no network for apt-get); measured inside.
  exec "$repo/scripts/in-loopback-namespace.sh" "$0" --lsl "${control_options[@]}" "$@"
fi

scratch=$(mktemp -d)
finish() {
  vemora_stop_simulator
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 130' INT TERM

vemora_copy_pictures "$scratch"
vemora_start_simulator "$scratch" --rate 120 --schedule cycle --cycle-seconds "$cycle" --gestures 4

inlet_pid=""
if $lab_streams; then
  export VEMORA_LSL=1
  "$build/bench/bench_lab_stream_inlet" >"$scratch/inlet.txt" 2>"$scratch/inlet.log" &
  inlet_pid=$!
fi
(
  cd "$scratch"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} VEMORA_EXTRA_PORTS=$simulator_port \
    "$build/bench/bench_live_test_measure" --seconds "$seconds" "${graph_option[@]}" \
    "${control_options[@]}" >console.log 2>figures.txt
) || { cat "$scratch/figures.txt" >&2; exit 1; }
sleep 0.5  # the simulator reports the last command within 0.2 s

# The simulator reports each command with its count of frames sent at the moment of the
# report (within 0.2 s of the command). After an end of transmission it sends nothing, so
# the counts on the last two "3" lines (the last recording's and the test's) are exact,
# and their difference is what it sent during the test.
counts=$(grep "^command b'3'" "$scratch/simulator.log" | tail -n 2 | sed -E 's/.* ([0-9]+) frames sent$/\1/')
sent=$(( $(echo "$counts" | tail -n 1) - $(echo "$counts" | head -n 1) ))
# The program prints "Data length: N" for every frame it reads; the test's reads follow
# its (the last) "Transmission started...".
read -r received short < <(awk '
  /^Transmission started/ { whole = 0; short = 0 }
  /^Data length: / { if ($3 == 208) ++whole; else if ($3 > 0) ++short }
  END { print whole + 0, short + 0 }' "$scratch/console.log")
streamed=$(sed -n 's/^seconds streamed: //p' "$scratch/figures.txt")

echo "Live test of ${seconds} s against the simulator at 120 frames/s, gesture changing every ${cycle} s"
echo "frames sent: $sent"
echo "frames received: $received"
echo "short frames: $short"
awk -v r="$received" -v s="$streamed" 'BEGIN { printf "frames per second: %.1f\n", r / s }'
cat "$scratch/figures.txt"
echo "frames not received: $(( sent - received )) (frames still on the way when Stop ended the stream are drained, not classified)"
grep '^Control (' "$scratch/console.log" || true
echo "console lines written: $(wc -l <"$scratch/console.log")"
if [ -n "$inlet_pid" ]; then
  # The inlet ends when the program has closed its outlets.
  wait "$inlet_pid" || { cat "$scratch/inlet.log" >&2; exit 1; }
  echo "Lab Streaming Layer inlet:"
  grep -v '^  ' "$scratch/inlet.txt"
fi
