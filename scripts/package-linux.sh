#!/usr/bin/env bash
# Builds the Debian package and checks it; in full, installs it on a fresh Debian 12 and
# uses it there as a user does.
#
#   scripts/package-linux.sh [--quick]
#
# Both forms build the installed executables and pictures in build/, make
# dist/vemora-quelto_<version>_amd64.deb (CPack, cmake/packaging.cmake) and check it:
# lintian (no errors), desktop-file-validate on its desktop entry, appstreamcli validate
# on its AppStream metadata. --quick stops there (CI runs it).
#
# The full form then, as root, in a fresh Debian 12 root (debootstrap's minimal base,
# unpacked anew each run): `apt-get install ./<deb>` (the dependencies come from
# deb.debian.org, as on a user's machine); the package's own simulator started; the
# program started by a plain user, in their home folder, with its desktop entry's Exec
# command, on an invisible screen (Xvfb); clicks through Connect, Calibrate, a recording of
# two gestures, Train Model and Save Session; the session's files checked in the user's
# ~/Documents/Vemora Quelto; a screenshot into docs/screenshots/linux_installed.png;
# `apt-get remove`, after which no file of the package may remain while the user's
# sessions stay. The console and the session files land in OUT (dist/package-linux).
#
# The debootstrapped base is cached outside the clone: VEMORA_PACKAGING_CACHE (default
# ~/.cache/vemora-packaging)/debian12-base.tar.gz, made on the first full run.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

quick=0
if [ "${1:-}" = "--quick" ]; then
  quick=1
  shift
fi
out=${1:-$repo/dist/package-linux}
version=$vemora_version
deb_name=vemora-quelto_${version}_amd64.deb
deb=$repo/dist/$deb_name
app_id=example.vemora.Quelto

if [ -z "${VEMORA_INSIDE_XVFB:-}" ]; then
  tools=(lintian desktop-file-utils appstream help2man)
  [ "$quick" -eq 0 ] && tools+=(debootstrap xdotool imagemagick)
  "$repo/scripts/install-deps.sh" "${tools[@]}"

  vemora_build_targets vemora_quelto vemora_cli vemora_armband_sim pictures >/dev/null
  rm -rf "$build/packages"
  (cd "$build" && cpack -G DEB >/dev/null)
  mkdir -p "$repo/dist"
  cp "$build/packages/$deb_name" "$deb"
  echo "Package: $deb ($(du -k "$deb" | cut -f1) kB)"
  dpkg-deb --field "$deb" Depends | sed 's/^/Depends: /'

  # lintian's informational tags are shown too; only an error fails the check.
  lintian --display-info --fail-on error "$deb"
  echo "lintian: no errors"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  dpkg-deb -x "$deb" "$scratch"
  desktop-file-validate "$scratch/usr/share/applications/$app_id.desktop"
  echo "desktop-file-validate: valid"
  appstreamcli validate --no-net "$scratch/usr/share/metainfo/$app_id.metainfo.xml"
  rm -rf "$scratch"
  trap - EXIT
  [ "$quick" -eq 1 ] && exit 0

  if [ "$(id -u)" -ne 0 ]; then
    echo "$(basename "$0"): the install run needs root (debootstrap, chroot, mounts)" >&2
    exit 2
  fi
  export VEMORA_INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$out"
fi

# --- The install run, on the invisible screen ---------------------------------------------

