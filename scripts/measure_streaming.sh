#!/usr/bin/env bash
# The program against the floor, while recording and while testing: CPU time per second
# of streaming from the armband simulator at its top rate (120 frames a second), for the
# real window (bench_live_test_measure: one 30 s recording of one gesture, then a 30 s
# live test, after the usual Connect, Calibrate, four 2 s gestures, Train Model) and for
# the least reader of the same stream (bench_floor_reader: same port layer, same
# decoding, the same windows classified with the model the program trained, nothing
# else). The floor reads its own simulator over the same seconds as the program: it
# starts when the program's recording starts, and again when its live test starts, so
# that both see the same machine at the same time (this machine's cost of a wake-up
# changes from minute to minute), and both run on the same processor (the last one; the
# simulators on the others), since on a virtual machine each processor is its own share
# of the host. The medians of RUNS runs are printed last. CPU time is the processes' own
# (getrusage), not wall time: the machine may be shared.
#
#   scripts/measure_streaming.sh [RUNS [SECONDS]]   (defaults 5 and 30)
set -euo pipefail

# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
runs=${1:-5}
seconds=${2:-30}

vemora_build_targets bench_live_test_measure bench_floor_reader vemora_armband_sim pictures >/dev/null

scratch=$(mktemp -d)
program_pid=""
floor_simulator_pid=""
finish() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  vemora_stop_simulator
  simulator_pid=$floor_simulator_pid vemora_stop_simulator
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 130' INT TERM

vemora_copy_pictures "$scratch"
simulator_options=(--rate 120 --schedule cycle --cycle-seconds 2 --gestures 4)
# The measured processes on the last processor, everything else of this script on the others.
measured_on=()
if command -v taskset >/dev/null && [ "$(nproc)" -ge 2 ]; then
  last_cpu=$(($(nproc) - 1))
  taskset -p -c "0-$((last_cpu - 1))" $$ >/dev/null
  measured_on=(taskset -c "$last_cpu")
fi
# The floor's own simulator, then the program's, sending half a frame period apart: were
# their frames to come in step, or at a random offset from run to run, the reader woken
# second would often find the processor awake already and pay less for its wake-up than
# a reader alone does (on this virtual machine waking an idle processor is most of a
# frame's cost), so the ratio would move with the offset from run to run.
mkdir -p "$scratch/floor"
vemora_start_simulator "$scratch/floor" "${simulator_options[@]}" --pace-phase 0.5
floor_port=$simulator_port
floor_simulator_pid=$simulator_pid
vemora_start_simulator "$scratch" "${simulator_options[@]}" --pace-phase 0

value() { sed -n "s/^$1: //p" "$2" | head -n 1; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-4s %12s %12s %8s %12s %12s %8s %9s %7s %6s\n' run rec_program rec_floor rec_x \
  test_program test_floor test_x lines lost frames
: >"$scratch/results"
# wait_for_phase NAME: until the program says its measurement NAME starts.
wait_for_phase() {
  until grep -q -x "$1" "$scratch/phases" 2>/dev/null; do
    if ! kill -0 "$program_pid" 2>/dev/null; then
      cat "$scratch/figures.txt" >&2
      echo "$(basename "$0"): the program ended before its $1 started" >&2
      exit 1
    fi
    sleep 0.05
  done
}

for run in $(seq 1 "$runs"); do
  rm -f "$scratch/phases"
  (
    cd "$scratch"
    exec "${measured_on[@]}" env QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
      VEMORA_EXTRA_PORTS="$simulator_port" "$build/bench/bench_live_test_measure" \
      --record-seconds "$seconds" --seconds "$seconds" --save-model model.txt \
      --phase-file phases >console.log 2>figures.txt
  ) &
  program_pid=$!
  wait_for_phase recording
  "${measured_on[@]}" "$build/bench/bench_floor_reader" --port "$floor_port" \
    --seconds "$seconds" --record >"$scratch/floor_record.txt" &
  floor_pid=$!
  wait_for_phase testing
  wait "$floor_pid"
  "${measured_on[@]}" "$build/bench/bench_floor_reader" --port "$floor_port" \
    --seconds "$seconds" --test "$scratch/model.txt" >"$scratch/floor_test.txt"
  wait "$program_pid" || { cat "$scratch/figures.txt" >&2; exit 1; }
  program_pid=""

  rec_program=$(value "recording cpu seconds per second of streaming" "$scratch/figures.txt")
  test_program=$(value "cpu seconds per second of streaming" "$scratch/figures.txt")
  rec_floor=$(value "cpu seconds per second of streaming" "$scratch/floor_record.txt")
  test_floor=$(value "cpu seconds per second of streaming" "$scratch/floor_test.txt")
  lines=$(wc -l <"$scratch/console.log")
  # The console says so in a line of its own when it had to drop or could not write any.
  lost=$(sed -n -E 's/^Console: ([0-9]+) lines (dropped|could not).*/\1/p' "$scratch/console.log" |
    awk '{ s += $1 } END { print s + 0 }')
  # Whole frames the live test read (after its "Transmission started...").
  frames=$(awk '/^Transmission started/ { n = 0 } /^Data length: 208$/ { ++n } END { print n + 0 }' \
    "$scratch/console.log")
  rec_x=$(awk -v a="$rec_program" -v b="$rec_floor" 'BEGIN { printf "%.2f", a / b }')
  test_x=$(awk -v a="$test_program" -v b="$test_floor" 'BEGIN { printf "%.2f", a / b }')
  printf '%-4s %12s %12s %8s %12s %12s %8s %9s %7s %6s\n' "$run" "$rec_program" "$rec_floor" \
    "$rec_x" "$test_program" "$test_floor" "$test_x" "$lines" "$lost" "$frames"
  echo "$rec_program $rec_floor $rec_x $test_program $test_floor $test_x $lines $lost" >>"$scratch/results"
  grep '^  thread\|^recording\|^cpu' "$scratch/figures.txt" >"$scratch/threads.$run"
done

echo
echo "medians of $runs runs of ${seconds} s (CPU seconds per second of streaming):"
for column in 1 2 3 4 5 6; do
  name=$(echo "rec_program rec_floor rec_x test_program test_floor test_x" | cut -d' ' -f"$column")
  printf '  %-13s %s\n' "$name" "$(awk -v c="$column" '{ print $c }' "$scratch/results" | median)"
done
echo "console lines written per run: $(awk '{ print $7 }' "$scratch/results" | tr '\n' ' ')"
echo "console lines lost per run: $(awk '{ print $8 }' "$scratch/results" | tr '\n' ' ')"
echo "threads of the last run:"
cat "$scratch/threads.$runs"
