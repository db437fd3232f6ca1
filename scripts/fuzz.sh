#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds every fuzz target with clang and libFuzzer
# (AddressSanitizer + UndefinedBehaviorSanitizer) and runs each one for
# SECONDS (default 30) from its committed seed corpus, as many at once as
# there are cores. New inputs go to a scratch directory so the committed
# corpus stays small.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZUL_SANITIZE=ON -DZUL_BUILD_FUZZ=ON -DZUL_BUILD_TESTS=OFF -DZUL_BUILD_BENCH=OFF \
  -DZUL_BUILD_JNI=OFF
shopt -s nullglob
# Targets run side by side, one per core, each for SECONDS; their reports are
# printed in order once all have finished, and any failure fails the script.
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
names=()
for fuzzer in build-fuzz/fuzz/*_fuzzer; do
  while (( $(jobs -rp | wc -l) >= $(nproc) )); do wait -n || true; done
  name=$(basename "$fuzzer" _fuzzer)
  names+=("$name")
  (
    scratch=$(mktemp -d)
    rc=0
    "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      "$scratch" "fuzz/corpus/$name" >"$logs/$name.log" 2>&1 || rc=$?
    rm -rf "$scratch"
    echo "$rc" >"$logs/$name.rc"
  ) &
done
wait
status=0
for name in "${names[@]}"; do
  rc=$(cat "$logs/$name.rc")
  echo "== fuzzed $name for ${seconds}s (exit $rc) =="
  tail -n 12 "$logs/$name.log"
  if [[ "$rc" != 0 ]]; then status=1; fi
done
exit "$status"
