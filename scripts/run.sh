#!/usr/bin/env bash
# Builds the program and runs it in a working directory of its own, with the armband
# simulator beside it (or with a real armband).
#
#   scripts/run.sh                          with the simulator
#   scripts/run.sh -- --rate 100 --seed 7   simulator options after "--"
#   scripts/run.sh --no-sim                 with a real armband on /dev/rfcomm*
#   scripts/run.sh --wearer [SECONDS]       the simulator plays a wearer who follows the
#                                           Motion Test's prompts after SECONDS (0.4):
#                                           record the gestures right after Connect,
#                                           train, then Control, Motion Test...
#
# Environment:
#   VEMORA_WORKDIR    the working directory: icons/, hand_pic/ and the session files
#                     (default: $HOME/vemora-session; must lie outside the source tree)
#   VEMORA_BUILD_DIR  the build directory (default: build/ in the source tree)
#
# The working directory keeps pictures of your own: ours are copied only where missing or
# older. Without a display the program runs under xvfb-run (an invisible screen).
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

workdir=${VEMORA_WORKDIR:-$HOME/vemora-session}
use_simulator=1
simulator_arguments=()
wearer_reaction=""

while [ $# -gt 0 ]; do
  case $1 in
    --no-sim) use_simulator=0 ;;
    --wearer)
      wearer_reaction=0.4
      if [[ ${2:-} =~ ^[0-9]+(\.[0-9]+)?$ ]]; then wearer_reaction=$2; shift; fi ;;
    --) shift; simulator_arguments=("$@"); break ;;
    -h|--help) sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done

"$repo/scripts/install-deps.sh"

vemora_build_targets vemora_quelto vemora_armband_sim pictures

# Session files land in the working directory; keep them out of the source tree.
mkdir -p "$workdir"
workdir=$(cd "$workdir" && pwd -P)
case "$workdir/" in
  "$(cd "$repo" && pwd -P)/"*)
    echo "run.sh: VEMORA_WORKDIR ($workdir) must lie outside the source tree" >&2
    exit 2 ;;
esac
vemora_copy_pictures "$workdir"

scratch=$(mktemp -d)
finish() {
  vemora_stop_simulator
  rm -rf "$scratch"
}
trap finish EXIT
trap 'exit 130' INT TERM

wearer_fifo=""
if [ "$use_simulator" -eq 1 ] && [ -n "$wearer_reaction" ]; then
  wearer_fifo=$scratch/wearer
  simulator_arguments=(--wearer-control "$wearer_fifo" --reaction-seconds "$wearer_reaction"
    "${simulator_arguments[@]}")
fi

if [ "$use_simulator" -eq 1 ]; then
  vemora_start_simulator "$scratch" "${simulator_arguments[@]}"
  export VEMORA_EXTRA_PORTS="$simulator_port${VEMORA_EXTRA_PORTS:+:$VEMORA_EXTRA_PORTS}"
  echo "Armband simulator on $simulator_port (its log: $scratch/simulator.log while it runs)"
else
  echo "Using a real armband: bind it to /dev/rfcomm0 first (see README)"
fi

echo "Working directory: $workdir"
cd "$workdir"
program=("$build/src/app/vemora_quelto")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under xvfb-run, on a screen nobody sees (Ctrl-C ends it)"
  program=(vemora_xvfb_run "${program[@]}")
fi
if [ -n "$wearer_fifo" ]; then
  echo "The simulated wearer follows the Motion Test's prompts after $wearer_reaction s"
  "${program[@]}" | "$repo/scripts/wearer_bridge.sh" "$wearer_fifo"
else
  "${program[@]}"
fi
