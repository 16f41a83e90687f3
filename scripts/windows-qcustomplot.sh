#!/usr/bin/env bash
# Builds QCustomPlot as a Windows DLL against the Windows Qt of scripts/windows-qt.sh, from
# Debian's source package (its patches add the CMake build and package files), once, into
# a cache outside the clone:
#   ${VEMORA_WINDOWS_CACHE:-~/.cache/vemora-windows}/qcustomplot-<version>-<key>/prefix
# and prints that prefix. <key> names the Qt prefix and the compiler, so a new Qt build
# makes a new QCustomPlot.
#
#   qt_prefix          the Windows Qt (scripts/windows-qt.sh prints it)
#   --plan QT_PREFIX   prints what would be built and checks that the source package can
#                      be fetched, without building anything.
#   --print-prefix QT_PREFIX   prints the prefix it builds into, building nothing.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

cache_root=${VEMORA_WINDOWS_CACHE:-$HOME/.cache/vemora-windows}
toolchain=$(cd "$(dirname "$0")/.." && pwd)/cmake/toolchain-mingw-w64.cmake
source_package=qcustomplot
mode=build
case "${1:-}" in
  --plan | --print-prefix)
    mode=${1#--}
    shift
    ;;
esac
qt_prefix=${1:?usage: $(basename "$0") [--plan] QT_PREFIX}

source_version=$(vemora_debian_source_version "$source_package")
upstream_version=${source_version%%+*}
key=$(printf '%s\n' "$qt_prefix" "$source_version" "$(x86_64-w64-mingw32-g++-posix -dumpfullversion)" \
  "$(sha1sum <"$toolchain")" | sha1sum | cut -c1-12)
top=$cache_root/qcustomplot-$upstream_version-$key
prefix=$top/prefix

if [ "$mode" = print-prefix ]; then
  echo "$prefix"
  exit 0
fi
if [ "$mode" = plan ]; then
  echo "QCustomPlot $upstream_version for Windows (Debian source $source_version) in $prefix"
  [ -f "$top/done" ] && echo "  already built" || echo "  not built yet"
  vemora_debian_source_reachable "$source_package"
  exit 0
fi
if [ -f "$top/done" ]; then
  echo "$prefix"
  exit 0
fi

rm -rf "$top"
mkdir -p "$top"
cd "$top"
echo "Building QCustomPlot $upstream_version for Windows in $top" >&2
{
  apt-get source --download-only -qq "$source_package"
  dpkg-source -x ./*.dsc src
} >"$top/build.log" 2>&1
# The toolchain file looks for libraries under the prefix named here only. The DLL links
# the compiler's runtime as a DLL, as Qt does: one C++ runtime in the process.
build_library() {
  VEMORA_WINDOWS_PREFIX=$qt_prefix cmake -S src -B build -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVEMORA_WINDOWS_PREFIX="$qt_prefix" \
    -DCMAKE_BUILD_TYPE=Release -DUSE_QT_VERSION=5 -DCMAKE_INSTALL_PREFIX="$prefix" &&
    cmake --build build -j"$(nproc)" --target install
}
if ! build_library >>"$top/build.log" 2>&1; then
  echo "$(basename "$0"): the QCustomPlot build failed; the end of $top/build.log:" >&2
  tail -n 30 "$top/build.log" >&2
  exit 1
fi
touch "$top/done"
echo "$prefix"
