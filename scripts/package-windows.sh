#!/usr/bin/env bash
# Builds the Windows installer with NSIS (makensis) from the program the zip holds, and
# tests it under wine on an invisible screen as a user would use it.
#
#   scripts/package-windows.sh [--dry-run] [OUT]
#
# It makes dist/vemora-quelto-setup-<version>.exe from dist/vemora-quelto-windows-<version>.zip
# (scripts/build-windows.sh makes the zip), then, in a fresh wine prefix of its own:
#   1. installs an "older" build of the same files (labelled 0.0.0) silently (/S);
#   2. installs this version over it through its pages, a screenshot of each into
#      docs/screenshots/windows_installer_*.png: the upgrade;
#   3. checks the files in C:\Program Files\Vemora Quelto, the Start-menu shortcut and the
#      "Apps and features" entry (name, version, publisher, one entry);
#   4. starts the program through the Start-menu shortcut, against the Linux armband
#      simulator seen as COM9 (as scripts/run-windows-session.sh does), and records two
#      gestures, trains and saves: the files must land in Documents\Vemora Quelto;
#   5. runs the uninstaller the entry names, silently: the program's folder, shortcut and
#      entry must go, the sessions stay.
# The registry entry, the session files and a screenshot of the whole screen land in OUT
# (dist/package-windows).
#
# --dry-run builds the installer from a stand-in of the zip's folder (empty files of the
# same names) without testing it: the installer script compiles, where the Windows Qt
# build is not at hand (CI). A few seconds.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=lib.sh
. "$(dirname "$0")/lib.sh"

dry_run=0
if [ "${1:-}" = "--dry-run" ]; then
  dry_run=1
  shift
fi
out=${1:-$repo/dist/package-windows}
version=$vemora_version
package=vemora-quelto-windows-$version
zip_file=$repo/dist/$package.zip
setup=$repo/dist/vemora-quelto-setup-$version.exe

# make_installer STAGE VERSION OUTFILE: the installer of the folder STAGE (the zip's
# contents), with the installation's mark added and the uninstaller's list of what to
# remove written from the folder itself.
make_installer() {
  local stage=$1 label=$2 outfile=$3 removed
  sed 's/$/\r/' "$repo/packaging/installation.txt" >"$stage/installation.txt"
  removed=$(mktemp)
  # shellcheck disable=SC2016 # $INSTDIR is NSIS's
  {
    (cd "$stage" && find . -type f | sort) | sed -e 's|^\./||' -e 's|/|\\|g' \
      -e 's|.*|Delete "$INSTDIR\\&"|'
    (cd "$stage" && find . -mindepth 1 -type d | sort -r) | sed -e 's|^\./||' -e 's|/|\\|g' \
      -e 's|.*|RMDir "$INSTDIR\\&"|'
  } >"$removed"
  makensis -V2 -WX -DVERSION="$label" -DSTAGE="$stage" -DOUTFILE="$outfile" \
    -DFILES_REMOVED="$removed" "$repo/packaging/windows/vemora-quelto.nsi"
  rm -f "$removed"
}

if [ -z "${VEMORA_INSIDE_XVFB:-}" ]; then
  tools=(nsis)
  [ "$dry_run" -eq 0 ] && tools+=(unzip xdotool imagemagick)
  "$repo/scripts/install-deps.sh" "${tools[@]}"
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  if [ "$dry_run" -eq 1 ]; then
    stage=$scratch/$package
    mkdir -p "$stage/platforms" "$stage/icons" "$stage/hand_pic"
    touch "$stage/vemora_quelto.exe" "$stage/Qt5Core.dll" "$stage/platforms/qwindows.dll" \
      "$stage/icons/logo_icon.png" "$stage/hand_pic/closed.png" "$stage/README.txt"
    make_installer "$stage" "$version" "$scratch/vemora-quelto-setup-$version.exe"
    echo "The installer script compiles ($(stat -c %s "$scratch/vemora-quelto-setup-$version.exe") bytes from a stand-in)"
    exit 0
  fi
  if [ ! -f "$zip_file" ]; then
    echo "$(basename "$0"): no $zip_file: run scripts/build-windows.sh first" >&2
    exit 2
  fi
  unzip -q "$zip_file" -d "$scratch"
  make_installer "$scratch/$package" "$version" "$setup"
  # The same files as an earlier version, for the upgrade.
  make_installer "$scratch/$package" 0.0.0 "$scratch/vemora-quelto-setup-0.0.0.exe"
  mkdir -p "$repo/dist/installer-test"
  cp "$scratch/vemora-quelto-setup-0.0.0.exe" "$repo/dist/installer-test/"
  echo "Installer: $setup ($(stat -c %s "$setup") bytes)"
  # The simulator comes from the Linux build.
  vemora_build_targets vemora_armband_sim >/dev/null
  rm -rf "$scratch"
  trap - EXIT
  export VEMORA_INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$out"
