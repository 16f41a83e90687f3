#!/usr/bin/env bash
# The command-line tool as a new user meets it: a session recorded in the window (on an
# invisible screen, Xvfb, with the armband simulator: Connect, Calibrate, three gestures
# of 5 s, Save Session), then, with no display at all, `vemora_cli` describes the saved
# files, trains a model on them, judges it, classifies the session with it and exports it
# as BDF+, which an independent reader checks (scripts/check-bdf.py). Every command and
# its output go to OUT/walkthrough.txt; the files it wrote stay in OUT.
#
#   scripts/cli-walkthrough.sh [OUT]        OUT default dist/cli-walkthrough
#
# Only the simulator's port is scanned (VEMORA_PORTS), so no port of the machine is
# touched.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=window_session.sh
. "$(dirname "$0")/window_session.sh"

out=${1:-$repo/dist/cli-walkthrough}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cli=$build/src/cli/vemora_cli

if [ -z "${VEMORA_INSIDE_XVFB:-}" ]; then
  "$repo/scripts/install-deps.sh" xdotool python3
  vemora_build_targets vemora_quelto vemora_armband_sim vemora_cli pictures >/dev/null
  rm -rf "${out:?}"/*
  # The recording, in the window on an invisible screen.
  VEMORA_INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$out"
  # The rest with no display: the command-line tool needs none.
  unset DISPLAY WAYLAND_DISPLAY
  cd "$out/session"
  stamp=$(find . -maxdepth 1 -name '*raw_closed.csv' -printf '%f\n' | sed 's/raw_closed.csv$//')
  [ -n "$stamp" ] || {
    echo "$(basename "$0"): the window saved no session" >&2
    exit 1
  }
  # run COMMAND...: the command as the user types it (vemora_cli from the build), then
  # what it prints, both streams.
  run() {
    echo "\$ ${*/#$cli/vemora_cli}"
    "$@" 2>&1
    echo
  }
  {
    echo "# DISPLAY is ${DISPLAY:-unset}; the session was recorded in the window as $stamp"
    run ls
    run "$cli" info "${stamp}raw_closed.csv"
    run "$cli" train "$stamp" --groups FMG,GRAVITY -o model.sav
    run "$cli" info model.sav
    run "$cli" evaluate "$stamp" --groups FMG,GRAVITY --csv report.csv --json report.json
    run "$cli" predict model.sav "$stamp" -o predicted.csv
    run "$cli" export "$stamp" --bdf session.bdf
    run "$repo/scripts/check-bdf.py" session.bdf "${stamp}"raw_*.csv
    run sha256sum "${stamp}"raw_*.csv
  } | tee "$out/walkthrough.txt"
  exit 0
fi

scratch=$(mktemp -d)
work=$out/session
program_pid=""
finish() {
  stop_program_and_simulator
  rm -rf "$scratch" "$work/icons" "$work/hand_pic"
}
trap finish EXIT
fail() {
  echo "$(basename "$0"): $*" >&2
  tail -n 30 "$out/console.txt" >&2 || true
  exit 1
}

# Each start of transmission brings the next gesture's pattern.
vemora_start_simulator "$scratch" --rate 50 --schedule start --seed 11
start_linux_program "$work"
find_window
connect_calibrate_and_record "$work" 5 closed flexion spread
wait_for_command 3 3 120
sleep 2
click 20 10 # File
click 75 33 # Save Session
wait_for_line "Raw data saved" 30
sleep 1
