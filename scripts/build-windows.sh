#!/usr/bin/env bash
# Builds the Windows program and packs it for users as
#   dist/vemora-quelto-windows-<version>.zip
# (the program and the command-line tool vemora_cli.exe, every DLL they load, Qt's windows platform plugin, icons/, hand_pic/ and a
# README.txt), with mingw-w64. Qt (scripts/windows-qt.sh, about 35 CPU-minutes the first
# time), QCustomPlot (scripts/windows-qcustomplot.sh) and the other libraries
# (scripts/windows-third-party.sh) are built from Debian's sources once and cached outside
# the clone (VEMORA_WINDOWS_CACHE, default ~/.cache/vemora-windows). The pictures come from
# the Linux build (build/), where they are drawn. The program is built in build-windows-app/
# (VEMORA_WINDOWS_APP_BUILD_DIR).
#
# The zip is checked before it is written: the imports of every program file in it are
# listed (objdump), and each DLL named must be in the zip or be part of Windows.
#
#   --dry-run   builds nothing: checks the tools and that the source packages can be
#               fetched, prints the plan, and configures the program's CMake as far as it
#               goes without Qt (all of it once Qt is built). Under a minute.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"
cd "$repo"

dry_run=0
case "${1:-}" in
  --dry-run) dry_run=1 ;;
  "") ;;
  *)
    echo "usage: $(basename "$0") [--dry-run]" >&2
    exit 2
    ;;
esac

mingw=x86_64-w64-mingw32
version=$vemora_version
package=vemora-quelto-windows-$version
dist=$repo/dist
zip_file=$dist/$package.zip
app_build=${VEMORA_WINDOWS_APP_BUILD_DIR:-$repo/build-windows-app}
toolchain=$repo/cmake/toolchain-mingw-w64.cmake
started=$SECONDS

fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

