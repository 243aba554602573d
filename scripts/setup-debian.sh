#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the program need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

# Qt's windows-1251 converter (old files, passwords, rate lists) is ICU's: libicu72 comes as a
# dependency of libqt6core6, which qt6-base-dev pulls in.
PACKAGES=(
  build-essential cmake pkg-config ninja-build
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev qt6-svg-dev libqt6opengl6-dev qt6-qpa-plugins qt6-translations-l10n libgl-dev
  libsqlcipher-dev sqlcipher libkainjow-mustache-dev
  libsodium-dev qtkeychain-qt6-dev libxlsxwriter-dev mdbtools-dev
  libofx-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth openbox fonts-dejavu-core unzip clang-format python3
  qt6-tools-dev qt6-documentation-tools libqt6help6 libqt6sql6-sqlite appstream dpkg-dev file
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing packages: ${missing[*]}; run this script as root to install them." >&2
    exit 1
  fi
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
