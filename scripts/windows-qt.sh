#!/usr/bin/env bash
# Builds the Qt libraries the Windows program needs (Core, Gui, Widgets, PrintSupport and
# the windows platform plugin) with mingw-w64 from Debian's qtbase source package, once,
# into a cache outside the clone:
#   ${VEMORA_WINDOWS_CACHE:-~/.cache/vemora-windows}/qt-<version>-<key>/prefix
# and prints that prefix. <key> is a hash of the configure options and the compilers'
# versions, so a new compiler or a changed option starts a fresh build; a second run with
# the same ones does nothing. The build's log is build.log beside the prefix.
#
#   --plan           prints what would be built and checks that the source package can be
#                    fetched, without building anything (for the build script's dry run).
#   --print-prefix   prints the prefix it builds into, building nothing.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

cache_root=${VEMORA_WINDOWS_CACHE:-$HOME/.cache/vemora-windows}
mingw=x86_64-w64-mingw32
source_package=qtbase-opensource-src
mode=build
case "${1:-}" in
  --plan | --print-prefix) mode=${1#--} ;;
esac

# The program uses std::thread: Qt must use the same (POSIX) thread model as the program,
# whatever the mingw alternatives on this machine point to, so qmake's CROSS_COMPILE prefix
# names a folder of links to the -posix compilers.
posix_tools=(gcc g++)
plain_tools=(ar as ld nm objcopy objdump ranlib strip windres dlltool)

# Only what the program loads (its own Fusion style needs no style plugin): no OpenGL (the window is painted in software), no D-Bus or
# ICU, the image and font libraries bundled. Debian's source leaves out the wintab headers
# (tablet input) and SQLite, so those features are off too.
qt_options=(-opensource -confirm-license -release -shared -xplatform win32-g++
  -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -no-openssl -no-zstd
  -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre
  -no-sql-sqlite -no-sql-odbc -no-sql-mysql -no-sql-psql -no-direct2d
  -no-feature-tabletevent)

source_version=$(vemora_debian_source_version "$source_package")
upstream_version=${source_version%%+*}
key=$(printf '%s\n' "${qt_options[@]}" "$source_version" "$($mingw-g++-posix -dumpfullversion)" \
  "$($mingw-gcc-posix -dumpmachine)" "$(g++ -dumpfullversion)" | sha1sum | cut -c1-12)
top=$cache_root/qt-$upstream_version-$key
prefix=$top/prefix

if [ "$mode" = print-prefix ]; then
  echo "$prefix"
  exit 0
fi
if [ "$mode" = plan ]; then
  echo "Qt $upstream_version for Windows (Debian source $source_version) in $prefix"
  if [ -f "$top/done" ]; then
    echo "  already built"
  else
    echo "  not built yet; configure options: ${qt_options[*]}"
  fi
  vemora_debian_source_reachable "$source_package"
  exit 0
fi

if [ -f "$top/done" ]; then
  echo "$prefix"
  exit 0
fi

# A build that was stopped goes on where it was (make is incremental); the source is
# unpacked and configured once.
mkdir -p "$top/cross-bin" "$top/build"
log=$top/build.log
for tool in "${posix_tools[@]}"; do ln -sfn "/usr/bin/$mingw-$tool-posix" "$top/cross-bin/$mingw-$tool"; done
for tool in "${plain_tools[@]}"; do ln -sfn "/usr/bin/$mingw-$tool" "$top/cross-bin/$mingw-$tool"; done

echo "Building Qt $upstream_version for Windows in $top (log: $log)" >&2
if [ ! -f "$top/src/configure" ]; then
  (
    cd "$top"
    rm -rf src ./*.dsc ./*.tar.*
    # dpkg-source applies Debian's patches (security fixes among them) to the upstream source.
    apt-get source --download-only -qq "$source_package"
    dpkg-source -x ./*.dsc src
  ) >>"$log" 2>&1
fi

cd "$top/build"
TIMEFORMAT='Qt build: %R s wall, %U s user, %S s system'
# Every step returns on failure itself: errexit does not hold inside a function that is
# called on the left of ||.
build_qt() {
  if [ ! -f Makefile ]; then
    ../src/configure -prefix "$prefix" -device-option CROSS_COMPILE="$top/cross-bin/$mingw-" \
      "${qt_options[@]}" || return 1
  fi
  # A compiler stopped mid-way leaves an empty object that make takes as up to date, and
  # the library's link then fails on what it should have held: such objects go.
  find . -name '*.o' -size 0 -delete
  # The Makefiles of every folder first, then only the modules and plugins the program loads
  # (their dependencies, the host tools among them, come along).
  make -j"$(nproc)" sub-src-qmake_all || return 1
  make -C src -j"$(nproc)" sub-printsupport || return 1
  # The platform plugin links the platform support modules, which no module pulls in.
  make -C src -j"$(nproc)" sub-platformsupport || return 1
  make -C src/plugins/platforms/windows -j"$(nproc)" || return 1
  local folder
  for folder in src/corelib src/gui src/widgets src/printsupport src/winmain \
    src/platformsupport src/tools/bootstrap src/tools/moc src/tools/rcc src/tools/uic \
    src/plugins/platforms/windows; do
    make -C "$folder" install || return 1
  done
  make sub-qmake-qmake-aux-pro-install_subtargets install_mkspecs || return 1
}
{ time build_qt; } >>"$log" 2>&1 || {
  echo "$(basename "$0"): the Qt build failed; the end of $log:" >&2
  tail -n 40 "$log" >&2
  exit 1
}
touch "$top/done"
echo "$prefix"