fi

# --- The test, on the invisible screen ------------------------------------------------------

# shellcheck source-path=SCRIPTDIR source=window_session.sh
. "$repo/scripts/window_session.sh"
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.csv "$out"/*.sav "$out"/*.txt "$out"/*.png
shots=$repo/docs/screenshots

scratch=$(mktemp -d)
program_pid=""
finish() {
  stop_program_and_simulator
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap finish EXIT
fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# A fresh Windows of its own, whose Documents folder is its own too (a new prefix links
# its shell folders to the home folder's).
export HOME=$scratch/home
mkdir -p "$HOME"
vemora_wine_prefix "$scratch/prefix"
drive_c=$WINEPREFIX/drive_c
install_dir="$drive_c/Program Files/Vemora Quelto"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Vemora Quelto.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VemoraQuelto'
registry_value() {
  "$vemora_wine" reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}

echo "--- 1. the earlier version, silently (/S)"
"$vemora_wine" "$repo/dist/installer-test/vemora-quelto-setup-0.0.0.exe" /S
[ -f "$install_dir/vemora_quelto.exe" ] || fail "no program in C:\\Program Files\\Vemora Quelto"
[ "$(registry_value DisplayVersion)" = 0.0.0 ] || fail "the earlier version is not registered"
echo "installed: $(find "$install_dir" -type f | wc -l) files, version $(registry_value DisplayVersion)"

echo "--- 2. this version over it, through its pages"
"$vemora_wine" "$setup" >"$scratch/setup.log" 2>&1 &
setup_pid=$!
window=""
for _ in $(seq 60); do
  window=$(xdotool search --onlyvisible --name "^Vemora Quelto Setup" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || fail "no installer window"
# page NAME: a screenshot of the installer's window, then its default button (Next,
# Install, Finish) pressed.
page() {
  sleep 1.5
  # shellcheck disable=SC2034 # SCREEN and WINDOW come with the geometry, unused
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$window")" || fail "the installer's window is gone"
  import -window root -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$shots/windows_installer_$1.png"
  xdotool key --window "$window" Return 2>/dev/null
}
page 1_welcome
page 2_folder
wait_until 60 "the installation did not finish" test -f "$install_dir/uninstall.exe"
sleep 2
page 3_installed
page 4_finish
wait "$setup_pid" || fail "the installer failed"
[ "$(registry_value DisplayVersion)" = "$version" ] || fail "the upgrade left version $(registry_value DisplayVersion)"
entries=$("$vemora_wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' |
  tr -d '\r' | grep -c 'VemoraQuelto$' || true)
[ "$entries" -eq 1 ] || fail "$entries \"Apps and features\" entries after the upgrade"

echo "--- 3. what is installed"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
[ -f "$install_dir/installation.txt" ] || fail "no installation mark"
"$vemora_wine" reg query "$key" | tr -d '\r' | tee "$out/apps-and-features.txt"
for value in DisplayName:"Vemora Quelto" DisplayVersion:"$version" Publisher:Vemora; do
  [ "$(registry_value "${value%%:*}")" = "${value#*:}" ] || fail "${value%%:*} is not ${value#*:}"
done
echo "files: $(find "$install_dir" -type f | wc -l); shortcut: ${shortcut#"$drive_c/"}"

echo "--- 4. the program, started through the Start-menu shortcut"
vemora_start_simulator "$scratch" --rate 50 --schedule start --seed 7
vemora_map_com_port 9 "$simulator_port"
export VEMORA_PORTS=COM9 VEMORA_WINE_ACCEPT_LINE_SPEED=1
# As Explorer does: the shortcut is opened, and start returns at once.
(cd "$scratch" && "$vemora_wine" start /unix "$shortcut" >"$scratch/start.txt" 2>&1)
running_program() { pgrep -n -f 'Vemora Quelto.vemora_quelto[.]exe' >/dev/null; }
wait_until 30 "the shortcut started no program" running_program
program_pid=$(pgrep -n -f 'Vemora Quelto.vemora_quelto[.]exe')
find_window
sessions_folder() { find -L "$drive_c/users" -maxdepth 3 -type d -name "Vemora Quelto" | grep -q .; }
wait_until 10 "no sessions folder in the user's Documents" sessions_folder
sessions=$(find -L "$drive_c/users" -maxdepth 3 -type d -name "Vemora Quelto" | head -n 1)
echo "sessions folder: ${sessions#"$drive_c/"}"
click 146 213 # Connect
wait_for_command 0 1 30
sleep 3
click 413 197 # Calibrate
wait_for_command 5 1 30
sleep 2
click 140 50  # the Record tab
click 222 130 # the recording-time field
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 50 "2"
# The list shows the installed pictures sorted by name under wine, 17 pixels a row.
listed=$(find "$install_dir/hand_pic" -maxdepth 1 -name '*.png' -printf '%f\n' | LC_ALL=C sort)
for gesture in closed spread; do
  row=$(echo "$listed" | grep -n -x "$gesture.png" | cut -d: -f1)
  click 292 $((113 + (row - 1) * ${GESTURE_ROW_STEP:-17}))
done
click 100 172 # Start recording
wait_for_command 3 2 60
sleep 2
click 133 365 # Train Model
sleep 8
click 20 10 # File
click 75 33 # Save Session
saved_model() { compgen -G "$sessions/*.sav" >/dev/null; }
wait_until 30 "no model saved in $sessions" saved_model
sleep 2
import -window root -crop "936x493+$left+$top" +repage "$shots/windows_installed.png"
# The whole screen: the window and, beside it, the console Windows gives the program.
import -window root "$out/screen.png"
console=$(xdotool search --onlyvisible --name 'vemora_quelto' 2>/dev/null | grep -vx "$(xdotool search --onlyvisible --name '^Vemora Quelto$' | head -n 1)" | head -n 1 || true)
[ -n "$console" ] && echo "console window: $(xdotool getwindowname "$console")"
cp "$sessions"/*.csv "$sessions"/*.sav "$out/"
echo "session files in Documents\\Vemora Quelto:"
(cd "$sessions" && ls -l)
find "$install_dir" -newer "$shortcut" -type f | grep -q . && fail "the program wrote into its installation folder"
# The program's processes end with the prefix's server (a signal to one of them makes the
# server print its tables).
program_pid=""
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w 2>/dev/null || true
vemora_stop_simulator

echo "--- 5. the uninstaller \"Apps and features\" names, silently"
quiet=$(registry_value QuietUninstallString)
echo "QuietUninstallString: $quiet"
uninstaller=$(sed -E 's/^"([^"]*)".*/\1/' <<<"$quiet")
arguments=$(sed -E 's/^"[^"]*" *//' <<<"$quiet")
# shellcheck disable=SC2086 # the arguments are words
"$vemora_wine" "$uninstaller" $arguments
wait_until 60 "the uninstaller left the program" test ! -e "$install_dir/vemora_quelto.exe"
wait_until 30 "the uninstaller left its folder" test ! -e "$install_dir"
[ ! -e "$shortcut" ] || fail "the shortcut is left"
"$vemora_wine" reg query "$key" >/dev/null 2>&1 && fail "the \"Apps and features\" entry is left"
saved_model || fail "the sessions went with the program"
echo "removed: the program's folder, the shortcut, the entry; kept: $(find "$sessions" -type f | wc -l) session files"
echo "Installer test passed; screenshots docs/screenshots/windows_installer_*.png and windows_installed.png"
