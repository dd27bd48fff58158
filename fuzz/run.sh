#!/usr/bin/env bash
# Runs every libFuzzer target of fuzz/ (one per NAME_fuzz.cpp) for a while, one
# after the other, and prints one line per target:
#
#   NAME: EXECS execs, RATE/s, COV features, FINDINGS findings
#
#   bash fuzz/run.sh [SECONDS] [BUILD_DIR]
#
# SECONDS per target (default 600). BUILD_DIR (default build-fuzz) is a clang
# build with TELVORO_FUZZ; it is configured when it does not exist yet, and the
# targets are built in it. Each target starts from its seeds in
# fuzz/corpus/NAME where it has some (the resolver: resolve/testdata; never
# written to) and the corpus its earlier runs grew in BUILD_DIR/fuzz-corpus/NAME,
# with fuzz/dict/NAME.dict where there is one; what it finds goes to
# BUILD_DIR/fuzz-findings/, with its log. Exits 1 when any target finds
# something (or cannot run).
# FUZZ_TARGETS="text url" runs only those targets.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
seconds=${1:-600}
build=${2:-$root/build-fuzz}
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || { echo "usage: run.sh [SECONDS] [BUILD_DIR]" >&2; exit 2; }
# Every target the build makes: one per NAME_fuzz.cpp, as fuzz/CMakeLists.txt finds them.
if [[ -n ${FUZZ_TARGETS:-} ]]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  targets=()
  for source in "$here"/*_fuzz.cpp; do
    if [[ -f $source ]]; then targets+=("$(basename "$source" _fuzz.cpp)"); fi
  done
fi
((${#targets[@]})) || { echo "run.sh: no fuzz targets in $here" >&2; exit 1; }

# The release's own clang; its libFuzzer runtime lies where that clang's version
# puts it, so ask the compiler rather than look for the file.
has_libfuzzer() {
  command -v clang++ >/dev/null &&
    echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' |
      clang++ -fsanitize=fuzzer -x c++ - -o /dev/null 2>/dev/null
}
has_libfuzzer || bash "$root/scripts/setup.sh"
if [[ ! -f $build/CMakeCache.txt ]]; then
  (cd "$root" && cmake --preset fuzz -B "$build" >/dev/null)
fi
cmake --build "$build" -j"$(nproc)" --target fuzzers >/dev/null

run=$(date -u +%Y%m%dT%H%M%SZ)
failed=()
for name in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$name
  findings=$build/fuzz-findings/$run/$name
  mkdir -p "$corpus" "$findings"
  log=$findings/log.txt
  # The resolver's seeds are its test pages, read where the tests keep them.
  seeds=$root/fuzz/corpus/$name
  [[ $name == resolve ]] && seeds=$root/resolve/testdata
  inputs=("$corpus")
  [[ -d $seeds ]] && inputs+=("$seeds")
  options=()
  [[ -f $root/fuzz/dict/$name.dict ]] && options+=(-dict="$root/fuzz/dict/$name.dict")
  # New inputs go to the first directory; the seeds in the tree stay as they are.
  # A single input may take 20 s at most, and memory is bounded.
  set +e
  "$build/fuzz/fuzz_$name" "${inputs[@]}" "${options[@]}" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" >"$log" 2>&1
  status=$?
  set -e
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  features=$(grep -o ' ft: [0-9]*' "$log" | tail -1 | tr -dc 0-9)
  found=$(find "$findings" -type f ! -name log.txt | wc -l)
  if ((status != 0 && found == 0)); then found=1; fi  # stopped without leaving an input: count it all the same
  echo "$name: ${execs:-0} execs, ${rate:-0}/s, ${features:-0} features, $found findings"
  if ((found > 0)); then
    failed+=("$name")
    echo "  see $findings/" >&2
    grep -m3 -E '^(property failed|==[0-9]+==ERROR|SUMMARY)' "$log" | sed 's/^/  /' >&2 || true
  else
    rm -r "$findings"
  fi
done
rmdir "$build/fuzz-findings/$run" 2>/dev/null || true
if ((${#failed[@]})); then
  echo "targets with findings: ${failed[*]}" >&2
  exit 1
fi
