#!/usr/bin/env bash
# Measures the time from starting the program to its main window being painted, over
# several runs, and prints the figures (target: under 0.5 s).
#
#   scripts/startup_time.sh [RUNS]      (default 10 runs)
#
# Each run starts the program with VEMORA_EXIT_AFTER_SHOWN=1, which makes it quit right
# after the first paint of the main window; the time is that of the whole process, so
# it includes the program's own shutdown and is an upper bound. Runs under Xvfb unless
# a display is set. VEMORA_BUILD_DIR chooses the build directory (default build/).
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
vemora_need_display "$0" "$@"

runs=${1:-10}

"$repo/scripts/install-deps.sh"
vemora_build_targets vemora_quelto pictures >/dev/null

workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT
vemora_copy_pictures "$workdir"

program="$build/src/app/vemora_quelto"
cd "$workdir"
times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  VEMORA_EXIT_AFTER_SHOWN=1 "$program" >/dev/null 2>&1
  end=$(date +%s%N)
  times+=("$(( (end - start) / 1000000 ))")
done

echo "Display: $DISPLAY"
printf '%s\n' "${times[@]}" | sort -n | awk -v runs="$runs" '
  { t[NR] = $1; sum += $1 }
  END {
    median = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2
    printf "start to window shown, %d runs (ms): min %d, median %d, mean %.0f, max %d\n",
           runs, t[1], median, sum / NR, t[NR]
    printf "all runs (ms, sorted):"
    for (i = 1; i <= NR; ++i) printf " %d", t[i]
    printf "\n"
  }'
