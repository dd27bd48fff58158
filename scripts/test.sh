#!/usr/bin/env bash
# Set up, build and run every test: the unit and desktop tests of a build whose
# fixed addresses point at loopback, then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

# The build configurations are CMakePresets.json's.
cmake --preset test >/dev/null
cmake --build --preset test -j"$jobs"
# Each test runs once: a test that fails now and then is a fault to find.
ctest --preset test -j"$jobs"
bash bench/all.sh build-test --quick
# The Debian package of the loopback build, checked unpacked without installing it.
bash tests/package/check_package.sh build-test

cmake --preset sanitizers >/dev/null
cmake --build --preset sanitizers -j"$jobs"
ctest --preset sanitizers -j"$jobs"
bash bench/fuzz.sh 20  # every fuzz target for 20 s on its corpus (clang build in build-fuzz)
