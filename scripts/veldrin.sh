#!/usr/bin/env bash
# Set-up, build, run and test on Debian 12.
#   scripts/veldrin.sh run    install missing packages, build, start veldrin
#   scripts/veldrin.sh test   install missing packages, build, run every test
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(cmake g++ ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql libpq-dev postgresql-15 qt6-qpa-plugins
  libzip-dev libfreexl-dev libxlsxwriter-dev libcurl4-openssl-dev libssl-dev
  libbenchmark-dev fonts-arphic-ukai fonts-arphic-uming
  qt6-translations-l10n xvfb xauth zbar-tools poppler-utils sqlite3 openssl
  desktop-file-utils appstream man-db)

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --parallel "$(nproc)"
}

# scripts/build-deb.sh takes the package list and install_missing from here.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0

case "${1:-}" in
  run)
    install_missing
    build
    exec ./build/src/app/veldrin
    ;;
  test)
    install_missing
    build
    cd build
    ctest --output-on-failure --parallel "$(nproc)"
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
