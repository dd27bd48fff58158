#!/usr/bin/env bash
# Builds the Debian package dist/telvoro_<version>_amd64.deb from this tree:
# installs what is missing (scripts/setup.sh), builds a release with Debian's
# compiler and linker flags in build-deb/, and packs it with CPack's DEB
# generator (packaging/package.cmake). Install it with
#   sudo apt install ./dist/telvoro_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [[ ! -f node_modules/@ruffle-rs/ruffle/ruffle.js ]]; then
  echo "package: Ruffle is not in node_modules/ (npm ci): the package would play no Flash" >&2
  exit 1
fi

build=build-deb
# Debian's flags for a package (hardening: fortify, stack protector, RELRO, BIND_NOW,
# PIE; the build path kept out of the binaries), and the last commit's time for
# the dates inside the package.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}

# Given on every run, not only the first: CMake reads CFLAGS and friends from the
# environment only when it makes a build folder, and never reads CPPFLAGS (which
# carries _FORTIFY_SOURCE), so they go in as the build's own flags.
cmake --preset release -B "$build" \
  -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -rf "$build/cpack"
cpack --config "$build/CPackConfig.cmake" -B "$build/cpack" >/dev/null
deb=$(find "$build/cpack" -maxdepth 1 -name 'telvoro_*_amd64.deb' -print -quit)
[[ -n $deb ]] || { echo "package: CPack made no telvoro_*_amd64.deb" >&2; exit 1; }
mkdir -p dist
rm -f dist/telvoro_*_amd64.deb
cp "$deb" dist/
echo "dist/$(basename "$deb")"
