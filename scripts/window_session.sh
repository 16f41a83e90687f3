# shellcheck shell=bash
# Shared by the scripts that click through the program's window on an invisible screen
# (scripts/run-windows-session.sh, scripts/run-stall-session.sh). Source it after lib.sh.
# The sourcing script defines `fail MESSAGE` (reports and exits) and sets `program_pid`
# (the program), `scratch` (the simulator's log is $scratch/simulator.log) and `out` (the
# program's console is $out/console.txt).
# shellcheck disable=SC2154 # program_pid, scratch and out are the sourcing script's

# start_linux_program WORK: the Linux program (build/) in the working directory WORK, with
# its pictures, scanning only the simulator's port; its console goes to $out/console.txt.
# Sets program_pid.
start_linux_program() {
  mkdir -p "$1"
  vemora_copy_pictures "$1"
  export VEMORA_PORTS=$simulator_port
  (cd "$1" && exec "$build/src/app/vemora_quelto" >"$out/console.txt" 2>"$scratch/stderr.txt") &
  program_pid=$!
}

# start_linux_program_through WORK FILTER...: as start_linux_program, with the program's
# console passed through FILTER (a command that reads it on its standard input) into
# $out/console.txt, e.g. scripts/wearer_bridge.sh, which plays the wearer from it.
# program_pid is the program's own, so that stop_program_and_simulator ends it; the
# filter ends with the program's console.
start_linux_program_through() {
  local work=$1
  shift
  mkdir -p "$work"
  vemora_copy_pictures "$work"
  export VEMORA_PORTS=$simulator_port
  (cd "$work" && exec "$build/src/app/vemora_quelto" > >(exec "$@" >"$out/console.txt") \
    2>"$scratch/stderr.txt") &
  program_pid=$!
}

# stop_program_and_simulator: ends the program, if it runs, and the simulator (which then
# writes its frame log, when it keeps one).
stop_program_and_simulator() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  program_pid=""
  vemora_stop_simulator
}

# find_window: waits (60 s at most) for the program's window, moves it to the screen's
# corner and sets `left` and `top`, the corner of its 936 x 493 client area (wine may add
# a frame of its own around it).
find_window() {
  local window="" _
  for _ in $(seq 120); do
    window=$(xdotool search --onlyvisible --name "^Vemora Quelto$" 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended before its window showed"
    sleep 0.5
  done
  [ -n "$window" ] || fail "no window within 60 s"
  xdotool windowmove --sync "$window" 0 0 || true
  sleep 2
  # shellcheck disable=SC2034 # SCREEN and WINDOW come with the geometry, unused
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")"
  local frame=$(((WIDTH - 936) / 2))
  left=$((X + frame))
  top=$((Y + HEIGHT - 493 - frame))
  echo "window $WIDTH x $HEIGHT at $X,$Y; client area at $left,$top"
}

# click X Y: a click at a place in the client area, measured on a screenshot of the window.
click() {
  xdotool mousemove --sync $((left + $1)) $((top + $2)) click 1
  sleep 0.4
}

# wait_until SECONDS MESSAGE COMMAND...: until COMMAND succeeds; fails with MESSAGE after
# SECONDS.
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
# wait_for_command C N SECONDS: until the simulator has had command C N times in all.
wait_for_command() {
  wait_until "$3" "the armband had no command '$1' (x$2) in time" has_commands "$1" "$2"
}
# wait_for_line TEXT SECONDS: until the console has a line starting with TEXT.
wait_for_line() {
  wait_until "$2" "no console line '$1' in time" grep -q "^$1" "$out/console.txt"
}

# connect_calibrate_and_record WORK SECONDS GESTURE...: on the Linux program's window, as
# an operator: Connect, Calibrate, the Record tab, the recording time, each gesture ticked
# in the list (its row found from WORK/hand_pic/ as the list shows it), Start recording.
# Returns once the recording has been started.
connect_calibrate_and_record() {
  local work=$1 seconds=$2 gesture row listed
  shift 2
  click 146 213 # Connect
  wait_for_line "Connected at port" 30
  sleep 1
  click 413 197 # Calibrate
  wait_for_command 5 1 30
  sleep 2
  click 140 50  # the Record tab
  click 222 130 # the recording-time field
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 50 "$seconds"
  listed=$(find "$work/hand_pic" -maxdepth 1 -name '*.png' -printf '%f\n')
  for gesture in "$@"; do
    row=$(echo "$listed" | grep -n -x "$gesture.png" | cut -d: -f1)
    [ -n "$row" ] || fail "no picture $gesture.png"
    click 292 $((118 + (row - 1) * 19))
  done
  click 100 172 # Start recording
}
