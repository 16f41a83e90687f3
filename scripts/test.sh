#!/usr/bin/env bash
# Builds and runs every test: a normal build of everything (program, tests, benchmarks,
# tools), its tests, then the tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer. Warnings are errors in both builds.
#
# ccache is used when present (scripts/lib.sh: cache in $CCACHE_DIR, default
# ~/.cache/ccache, outside the tree). Each step prints its wall and CPU time.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
cd "$repo"

scripts/install-deps.sh
# install-deps may just have installed ccache or ninja: read lib.sh's choices again.
# shellcheck source-path=SCRIPTDIR source=lib.sh
. scripts/lib.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# step NAME COMMAND...: runs the command and prints how long it took, wall and CPU
# (user + system of the command and everything it started).
step() {
  local name=$1
  shift
  local started=$SECONDS
  local -a before
  read -r -a before < <(awk '{ print $14 + $15 + $16 + $17 }' /proc/$$/stat)
  "$@"
  local cpu
  cpu=$(awk -v before="${before[0]}" -v tick="$(getconf CLK_TCK)" \
    '{ printf "%.0f", ($14 + $15 + $16 + $17 - before) / tick }' /proc/$$/stat)
  echo "=== ${name}: $((SECONDS - started)) s wall, ${cpu} s CPU" >&2
}

# The normal build is optimised as users build it (Release, no debug information, which
# only slows the compiler and the linker here), with every target, so CI proves that
# the benchmarks and tools still build too. It is the build the other scripts use.
step "configure (normal)" vemora_configure "$build" -DCMAKE_BUILD_TYPE="$build_type" \
  -DVEMORA_WERROR=ON
step "build (normal)" cmake --build "$build" -j"$jobs"
# Two tests at a time: most of them wait on the simulator's pace, not on the CPU.
step "tests (normal)" ctest --test-dir "$build" -j"$jobs" --output-on-failure

# The sanitizer build needs only the tests and what they run.
step "configure (sanitizers)" vemora_configure build-asan -DCMAKE_BUILD_TYPE=Debug \
  -DVEMORA_SANITIZE=ON -DVEMORA_BUILD_BENCH=OFF -DVEMORA_WERROR=ON
step "build (sanitizers)" cmake --build build-asan -j"$jobs" --target vemora_tests
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
step "tests (sanitizers)" ctest --test-dir build-asan -j"$jobs" --output-on-failure

# The core and the tests that need no window, as Windows programs under wine.
step "tests (Windows, under wine)" scripts/test-windows.sh
