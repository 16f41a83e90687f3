#!/usr/bin/env bash
# Builds and runs every test: a normal build of everything (program, tests, benchmarks,
# tools) and its tests, the tests again under AddressSanitizer +
# UndefinedBehaviorSanitizer, and the tests that need no window as Windows programs under
# wine (scripts/test-windows.sh). Warnings are errors in every build. The suites mostly
# wait on the armband's real-time pace, so each runs beside the next build.
#
# ccache is used when present (scripts/lib.sh: cache in $CCACHE_DIR, default
# ~/.cache/ccache, outside the tree). Each step prints its wall and CPU time.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
cd "$repo"

# python3-mne: the independent reader that checks the BDF+ export (scripts/bdf-reader-test.sh).
scripts/install-deps.sh python3-mne
scripts/test-windows.sh --install-only
# install-deps may just have installed ccache or ninja: read lib.sh's choices again.
# shellcheck source-path=SCRIPTDIR source=lib.sh
. scripts/lib.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# step NAME COMMAND...: runs the command and prints how long it took, wall and CPU
# (user + system of the command and everything it started, read from this shell or from
# the subshell a background step runs in).
step() {
  local name=$1
  shift
  local started=$SECONDS shell=$BASHPID
  local -a before
  read -r -a before < <(awk '{ print $14 + $15 + $16 + $17 }' "/proc/$shell/stat")
  "$@"
  local cpu
  cpu=$(awk -v before="${before[0]}" -v tick="$(getconf CLK_TCK)" \
    '{ printf "%.0f", ($14 + $15 + $16 + $17 - before) / tick }' "/proc/$shell/stat")
  echo "=== ${name}: $((SECONDS - started)) s wall, ${cpu} s CPU" >&2
}

# Steps that run beside each other: a suite that mostly waits on the simulator's real-time
# pace leaves the cores to a build. Each step's output is kept in a file and printed whole
# when they have all ended, in the order they were started.
background_pids=()
background_logs=()
step_in_background() {
  local log
  log=$(mktemp "${TMPDIR:-/tmp}/vemora-step.XXXXXX")
  (step "$@") >"$log" 2>&1 &
  background_pids+=($!)
  background_logs+=("$log")
  echo "=== $1: started" >&2
}
join_steps() {
  local status=0 i
  for i in "${!background_pids[@]}"; do
    wait "${background_pids[$i]}" || status=1
  done
  for i in "${!background_logs[@]}"; do
    cat "${background_logs[$i]}"
    rm -f "${background_logs[$i]}"
  done
  background_pids=()
  background_logs=()
  return "$status"
}
stop_background_steps() {
  for pid in "${background_pids[@]}"; do kill -- "$pid" 2>/dev/null || true; done
}
trap stop_background_steps EXIT

# The normal build is optimised as users build it (Release, no debug information, which
# only slows the compiler and the linker here), with every target, so CI proves that
# the benchmarks and tools still build too. It is the build the other scripts use.
step "configure (normal)" vemora_configure "$build" -DCMAKE_BUILD_TYPE="$build_type" \
  -DVEMORA_WERROR=ON
step "build (normal)" cmake --build "$build" -j"$jobs"

# The sanitizer build needs only the tests and what they run.
build_sanitizers() {
  vemora_configure build-asan -DCMAKE_BUILD_TYPE=Debug -DVEMORA_SANITIZE=ON \
    -DVEMORA_BUILD_BENCH=OFF -DVEMORA_WERROR=ON
  cmake --build build-asan -j"$jobs" --target vemora_tests
}

# The Lab Streaming Layer tests are among them: ctest runs them through
# scripts/in-loopback-namespace.sh (a network namespace with loopback alone).
step_in_background "tests (normal)" ctest --test-dir "$build" -j"$vemora_test_jobs" \
  --output-on-failure
step_in_background "configure and build (sanitizers)" build_sanitizers
join_steps

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
step_in_background "tests (sanitizers)" ctest --test-dir build-asan -j"$vemora_test_jobs" \
  --output-on-failure
# The core and the tests that need no window, as Windows programs under wine.
step_in_background "tests (Windows, under wine)" scripts/test-windows.sh
join_steps

# The Windows package's build script still configures: its tools and source packages are
# there and the program's CMake gets as far as it can without the Qt build, which is too
# long for CI (scripts/build-windows.sh builds it once and caches it).
step "Windows package (dry run)" scripts/build-windows.sh --dry-run

# The Debian package from the normal build, checked (lintian, desktop-file-validate,
# appstreamcli); its install on a fresh Debian 12 is the full form, in the README. The
# Windows installer's script compiles (its test under wine needs the Qt build).
step "Linux package (build and checks)" scripts/package-linux.sh --quick
step "Windows installer (dry run)" scripts/package-windows.sh --dry-run
