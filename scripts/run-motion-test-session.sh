#!/usr/bin/env bash
# Runs the program (build/) on an invisible screen (Xvfb) against the armband simulator
# playing a wearer who follows the Motion Test's prompts, and clicks through what an
# operator does to judge control: Connect, Calibrate, a recording of three gestures,
# Train Model (the model report is saved as docs/screenshots/model_report.png), a Motion
# Test with the set-up dialog's defaults (its results dialog is saved as
# docs/screenshots/motion_test.png), then a live test of about 10 s with no
# post-processing and one with a vote of 5 and rejection below margin 0.5 (chosen from the
# Control menu), and Save Session. The console, the saved session files (motion_test.csv
# and live_decisions.csv among them) and the screenshots of the steps land in OUT.
#
#   scripts/run-motion-test-session.sh [OUT]        OUT default dist/motion-test-session
#
# The program's console passes through scripts/wearer_bridge.sh, which turns each trial's
# "go" line into a prompt on the simulator's wearer control FIFO; the wearer reacts after
# 0.4 s. Only the simulator's port is scanned (VEMORA_PORTS), so no port of the machine
# is touched.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
# shellcheck source-path=SCRIPTDIR source=window_session.sh
. "$(dirname "$0")/window_session.sh"

out=${1:-$repo/dist/motion-test-session}
mkdir -p "$out"
out=$(cd "$out" && pwd)
screenshots=$repo/docs/screenshots

if [ -z "${VEMORA_INSIDE_XVFB:-}" ]; then
  "$repo/scripts/install-deps.sh" xdotool imagemagick
  vemora_build_targets vemora_quelto vemora_armband_sim pictures >/dev/null
  export VEMORA_INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$out"
fi

scratch=$(mktemp -d)
work=$scratch/work
program_pid=""
finish() {
  stop_program_and_simulator
  rm -rf "$scratch"
}
trap finish EXIT

fail() {
  echo "$(basename "$0"): $*" >&2
  tail -n 30 "$out/console.txt" >&2 || true
  exit 1
}

# shot NAME: the main window's client area into OUT/NAME.png.
shot() { import -window root -crop "936x493+$left+$top" +repage "$out/$1.png"; }
# shot_dialog TITLE FILE: the visible top-level window of that title, as it shows.
shot_dialog() {
  local window
  window=$(xdotool search --onlyvisible --name "^$1\$" | head -n 1 || true)
  [ -n "$window" ] || fail "no window '$1' to take a picture of"
  import -window "$window" "$2"
}
dialog_shows() { xdotool search --onlyvisible --name "^$1\$" >/dev/null; }
# close_dialog TITLE: Escape in the dialog of that title (given the focus first: there is
# no window manager to give it), and waits for it to go.
close_dialog() {
  local window
  window=$(xdotool search --onlyvisible --name "^$1\$" | head -n 1 || true)
  [ -n "$window" ] || return 0
  xdotool windowfocus --sync "$window" key --clearmodifiers Escape
  wait_until 10 "the dialog '$1' did not close" eval "! dialog_shows '$1'"
}
# control_menu: opens the Control menu (between View and Help) with no item chosen yet.
control_menu() {
  click 125 10
  sleep 0.5
}
# console_lines_since N [M]: the console's lines after its first N (up to line M).
console_lines_since() { sed -n "$(($1 + 1)),${2:-\$}p" "$out/console.txt"; }
console_length() { wc -l <"$out/console.txt"; }
# A line after the first N of the console that starts with TEXT.
has_line_since() { console_lines_since "$1" | grep -q "^$2"; }

rm -f "$out"/*.csv "$out"/*.png
# Each start of transmission brings the next gesture pattern: the recording's first
# gesture is pattern 0, which the bridge's "prompt C-1" names for class C.
vemora_start_simulator "$scratch" --rate 50 --schedule start --seed 7 \
  --wearer-control "$scratch/wearer" --reaction-seconds 0.4
start_linux_program_through "$work" "$repo/scripts/wearer_bridge.sh" "$scratch/wearer"
find_window

connect_calibrate_and_record "$work" 2 closed point spread
wait_for_command 3 3 60 # one end of transmission per gesture
sleep 2
click 133 365 # Train Model
wait_for_line "Support Vector Machine is trained" 60
sleep 1
shot trained

# View, Model report: the second item of the View menu.
click 55 10 # View
xdotool key --clearmodifiers Down Down Return
wait_until 20 "View, Model report showed no report" dialog_shows "Model report"
sleep 2
shot_dialog "Model report" "$out/model_report.png"
close_dialog "Model report"

# Control, Motion Test..., Start with the set-up dialog's defaults.
control_menu
shot control_menu
xdotool key --clearmodifiers m
wait_until 20 "Control, Motion Test... showed no set-up dialog" dialog_shows "Motion Test"
sleep 1
shot_dialog "Motion Test" "$out/motion_test_setup.png"
xdotool key --clearmodifiers Return
wait_for_line "Motion Test overall:" 180
sleep 2
shot_dialog "Motion Test" "$out/motion_test.png"
close_dialog "Motion Test"

# live_test SECONDS: Start on the Testing tab, SECONDS of stream, Stop; waits for the
# test's end of transmission.
live_test() {
  local ends
  ends=$(commands_of 3)
  click 235 50  # the Testing tab
  click 115 222 # Start
  sleep "$1"
  click 243 222 # Stop
  wait_for_command 3 $((ends + 1)) 30
  sleep 1
}

# The first live test with no post-processing (the menu's defaults).
plain_from=$(console_length)
live_test 10
shot live_test_plain

# Control, Majority vote, Over 5 decisions (a submenu opened from the keyboard starts on
# its first item, "Off"), then Control, Rejection, Below margin 0.5 (after Off and 0).
controlled_from=$(console_length)
control_menu
xdotool key --clearmodifiers Down Right
sleep 0.5
xdotool key --clearmodifiers Down Down
sleep 0.3
shot vote_menu
xdotool key --clearmodifiers Return
sleep 0.5
control_menu
xdotool key --clearmodifiers Down Down Right
sleep 0.5
xdotool key --clearmodifiers Down Down
sleep 0.3
shot rejection_menu
xdotool key --clearmodifiers Return
sleep 0.5
wait_until 10 "the Control menu did not set the vote and the rejection" \
  has_line_since "$controlled_from" "Control: vote of 5, rejection below margin 0.5"
live_test 10
wait_until 10 "the live test with post-processing said no figures" \
  has_line_since "$controlled_from" "Control (vote of 5"

click 20 10 # File
click 75 33 # Save Session
wait_for_line "Model dumped to" 30
sleep 2
cp "$work"/*.csv "$work"/*.sav "$out/"
ls "$out"/*motion_test.csv "$out"/*live_decisions.csv >/dev/null ||
  fail "Save Session wrote no motion_test.csv or live_decisions.csv"
cp "$out/motion_test.png" "$out/model_report.png" "$screenshots/"

echo "Motion Test:"
console_lines_since 0 "$plain_from" | grep '^Motion Test\|^Control' | grep -v ': get ready$' || true
echo "Live test without post-processing:"
console_lines_since "$plain_from" "$controlled_from" | grep '^Predictions changed\|^Control (' || true
echo "Live test with a vote of 5 and rejection below margin 0.5:"
console_lines_since "$controlled_from" | grep '^Predictions changed\|^Control' || true
echo "Session files in $out:"
ls -l "$out"
