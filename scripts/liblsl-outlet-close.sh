#!/usr/bin/env bash
# Checks liblsl's outlet close as released and with our fixes (cmake/patches): builds both
# under ThreadSanitizer (cached beside the program's liblsl builds), runs
# bench/liblsl_outlet_close against each inside the loopback namespace, and prints, per
# build, the rounds whose inlet received more samples than were pushed and the races
# ThreadSanitizer reported. Worth running again whenever liblsl's version changes: the
# fixes are needed while the released build shows either.
#   scripts/liblsl-outlet-close.sh [ROUNDS]   (default 20; about 1 s a round)
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
cd "$repo"

rounds=${1:-20}
version=$(sed -nE 's/^set\(VEMORA_LSL_VERSION ([0-9.]+)\)/\1/p' cmake/lsl.cmake)
archive=${VEMORA_LSL_VENDOR_DIR:-$repo/../shared/vendor}/liblsl-$version.tar.gz
if [ ! -f "$archive" ]; then
  echo "No $archive: this check builds liblsl from the release archive." >&2
  exit 2
fi
patches=(cmake/patches/liblsl-"$version"-*.patch)
cache=${VEMORA_LSL_CACHE:-$HOME/.cache/vemora-lsl}/thread-sanitizer
work=$(mktemp -d "${TMPDIR:-/tmp}/liblsl-outlet-close.XXXXXX")
trap 'rm -rf "$work"' EXIT

# build_liblsl VARIANT PATCH...: prints the prefix of a ThreadSanitizer build of liblsl.
build_liblsl() {
  local variant=$1
  shift
  local key
  key=$(cat "$archive" "$@" | sha256sum | cut -c1-16)
  local root="$cache/$version-$variant-$key"
  if [ ! -f "$root/prefix/complete" ]; then
    rm -rf "$root" && mkdir -p "$root"
    tar -xzf "$archive" -C "$root"
    local source="$root/liblsl-$version" patch_file
    for patch_file in "$@"; do patch -p1 --batch --forward --quiet -d "$source" -i "$repo/$patch_file"; done
    echo "Building liblsl $version ($variant) with ThreadSanitizer..." >&2
    cmake -S "$source" -B "$root/build" "${vemora_cmake_generator[@]}" \
      "${vemora_cmake_launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLSL_BUILD_EXAMPLES=OFF \
      -DLSL_UNITTESTS=OFF -DLSL_TOOLS=OFF -DLSL_UNIXFOLDERS=ON -DCMAKE_INSTALL_LIBDIR=lib \
      -DCMAKE_INSTALL_PREFIX="$root/prefix" -DCMAKE_CXX_FLAGS="-fsanitize=thread -Wno-tsan" \
      -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
      >"$root/configure.log" 2>&1
    nice cmake --build "$root/build" --target install -j"$(nproc)" >"$root/build.log" 2>&1
    rm -rf "$root/build" "$source"
    touch "$root/prefix/complete"
  fi
  echo "$root/prefix"
}

echo "| liblsl $version | rounds | rounds whose inlet got an extra sample | ThreadSanitizer reports |"
echo "|---|---|---|---|"
for variant in released patched; do
  if [ "$variant" = released ]; then
    prefix=$(build_liblsl released)
  else
    prefix=$(build_liblsl patched "${patches[@]}")
  fi
  program="$work/outlet_close_$variant"
  g++ -std=c++20 -O1 -g -fsanitize=thread -I"$prefix/include" \
    bench/liblsl_outlet_close/outlet_close.cpp -L"$prefix/lib" -llsl \
    -Wl,-rpath,"$prefix/lib" -o "$program"
  log="$work/$variant.log"
  TSAN_OPTIONS="halt_on_error=0 report_signal_unsafe=0" \
    scripts/in-loopback-namespace.sh "$program" "$rounds" >"$log" 2>&1 || true
  result=$(grep -E '^rounds [0-9]+ extra [0-9]+$' "$log" || echo "rounds ? extra ?")
  reports=$(grep -c 'WARNING: ThreadSanitizer' "$log" || true)
  read -r _ done_rounds _ extra <<<"$result"
  echo "| $variant | $done_rounds | $extra | $reports |"
done
