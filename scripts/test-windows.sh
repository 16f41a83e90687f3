#!/usr/bin/env bash
# Builds the core and every test that needs no window as Windows programs (mingw-w64) and
# runs them under wine through ctest. The serial tests talk to two COM ports joined to
# each other: a pair of Linux pseudo-terminals joined by socat, mapped into wine as
# dosdevices/com5 and com6.
#
# Cached outside the clone (VEMORA_WINDOWS_CACHE, default ~/.cache/vemora-windows): the
# third-party builds (scripts/windows-third-party.sh) and the wine prefix. The build
# directory is build-windows/ (VEMORA_WINDOWS_BUILD_DIR).
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
cd "$repo"

packages=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine64 socat dpkg-dev
  googletest libsvm-dev libfmt-dev libsodium-dev autoconf automake libtool cmake ninja-build)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# --install-only: the packages and nothing else (scripts/test.sh installs first, then runs
# this script beside other steps, where apt-get must not be busy).
if [ "${1:-}" = "--install-only" ]; then
  exit 0
fi

cache=${VEMORA_WINDOWS_CACHE:-$HOME/.cache/vemora-windows}
windows_build=${VEMORA_WINDOWS_BUILD_DIR:-$repo/build-windows}
prefix=$(VEMORA_WINDOWS_CACHE=$cache scripts/windows-third-party.sh)
# The toolchain file searches the libraries there (in the environment too, so that CMake's
# own trial builds, which read the toolchain file again, see it).
export VEMORA_WINDOWS_PREFIX=$prefix

# A console-only prefix: the tests need no display.
unset DISPLAY
vemora_wine_prefix "$cache/wine-prefix"

vemora_configure "$windows_build" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw-w64.cmake" \
  -DVEMORA_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DVEMORA_WERROR=ON >/dev/null
cmake --build "$windows_build" -j"$(nproc)" --target vemora_tests

# Two pseudo-terminals joined to each other, as COM5 and COM6.
scratch=$(mktemp -d)
socat_pid=""
cleanup() {
  if [ -n "$socat_pid" ]; then kill "$socat_pid" 2>/dev/null || true; fi
  rm -f "$WINEPREFIX/dosdevices/com5" "$WINEPREFIX/dosdevices/com6"
  rm -rf "$scratch"
  # The wine server ends by itself once the last test has: killing it here would also end
  # the programs of another run sharing the prefix.
}
trap cleanup EXIT
socat "pty,raw,echo=0,link=$scratch/a" "pty,raw,echo=0,link=$scratch/b" 2>"$scratch/socat.log" &
socat_pid=$!
for _ in $(seq 100); do
  [ -L "$scratch/a" ] && [ -L "$scratch/b" ] && break
  sleep 0.1
done
if ! [ -L "$scratch/a" ] || ! [ -L "$scratch/b" ]; then
  echo "$(basename "$0"): socat made no pair of pseudo-terminals:" >&2
  cat "$scratch/socat.log" >&2
  exit 1
fi
vemora_map_com_port 5 "$scratch/a"
vemora_map_com_port 6 "$scratch/b"
export VEMORA_TEST_COM_A=COM5 VEMORA_TEST_COM_B=COM6

# The armband tests share the pair and run one at a time (RUN_SERIAL), the rest two at a time.
# A wine program that starts while the wine server is ending after the build's last
# program fails with "wine client error … Connection reset by peer": the server is kept
# up for the run (it ends 30 s after its last program), and a test that failed is run
# once more, so that only wine's own start-up race is forgiven (a real fault fails twice).
/usr/lib/wine/wineserver -p30 2>/dev/null || true
status=0
ctest --test-dir "$windows_build" -j2 --output-on-failure --repeat until-pass:2 || status=$?
# What was skipped, and why (GoogleTest prints the reason just before its SKIPPED line).
echo "Skipped on this platform, with the reasons:"
awk '/\[  SKIPPED \] [A-Za-z_]+\.[A-Za-z_]+ \(/ { print "  " $4 ": " reason } { reason = $0 }' \
  "$windows_build/Testing/Temporary/LastTest.log"
exit "$status"
