#!/usr/bin/env bash
# Builds the third-party libraries of the Windows build (libsvm, {fmt}, libsodium, GoogleTest) with
# mingw-w64 from Debian's own sources, into a cache outside the clone:
#   ${VEMORA_WINDOWS_CACHE:-~/.cache/vemora-windows}/<versions>/prefix
# and prints that prefix. A second run with the same versions does nothing. Debian ships
# these libraries for Linux only, so their sources come from `apt-get source` (deb-src
# lines are added when the machine has none) and GoogleTest from /usr/src/googletest.
#
#   --cached-only   prints the prefix when it is built already, else fails (status 3)
#                   without building.
set -euo pipefail

cache_root=${VEMORA_WINDOWS_CACHE:-$HOME/.cache/vemora-windows}
toolchain=$(cd "$(dirname "$0")/.." && pwd)/cmake/toolchain-mingw-w64.cmake
compiler=x86_64-w64-mingw32-g++-posix

version_of() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo none; }

# Everything that changes what is built names the cache entry: a new compiler or a new
# Debian version of a library starts a fresh one.
key=$(printf '%s\n' "$($compiler -dumpfullversion)" "$(version_of libsvm-dev)" \
  "$(version_of libfmt-dev)" "$(version_of googletest)" "$(version_of libsodium-dev)" \
  "$(sha1sum <"$toolchain")" |
  sha1sum | cut -c1-12)
top=$cache_root/$key
prefix=$top/prefix
if [ -f "$top/done" ]; then
  echo "$prefix"
  exit 0
fi
if [ "${1:-}" = "--cached-only" ]; then
  echo "$(basename "$0"): the Windows third-party libraries are not built yet ($top)" >&2
  exit 3
fi

have_deb_src() {
  grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! have_deb_src; then
  # The binary sources again, as source sources, in a file of their own.
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$file" >"/etc/apt/sources.list.d/vemora-deb-src.sources"
    break
  done
  if [ -f /etc/apt/sources.list ] && grep -qE '^deb ' /etc/apt/sources.list; then
    sed -nE 's/^deb /deb-src /p' /etc/apt/sources.list >/etc/apt/sources.list.d/vemora-deb-src.list
  fi
  apt-get update -qq >&2
fi

rm -rf "$top"
mkdir -p "$top/src" "$prefix/include/libsvm" "$prefix/lib"
cd "$top/src"
echo "Building libsvm, {fmt}, libsodium and GoogleTest for Windows in $top" >&2
# Only the upstream tarballs are needed (Debian's packaging changes are about building
# for Debian), so a mirror that lacks a .debian.tar.xz does not stop the build.
apt-get source --download-only -qq libsvm fmtlib libsodium >&2 || true
unpack() {
  local tarball
  tarball=$(find . -maxdepth 1 -name "$1_*.orig.tar.*" | head -n 1)
  if [ -z "$tarball" ]; then
    echo "$(basename "$0"): no source of $1 could be fetched (apt-get source $1)" >&2
    exit 1
  fi
  mkdir -p "$1"
  tar -xf "$tarball" -C "$1" --strip-components=1
}
unpack libsvm
unpack fmtlib
unpack libsodium

# libsvm: one source file, no build system of its own worth cross-building.
svm_dir=libsvm
$compiler -O2 -c "$svm_dir/svm.cpp" -o svm.o
x86_64-w64-mingw32-ar rcs "$prefix/lib/libsvm.a" svm.o
cp "$svm_dir/svm.h" "$prefix/include/libsvm/svm.h"

cmake_library() {
  local source=$1
  shift
  cmake -S "$source" -B "build-$(basename "$source")" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >&2
  cmake --build "build-$(basename "$source")" -j"$(nproc)" --target install >&2
}
cmake_library "$PWD/fmtlib" -DFMT_TEST=OFF -DFMT_DOC=OFF -DFMT_INSTALL=ON

# libsodium (the content hashes), static: Debian's source is the project's git tree, so
# its build files are made first (autoconf, automake, libtool).
(
  cd libsodium
  ./autogen.sh -s >&2
  ./configure --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --prefix="$prefix" \
    --disable-shared --enable-static --disable-dependency-tracking >&2
  make -j"$(nproc)" install >&2
)
cmake_library /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

touch "$top/done"
echo "$prefix"
