#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need, and the extra
# packages named as arguments (a script's own tools); does nothing when all are present.
# Runs apt-get as root, or through sudo when there is one.
#
#   scripts/install-deps.sh [PACKAGE...]
set -euo pipefail

packages=(
  build-essential patch cmake ninja-build ccache pkg-config clang libclang-rt-14-dev clang-format
  qtbase5-dev libqt5svg5-dev libqcustomplot-dev
  libsvm-dev libfmt-dev libeigen3-dev libbluetooth-dev libbiosig-dev libsodium-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth
  fonts-liberation
  "$@"
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