check_tools() {
  local tool missing=()
  for tool in "$mingw-g++-posix" "$mingw-gcc-posix" "$mingw-objdump" "$mingw-strip" "$mingw-windres" cmake \
    ninja make g++ perl python3 apt-get dpkg-source autoconf automake libtoolize; do
    command -v "$tool" >/dev/null || missing+=("$tool")
  done
  [ ${#missing[@]} -eq 0 ] || fail "missing tools: ${missing[*]} (scripts/test-windows.sh --install-only installs them)"
}

# configure_program DIR PREFIX...: the program's CMake for Windows in DIR, the libraries
# searched under the prefixes given. The program links the compiler's runtime as DLLs (no
# -static): Qt's DLLs use them too, and one C++ runtime in the process is the sound choice.
configure_program() {
  local dir=$1
  shift
  local prefixes
  prefixes=$(
    IFS=';'
    echo "$*"
  )
  VEMORA_WINDOWS_PREFIX=$prefixes vemora_configure "$dir" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVEMORA_WINDOWS_PREFIX="$prefixes" -DCMAKE_BUILD_TYPE=Release -DVEMORA_BUILD_APP=ON \
    -DVEMORA_BUILD_BENCH=OFF -DVEMORA_WERROR=ON -DCMAKE_EXE_LINKER_FLAGS=
}

# The dry run: everything that needs no long build.
if [ "$dry_run" = 1 ]; then
  check_tools
  echo "Plan for $package.zip:"
  scripts/windows-qt.sh --plan
  qt_prefix=$(scripts/windows-qt.sh --print-prefix)
  scripts/windows-qcustomplot.sh --plan "$qt_prefix"
  if ! third_party=$(scripts/windows-third-party.sh --cached-only 2>/dev/null); then
    echo "The third-party libraries are not built yet (scripts/test-windows.sh builds them):"
    echo "the program's CMake was not configured."
    exit 0
  fi
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  qcp_prefix=$(scripts/windows-qcustomplot.sh --print-prefix "$qt_prefix")
  if configure_program "$scratch/build" "$third_party" "$qt_prefix" "$qcp_prefix" \
    >"$scratch/configure.log" 2>&1; then
    echo "The program's CMake configures for Windows."
    exit 0
  fi
  # Without the Qt build, configuring stops where Qt is looked for: everything before it
  # (the toolchain, the compilers, the core's libraries) must have worked.
  first_error=$(grep -m1 -A3 'CMake Error' "$scratch/configure.log" || true)
  if [ ! -f "$qt_prefix/../done" ] && grep -q 'provided by "Qt5"' <<<"$first_error"; then
    echo "The program's CMake configures for Windows up to Qt, which is not built yet."
    exit 0
  fi
  cat "$scratch/configure.log" >&2
  fail "the program's CMake does not configure for Windows"
fi

check_tools
third_party=$(scripts/windows-third-party.sh)
qt_prefix=$(nice -n 10 scripts/windows-qt.sh)
qcp_prefix=$(scripts/windows-qcustomplot.sh "$qt_prefix")

echo "Building the pictures (Linux build in $build)"
vemora_build_targets pictures >/dev/null

echo "Building the program in $app_build"
configure_program "$app_build" "$third_party" "$qt_prefix" "$qcp_prefix" >/dev/null
cmake --build "$app_build" -j"$(nproc)" --target vemora_quelto vemora_cli

# The folder that becomes the zip: the program, the DLLs beside it (Windows looks there
# first), the platform plugin in platforms/ (Qt looks there, beside the program), the
# pictures, the README.
stage=$dist/stage/$package
rm -rf "$dist/stage" "$zip_file"
mkdir -p "$stage/platforms"
cp "$app_build/src/app/vemora_quelto.exe" "$app_build/src/cli/vemora_cli.exe" "$stage/"
for library in Qt5Core Qt5Gui Qt5Widgets Qt5PrintSupport; do
  cp "$qt_prefix/bin/$library.dll" "$stage/"
done
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qcp_prefix"/bin/*.dll "$stage/"
for library in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  cp "$(readlink -f "$($mingw-g++-posix -print-file-name="$library")")" "$stage/"
done
# liblsl's DLL, for the Lab Streaming Layer outlets (cmake/lsl.cmake built it, or found
# none: the program then says that it has no LSL and needs no DLL).
lsl_runtime=$(sed -n 's/^VEMORA_LSL_RUNTIME:INTERNAL=//p' "$app_build/CMakeCache.txt")
if [ -n "$lsl_runtime" ]; then
  cp "$lsl_runtime" "$stage/"
fi
"$mingw-strip" --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/platforms/*.dll
vemora_copy_pictures "$stage"
# Windows users read it in Notepad: Windows line ends.
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' docs/windows/README.txt >"$stage/README.txt"

# The DLLs that ship with every Windows (and with wine), which the zip need not carry.
# (iphlpapi and mswsock: liblsl's network interface list and sockets.)
windows_dlls=" advapi32.dll comctl32.dll comdlg32.dll crypt32.dll d3d11.dll d3d9.dll dwmapi.dll
  dwrite.dll dxgi.dll gdi32.dll imm32.dll iphlpapi.dll kernel32.dll mpr.dll msvcrt.dll mswsock.dll
  netapi32.dll ole32.dll oleaut32.dll setupapi.dll shell32.dll shlwapi.dll user32.dll userenv.dll
  uxtheme.dll version.dll winmm.dll winspool.drv ws2_32.dll wtsapi32.dll "

# check_imports: every DLL that a program file of the zip imports, followed through the
# DLLs of the zip, is in the zip or part of Windows; prints what each file loads.
check_imports() {
  local queue=("$stage"/*.exe "$stage"/platforms/*.dll) seen=" " missing=()
  local file dll shipped
  echo "Import check:"
  while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    case "$seen" in *" $file "*) continue ;; esac
    seen="$seen$file "
    while read -r dll; do
      shipped=$(find "$stage" -maxdepth 1 -iname "$dll" -print -quit)
      if [ -n "$shipped" ]; then
        echo "  ${file#"$stage"/} -> $dll (in the zip)"
        queue+=("$shipped")
      elif [[ " ${windows_dlls,,} " == *[[:space:]]"${dll,,}"[[:space:]]* || ${dll,,} == api-ms-win-* ]]; then
        echo "  ${file#"$stage"/} -> $dll (Windows)"
      else
        echo "  ${file#"$stage"/} -> $dll MISSING"
        missing+=("$dll")
      fi
    done < <("$mingw-objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
  done
  [ ${#missing[@]} -eq 0 ] || fail "DLLs loaded but neither in the zip nor part of Windows: ${missing[*]}"
  echo "  every import is in the zip or part of Windows"
}
check_imports

(cd "$dist/stage" && cmake -E tar cf "$zip_file" --format=zip "$package")
rm -rf "$dist/stage"
size=$(stat -c %s "$zip_file")
echo "Wrote $zip_file ($size bytes, $((size / 1024 / 1024)) MiB) in $((SECONDS - started)) s:"
python3 -m zipfile -l "$zip_file"