# shellcheck source-path=SCRIPTDIR source=window_session.sh
. "$repo/scripts/window_session.sh"
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.csv "$out"/*.sav "$out"/*.txt

cache=${VEMORA_PACKAGING_CACHE:-$HOME/.cache/vemora-packaging}
base=$cache/debian12-base.tar.gz
if [ ! -f "$base" ]; then
  echo "Making the Debian 12 base in $base (once)"
  mkdir -p "$cache"
  bootstrap=$(mktemp -d "$cache/bootstrap.XXXXXX")
  debootstrap --variant=minbase bookworm "$bootstrap" http://deb.debian.org/debian \
    >"$cache/debootstrap.log" 2>&1 || {
    tail -n 20 "$cache/debootstrap.log" >&2
    exit 1
  }
  tar -C "$bootstrap" -czf "$base.part" .
  mv "$base.part" "$base"
  rm -rf "$bootstrap"
fi

scratch=$(mktemp -d)
root=$scratch/root
program_pid=""
mounted=()
in_root() { chroot "$root" "$@"; }
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" 2>/dev/null || true
  done
  mounted=()
}
finish() {
  stop_program_and_simulator
  unmount_all
  # Never delete through a mount that is still there (the machine's /dev, its screen).
  if grep -q " $scratch/" /proc/mounts; then
    echo "$(basename "$0"): mounts under $scratch remain; it is left in place" >&2
  else
    rm -rf "$scratch"
  fi
}
trap finish EXIT
fail() {
  echo "$(basename "$0"): $*" >&2
  echo "--- console:" >&2
  cat "$out/console.txt" >&2 || true
  echo "--- standard error (last lines):" >&2
  tail -n 20 "$scratch/stderr.txt" >&2 || true
  exit 1
}
bind() {
  mkdir -p "$root$1"
  mount --bind "$1" "$root$1"
  mounted+=("$root$1")
}

mkdir -p "$root"
tar -C "$root" -xzf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
mounted+=("$root/proc")
bind /dev
bind /dev/pts
bind /tmp/.X11-unix # the screen's socket
cp "$deb" "$root/tmp/"

started=$SECONDS
echo "--- apt-get install ./$deb_name in a fresh Debian 12 root"
in_root apt-get update -qq
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -q "./tmp/$deb_name" \
  >"$out/apt-install.txt" 2>&1 || {
  tail -n 30 "$out/apt-install.txt" >&2
  exit 1
}
grep -E "^(Setting up vemora-quelto|[0-9]+ upgraded, [0-9]+ newly installed)" "$out/apt-install.txt"
echo "installed in $((SECONDS - started)) s"
in_root dpkg-query -L vemora-quelto >"$scratch/package-files.txt"

# A user of the machine, with the screen's key.
in_root useradd --create-home --shell /bin/sh researcher
home=/home/researcher
cp "$XAUTHORITY" "$root$home/.Xauthority"
in_root chown researcher:researcher "$home/.Xauthority"
user_ids=$(in_root id -u researcher):$(in_root id -g researcher)

# The package's own simulator, run by the same user (its port is theirs), with the
# schedule the other session scripts use.
chroot --userspec="$user_ids" "$root" /usr/bin/vemora_armband_sim --exit-with-parent \
  --port-file /tmp/port --rate 50 --schedule start --seed 7 >"$scratch/simulator.log" 2>&1 &
simulator_pid=$!
wait_until 10 "the simulator gave no port" test -s "$root/tmp/port"
simulator_port=$(head -n 1 "$root/tmp/port")

# The desktop entry's command, as a menu runs it: in the user's home, with no field codes.
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$app_id.desktop" |
  sed -E 's/ ?%[fFuUick]//g')
echo "--- the desktop entry's command: $exec_line (as researcher, in $home)"
chroot --userspec="$user_ids" "$root" env -i HOME="$home" USER=researcher \
  PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$DISPLAY" \
  XAUTHORITY="$home/.Xauthority" VEMORA_PORTS="$simulator_port" \
  sh -c "cd && exec $exec_line" >"$out/console.txt" 2>"$scratch/stderr.txt" &
program_pid=$!

sessions="$root$home/Documents/Vemora Quelto"
find_window
wait_for_line "Sessions are saved in $home/Documents/Vemora Quelto" 10
grep -q "^Created the sessions folder $home/Documents/Vemora Quelto" "$out/console.txt" ||
  fail "no line about the sessions folder's creation"
# The list shows the installed pictures in the order the file system lists them.
connect_calibrate_and_record "$root/usr/share/vemora-quelto" 2 closed spread
wait_for_command 3 2 60 # one end of transmission per gesture
sleep 2
click 133 365 # Train Model
wait_for_line "Support Vector Machine is trained" 60
sleep 1
click 20 10 # File
click 75 33 # Save Session
wait_for_line "Model dumped to" 30
sleep 2
import -window root -crop "936x493+$left+$top" +repage "$repo/docs/screenshots/linux_installed.png"
ls "$sessions"/*.csv "$sessions"/*.sav >/dev/null 2>&1 || fail "no session files in $sessions"
cp "$sessions"/*.csv "$sessions"/*.sav "$out/"
echo "--- session files in ~researcher/Documents/Vemora Quelto:"
in_root ls -l "$home/Documents/Vemora Quelto"
stop_program_and_simulator

echo "--- apt-get remove vemora-quelto"
DEBIAN_FRONTEND=noninteractive in_root apt-get remove -y -q vemora-quelto \
  >"$out/apt-remove.txt" 2>&1 || {
  tail -n 30 "$out/apt-remove.txt" >&2
  exit 1
}
left=()
while IFS= read -r path; do
  [ -e "$root$path" ] || [ -L "$root$path" ] || continue
  # A folder another package owns too (/usr/bin, /usr/share/man/man1) stays, rightly.
  if [ -d "$root$path" ] && [ ! -L "$root$path" ] && in_root dpkg-query -S "$path" >/dev/null 2>&1; then
    continue
  fi
  left+=("$path")
done <"$scratch/package-files.txt"
[ ${#left[@]} -eq 0 ] || fail "left behind by apt-get remove: ${left[*]}"
# shellcheck disable=SC2016 # dpkg-query's own field name
status=$(in_root dpkg-query -W -f '${db:Status-Abbrev}' vemora-quelto 2>/dev/null || echo "un")
echo "package status after removal: '$status'; nothing of its $(wc -l <"$scratch/package-files.txt") paths is left"
ls "$sessions"/*.csv >/dev/null 2>&1 || fail "the user's sessions went with the package"
echo "the user's sessions folder is kept: $(find "$sessions" -maxdepth 1 -type f | wc -l) files"
echo "Install run passed; console and session files in $out, screenshot docs/screenshots/linux_installed.png"
