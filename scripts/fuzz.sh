#!/usr/bin/env bash
# fuzz.sh [SECONDS [TARGET...]]: builds the fuzz targets (every one when none
# is named) with clang and libFuzzer (AddressSanitizer + UndefinedBehavior-
# Sanitizer) and runs each one for SECONDS (default 30) from its committed
# seed corpus, as many at once as there are cores. New inputs go to a
# scratch directory so the committed corpus stays small.
# FUZZ_BUILD names a build folder already configured with ZUL_BUILD_FUZZ
# (CI's sanitizer build, whose tests ran there) to use as it is; by default
# build-fuzz is configured for the fuzz targets alone.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
if [[ -z "${FUZZ_BUILD:-}" ]]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZUL_SANITIZE=ON -DZUL_BUILD_FUZZ=ON -DZUL_BUILD_TESTS=OFF -DZUL_BUILD_BENCH=OFF \
    -DZUL_BUILD_TOOLS=OFF
fi
targets=("$@")
if (( ${#targets[@]} == 0 )); then
  for source in fuzz/*_fuzz.cc; do targets+=("$(basename "$source" _fuzz.cc)"); done
fi
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzzer}"
# Targets run side by side, one per core, each for SECONDS; their reports are
# printed in order once all have finished, and any failure fails the script.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
for name in "${targets[@]}"; do
  while (( $(jobs -rp | wc -l) >= $(nproc) )); do wait -n || true; done
  (
    scratch=$(mktemp -d)
    rc=0
    "$build/fuzz/${name}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
      -print_final_stats=1 "$scratch" "fuzz/corpus/$name" >"$logs/$name.log" 2>&1 || rc=$?
    rm -rf "$scratch"
    echo "$rc" >"$logs/$name.rc"
  ) &
done
wait
status=0
for name in "${targets[@]}"; do
  rc=$(cat "$logs/$name.rc")
  echo "== fuzzed $name for ${seconds}s (exit $rc) =="
  tail -n 12 "$logs/$name.log"
  if [[ "$rc" != 0 ]]; then status=1; fi
done
exit "$status"
