#!/usr/bin/env bash
# Set up, build and run every test: the unit and desktop tests of a build whose
# fixed addresses point at loopback, then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

# Runs the tests of a preset. ctest counts a test that did not run (skipped,
# or disabled) as no failure; here it fails the command, as one that failed.
run_tests() {
  local out
  out=$(mktemp)
  ctest --preset "$1" -j"$jobs" | tee "$out" || { rm -f "$out"; return 1; }
  if grep -q "^The following tests did not run:" "$out"; then
    rm -f "$out"
    echo "test.sh: tests of the $1 preset did not run (above): that fails the test command" >&2
    return 1
  fi
  rm -f "$out"
}

# The build configurations are CMakePresets.json's.
cmake --preset test >/dev/null
cmake --build --preset test -j"$jobs"
# Each test runs once: a test that fails now and then is a fault to find.
run_tests test
bash bench/all.sh build-test --quick
# The Debian package of the loopback build, checked unpacked without installing it.
bash tests/package/check_package.sh build-test

cmake --preset sanitizers >/dev/null
cmake --build --preset sanitizers -j"$jobs"
run_tests sanitizers
bash fuzz/run.sh 20  # every fuzz target for 20 s on its corpus (clang build in build-fuzz)
