#!/usr/bin/env bash
# Builds the Debian package in build-deb/ (a build folder of its own, prefix
# /usr, Debian's hardening flags, no tests) and checks it with lintian:
#   scripts/build-deb.sh      ->  build-deb/veldrin_VERSION_ARCH.deb
# Installs the Debian packages it needs when missing, as scripts/veldrin.sh does.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/veldrin.sh
PACKAGES+=(dpkg-dev file lintian)
install_missing

eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS" CFLAGS="$CFLAGS $CPPFLAGS"
rm -rf build-deb
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DVELDRIN_TESTS=OFF -DVELDRIN_BENCHMARKS=OFF >/dev/null
cmake --build build-deb --parallel "${JOBS:-$(nproc)}"
(cd build-deb && cpack -G DEB)
deb=$(ls build-deb/veldrin_*.deb)
echo "Package: $deb"
# Errors fail the build; warnings and notes are shown.
lintian --fail-on error --display-info "$deb"
