#!/usr/bin/env bash
# Runs the built test suites while the machine is busy: 3 busy processes per core beside
# ctest, R runs in a row, stopping at the first failing run. Tests must not depend on how
# fast a thread is scheduled; this is how a loaded CI machine looks to them.
#
#   scripts/stress_tests.sh [-r RUNS] [BUILD_DIR...]
#
# Without build directories it runs build/ and, when it exists, build-asan/ (with the
# sanitizer options scripts/test.sh uses). It builds nothing: build first.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
cd "$repo"

usage() {
  echo "usage: $0 [-r RUNS] [BUILD_DIR...]" >&2
  exit 2
}

runs=3
while getopts "r:h" option; do
  case "$option" in
    r) runs=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || usage

build_dirs=("$@")
if [ ${#build_dirs[@]} -eq 0 ]; then
  build_dirs=(build)
  [ -d build-asan ] && build_dirs+=(build-asan)
fi
for dir in "${build_dirs[@]}"; do
  if [ ! -f "$dir/CTestTestfile.cmake" ]; then
    echo "stress_tests: $dir is no configured build directory (build it first)" >&2
    exit 2
  fi
done

# The same environment as scripts/test.sh; the ASAN/LSAN/UBSAN options only matter to the
# sanitizer build and are harmless to the normal one.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

busy_pids=()
stop_load() {
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  busy_pids=()
}
trap stop_load EXIT
trap 'exit 130' INT TERM

load=$((3 * $(nproc)))
for ((i = 0; i < load; i++)); do
  sh -c 'while :; do :; done' &
  busy_pids+=($!)
done
echo "stress_tests: $load busy processes beside the tests, $runs run(s) of: ${build_dirs[*]}"

for ((run = 1; run <= runs; run++)); do
  for dir in "${build_dirs[@]}"; do
    started=$SECONDS
    if ! ctest --test-dir "$dir" -j"$vemora_test_jobs" --output-on-failure; then
      echo "stress_tests: FAILED: run $run of $runs, $dir (under $load busy processes)" >&2
      exit 1
    fi
    echo "stress_tests: run $run of $runs, $dir: passed in $((SECONDS - started)) s"
  done
done
echo "stress_tests: all $runs run(s) passed under $load busy processes"
