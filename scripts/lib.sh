# shellcheck shell=bash
# Shared by the scripts: the build set-up, the armband simulator's start and stop, the
# pictures of a working directory, and the invisible screen (Xvfb). Source it:
#   . "$(dirname "$0")/lib.sh"
# It sets `repo` (the source tree) and `build` (VEMORA_BUILD_DIR, default build/).

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VEMORA_BUILD_DIR:-$repo/build}
# The one version, as the top CMakeLists.txt sets it (project(... VERSION)).
# shellcheck disable=SC2034 # read by the scripts that source this file
vemora_version=$(sed -nE 's/^project\(vemora_quelto VERSION ([0-9.]+).*/\1/p' "$repo/CMakeLists.txt")
# One build type for every script that builds in $build (scripts/test.sh too), so that
# running one after another never rebuilds everything.
build_type=${VEMORA_BUILD_TYPE:-Release}

# ccache when present: the cache lives outside the tree (shared by clones and build
# directories) and paths inside the tree are hashed relative to it, so another clone or
# another build directory hits the same entries. The sloppiness lets precompiled headers
# be cached (their __DATE__/__TIME__ and their defines are not read back). The inode
# cache keeps each file's hash while the file is unchanged: without it every compilation
# hashed its precompiled header again (277 MB for the program's files, 1.4 s a file even
# when the result was in the cache).
vemora_cmake_launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_INODECACHE=${CCACHE_INODECACHE:-true}
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$repo}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
  vemora_cmake_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Tests run at once: twice the cores, since most of them wait on the armband's real-time
# pace rather than on a processor. scripts/test.sh and scripts/stress_tests.sh both use
# it, so the stress runs prove the suites as CI runs them.
vemora_test_jobs=${VEMORA_TEST_JOBS:-$((2 * $(nproc)))}

# Ninja when present: a faster no-op rebuild and better parallel scheduling than make.
vemora_cmake_generator=()
if command -v ninja >/dev/null; then
  vemora_cmake_generator=(-G Ninja)
fi

# vemora_configure DIR [CMAKE ARGUMENTS...]: configures DIR (once made, the generator of
# an existing build directory is kept).
vemora_configure() {
  local dir=$1
  shift
  local generator=("${vemora_cmake_generator[@]}")
  [ -f "$dir/CMakeCache.txt" ] && generator=()
  cmake -S "$repo" -B "$dir" "${generator[@]}" "${vemora_cmake_launcher[@]}" "$@"
}

# vemora_build_targets TARGET...: only the targets named, in $build.
vemora_build_targets() {
  vemora_configure "$build" -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
  cmake --build "$build" -j"$(nproc)" --target "$@"
}

# vemora_copy_pictures DIR: the built icons/ and hand_pic/ into DIR, where the program
# reads them from its working directory. Pictures already there are kept unless older.
vemora_copy_pictures() {
  local folder
  for folder in icons hand_pic; do
    mkdir -p "$1/$folder"
    cp -r -u "$build/resources/$folder/." "$1/$folder/"
  done
}

# vemora_start_simulator SCRATCH [SIMULATOR OPTIONS...]: starts the armband simulator in
# the background, its log in SCRATCH/simulator.log, and waits (10 s at most) for its port.
# Sets simulator_pid and simulator_port; vemora_stop_simulator ends it. Exits the script
# with the simulator's log when it does not start. The simulator ends with the script
# even when the script is killed outright and its trap never runs (--exit-with-parent).
simulator_pid=""
# shellcheck disable=SC2034 # read by the scripts that source this file
simulator_port=""
vemora_start_simulator() {
  local scratch=$1
  shift
  "$build/src/sim/vemora_armband_sim" --exit-with-parent --port-file "$scratch/port" "$@" \
    >"$scratch/simulator.log" 2>&1 &
  simulator_pid=$!
  local _
  for _ in $(seq 100); do
    [ -s "$scratch/port" ] && break
    if ! kill -0 "$simulator_pid" 2>/dev/null; then
      echo "$(basename "$0"): the simulator did not start:" >&2
      cat "$scratch/simulator.log" >&2
      simulator_pid=""
      exit 1
    fi
    sleep 0.1
  done
  if [ ! -s "$scratch/port" ]; then
    echo "$(basename "$0"): the simulator gave no port within 10 s" >&2
    exit 1
  fi
  # shellcheck disable=SC2034 # read by the scripts that source this file
  simulator_port=$(head -n 1 "$scratch/port")
}

vemora_stop_simulator() {
  if [ -n "$simulator_pid" ]; then
    kill "$simulator_pid" 2>/dev/null || true
    wait "$simulator_pid" 2>/dev/null || true
    simulator_pid=""
  fi
}

# The invisible screen: large enough for every window at its designed size, in true colour.
vemora_xvfb_run() {
  xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
}

# vemora_need_display SCRIPT [ARGUMENTS...]: when no display is set, runs the script again
# under Xvfb (and does not return); otherwise returns at once.
vemora_need_display() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  fi
}

# The Windows scripts' wine: 64-bit, quiet, without the Mono and Gecko installers it would
# offer. vemora_wine_prefix DIR sets it up in DIR (made on first use) and exports the
# variables wine reads.
vemora_wine=/usr/lib/wine/wine64
vemora_wine_prefix() {
  export WINEPREFIX=$1
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making the wine prefix in $WINEPREFIX" >&2
    # Without a display: a new prefix would otherwise show its set-up window.
    DISPLAY='' "$vemora_wine" cmd /c exit >/dev/null 2>&1 || true
    /usr/lib/wine/wineserver -w
  fi
}

# vemora_map_com_port N DEVICE: the Linux serial device (a pseudo-terminal) appears to the
# programs of the wine prefix as COMn.
vemora_map_com_port() {
  ln -sfn "$(readlink -f "$2")" "$WINEPREFIX/dosdevices/com$1"
}

# vemora_debian_source_version PACKAGE: the newest version of a Debian source package that
# apt knows (deb-src lines needed), or a message and failure.
vemora_debian_source_version() {
  local version
  version=$(apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -n 1)
  if [ -z "$version" ]; then
    echo "apt knows no source package $1 (deb-src lines missing?)" >&2
    return 1
  fi
  echo "$version"
}

# vemora_debian_source_reachable PACKAGE: says whether the package's source can be fetched.
vemora_debian_source_reachable() {
  if ! apt-get source --print-uris -qq "$1" | grep -q orig.tar; then
    echo "the source of $1 cannot be fetched" >&2
    return 1
  fi
  echo "  source package reachable"
}
