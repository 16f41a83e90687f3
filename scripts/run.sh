#!/usr/bin/env bash
# Builds the program and runs it in a working directory of its own, with the armband
# simulator beside it (or with a real armband).
#
#   scripts/run.sh                          with the simulator
#   scripts/run.sh -- --rate 100 --seed 7   simulator options after "--"
#   scripts/run.sh --no-sim                 with a real armband on /dev/rfcomm*
#
# Environment:
#   VEMORA_WORKDIR    the working directory: icons/, hand_pic/ and the session files
#                     (default: $HOME/vemora-session; must lie outside the source tree)
#   VEMORA_BUILD_DIR  the build directory (default: build/ in the source tree)
#
# The working directory keeps pictures of your own: ours are copied only where missing or
# older. Without a display the program runs under xvfb-run (an invisible screen).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${VEMORA_BUILD_DIR:-$repo/build}
workdir=${VEMORA_WORKDIR:-$HOME/vemora-session}
use_simulator=1
simulator_arguments=()

while [ $# -gt 0 ]; do
  case $1 in
    --no-sim) use_simulator=0 ;;
    --) shift; simulator_arguments=("$@"); break ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done

"$repo/scripts/install-deps.sh"

cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target vemora_quelto vemora_armband_sim pictures

# Session files land in the working directory; keep them out of the source tree.
mkdir -p "$workdir"
workdir=$(cd "$workdir" && pwd -P)
case "$workdir/" in
  "$(cd "$repo" && pwd -P)/"*)
    echo "run.sh: VEMORA_WORKDIR ($workdir) must lie outside the source tree" >&2
    exit 2 ;;
esac
for folder in icons hand_pic; do
  mkdir -p "$workdir/$folder"
  cp -r -u "$build/resources/$folder/." "$workdir/$folder/"
done

scratch=$(mktemp -d)
simulator_pid=""
stop_simulator() {
  if [ -n "$simulator_pid" ]; then
    kill "$simulator_pid" 2>/dev/null || true
    wait "$simulator_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap stop_simulator EXIT
trap 'exit 130' INT TERM

if [ "$use_simulator" -eq 1 ]; then
  "$build/src/sim/vemora_armband_sim" --port-file "$scratch/port" "${simulator_arguments[@]}" \
    >"$scratch/simulator.log" 2>&1 &
  simulator_pid=$!
  for _ in $(seq 100); do
    [ -s "$scratch/port" ] && break
    if ! kill -0 "$simulator_pid" 2>/dev/null; then
      echo "run.sh: the simulator did not start:" >&2
      cat "$scratch/simulator.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  if [ ! -s "$scratch/port" ]; then
    echo "run.sh: the simulator gave no port within 10 s" >&2
    exit 1
  fi
  port=$(head -n 1 "$scratch/port")
  export VEMORA_EXTRA_PORTS="$port${VEMORA_EXTRA_PORTS:+:$VEMORA_EXTRA_PORTS}"
  echo "Armband simulator on $port (its log: $scratch/simulator.log while it runs)"
else
  echo "Using a real armband: bind it to /dev/rfcomm0 first (see README)"
fi

echo "Working directory: $workdir"
cd "$workdir"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$build/src/app/vemora_quelto"
else
  echo "No display: running under xvfb-run, on a screen nobody sees (Ctrl-C ends it)"
  xvfb-run -a "$build/src/app/vemora_quelto"
fi
