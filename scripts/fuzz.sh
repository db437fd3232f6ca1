#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds every fuzz target with clang and libFuzzer
# (AddressSanitizer + UndefinedBehaviorSanitizer) and runs each one for
# SECONDS (default 30) from its committed seed corpus. New inputs go to a
# scratch directory so the committed corpus stays small.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZUL_SANITIZE=ON -DZUL_BUILD_FUZZ=ON -DZUL_BUILD_TESTS=OFF -DZUL_BUILD_BENCH=OFF \
  -DZUL_BUILD_JNI=OFF
shopt -s nullglob
for fuzzer in build-fuzz/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer" _fuzzer)
  scratch=$(mktemp -d)
  echo "== fuzzing $name for ${seconds}s =="
  "$fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    "$scratch" "fuzz/corpus/$name" 2>&1 | tail -n 12
  rm -rf "$scratch"
done
