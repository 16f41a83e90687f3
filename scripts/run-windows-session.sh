#!/usr/bin/env bash
# Runs the Windows program from its zip (scripts/build-windows.sh) under wine on an
# invisible screen (Xvfb), against the Linux armband simulator on a pseudo-terminal that
# the wine prefix sees as COM9, and drives its window with clicks (xdotool) through one
# session: Connect, Calibrate, a recording of three gestures, Train Model, a live test,
# Save Session. The session files and the console lines land in OUT, the screenshots in
# docs/screenshots/windows_*.png (in OUT for the Linux program).
#
#   scripts/run-windows-session.sh [--linux] [OUT]
#
#   --linux   the same session, the same simulator schedule, with the Linux program
#             (build/), for comparing the files (scripts/compare-session-files.py)
#   OUT       default dist/session-windows (dist/session-linux with --linux)
#
# Wine cannot set the armband's 250000 baud on a pseudo-terminal: the run sets
# VEMORA_WINE_ACCEPT_LINE_SPEED=1, which the program honours under wine only. The wine
# prefix is its own (VEMORA_WINDOWS_CACHE/wine-app), and only COM9 is scanned
# (VEMORA_PORTS), so no port of the machine is touched.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=window_session.sh
. "$(dirname "$0")/window_session.sh"

platform=windows
if [ "${1:-}" = "--linux" ]; then
  platform=linux
  shift
fi
out=${1:-$repo/dist/session-$platform}
mkdir -p "$out"
out=$(cd "$out" && pwd)

version=$vemora_version
zip_file=$repo/dist/vemora-quelto-windows-$version.zip
if [ "$platform" = windows ] && [ ! -f "$zip_file" ]; then
  echo "$(basename "$0"): no $zip_file: run scripts/build-windows.sh first" >&2
  exit 2
fi
if [ -z "${VEMORA_INSIDE_XVFB:-}" ]; then
  "$repo/scripts/install-deps.sh" xdotool imagemagick unzip
  # The simulator and the pictures come from the Linux build.
  vemora_build_targets vemora_armband_sim pictures >/dev/null
  [ "$platform" = linux ] && vemora_build_targets vemora_quelto >/dev/null
  export VEMORA_INSIDE_XVFB=1
  arguments=("$out")
  [ "$platform" = linux ] && arguments=(--linux "$out")
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "${arguments[@]}"
fi

scratch=$(mktemp -d)
work=$scratch/work
program_pid=""
finish() {
  stop_program_and_simulator
  if [ "$platform" = windows ]; then
    rm -f "$WINEPREFIX/dosdevices/com9"
    /usr/lib/wine/wineserver -k 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap finish EXIT

# The desktop's browser, as the program finds it: a stand-in that notes the address.
mkdir -p "$scratch/bin"
# shellcheck disable=SC2016 # the stand-in's own $1, not this script's
printf '#!/bin/sh\necho "$1" >>"%s"\n' "$out/browser.txt" >"$scratch/bin/xdg-open"
chmod +x "$scratch/bin/xdg-open"
rm -f "$out/browser.txt"
export PATH=$scratch/bin:$PATH

# The same schedule for both programs: each start of transmission brings the next gesture
# pattern, from the same seed.
vemora_start_simulator "$scratch" --rate 50 --schedule start --seed 7

if [ "$platform" = windows ]; then
  # The zip's folder is the working directory, as when a user starts the program there.
  unzip -q "$zip_file" -d "$scratch"
  mv "$scratch/vemora-quelto-windows-$version" "$work"
  vemora_wine_prefix "${VEMORA_WINDOWS_CACHE:-$HOME/.cache/vemora-windows}/wine-app"
  vemora_map_com_port 9 "$simulator_port"
  export VEMORA_PORTS=COM9 VEMORA_WINE_ACCEPT_LINE_SPEED=1
  (cd "$work" && exec "$vemora_wine" vemora_quelto.exe >"$out/console.txt" 2>"$scratch/stderr.txt") &
  program_pid=$!
else
  start_linux_program "$work"
fi

fail() {
  echo "$(basename "$0"): $*" >&2
  echo "--- console:" >&2
  cat "$out/console.txt" >&2 || true
  echo "--- standard error (last lines):" >&2
  tail -n 20 "$scratch/stderr.txt" >&2 || true
  exit 1
}

find_window
shots=$out
[ "$platform" = windows ] && shots=$repo/docs/screenshots
shot() { import -window root -crop "936x493+$left+$top" +repage "$shots/$1.png"; }

shot "${platform}_start"
click 146 213 # Connect
wait_for_command 0 1 30
wait_for_line "Connected at port" 30
sleep 1
click 413 197 # Calibrate
wait_for_command 5 1 30
sleep 2 # the job ends and the Record tab opens
shot "${platform}_connected"
click 140 50  # the Record tab
click 222 130 # the recording-time field
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 50 "2"
# The same three gestures on both platforms, so that both save the same files. The list
# shows the pictures in the order the file system lists them: on Linux the folder's own
# order (as find lists it), under wine sorted by name. Its rows are one line of its
# 12-point font apart, which is 19 pixels with Linux's font rendering and 17 with Windows'
# (or GESTURE_ROW_STEP).
if [ "$platform" = windows ]; then
  listed=$(find "$work/hand_pic" -maxdepth 1 -name '*.png' -printf '%f\n' | LC_ALL=C sort)
  row_step=${GESTURE_ROW_STEP:-17}
  first_row=113
else
  listed=$(find "$work/hand_pic" -maxdepth 1 -name '*.png' -printf '%f\n')
  row_step=${GESTURE_ROW_STEP:-19}
  first_row=118
fi
for gesture in closed point spread; do
  row=$(echo "$listed" | grep -n -x "$gesture.png" | cut -d: -f1)
  [ -n "$row" ] || fail "no picture $gesture.png"
  click 292 $((first_row + (row - 1) * row_step))
done
click 100 172 # Start recording
sleep 3
shot "${platform}_recording"
wait_for_command 3 3 60 # one end of transmission per gesture
sleep 2
click 133 365 # Train Model
wait_for_line "Support Vector Machine is trained" 60
sleep 1
shot "${platform}_trained"
click 235 50  # the Testing tab
click 115 222 # Start
wait_for_command 2 4 30
sleep 4
shot "${platform}_testing"
click 243 222 # Stop
wait_for_command 3 4 30
sleep 1
click 20 10 # File
click 75 33 # Save Session
wait_for_line "Model dumped to" 30
sleep 2
cp "$work"/*.csv "$work"/*.sav "$out/"
# Help, Documentation: the page goes to the desktop's browser, here a stand-in that notes
# the address it was given (wine's browser launcher and Qt on Linux both call xdg-open).
click 117 10 # Help
shot "${platform}_help_menu"
xdotool key --clearmodifiers Down Down Return
wait_until 30 "Help, Documentation opened no browser" test -s "$out/browser.txt"
echo "Help, Documentation opened the browser at: $(cat "$out/browser.txt")"
echo "Session files in $out:"
ls -l "$out"
