#!/usr/bin/env bash
# Passes the program's console lines through and plays the wearer's side of a Motion
# Test: each "Motion Test: trial I of N, class C 'NAME': go" line becomes "prompt C-1" on
# the simulator's wearer control FIFO (the simulator's pattern C-1 is the C-th gesture of
# a session recorded right after Connect, which Train Model numbers C).
#
#   vemora_quelto | scripts/wearer_bridge.sh FIFO
set -uo pipefail
fifo=${1:?usage: wearer_bridge.sh FIFO}
go_line='^Motion Test: trial [0-9]+ of [0-9]+, class ([0-9]+) .*: go$'
while IFS= read -r line; do
  printf '%s\n' "$line"
  if [[ $line =~ $go_line ]]; then
    # A simulator that has gone must not end the console's pass-through.
    printf 'prompt %d\n' "$((BASH_REMATCH[1] - 1))" >"$fifo" 2>/dev/null || true
  fi
done
