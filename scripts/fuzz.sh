#!/usr/bin/env bash
# fuzz.sh [SECONDS [TARGET...]]: builds the fuzz targets with clang and
# libFuzzer (AddressSanitizer + UndefinedBehaviorSanitizer) and runs each
# one (every target when none is named) for SECONDS (default 30) from its
# committed seed corpus. New inputs go to a scratch directory so the
# committed corpus stays small.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZUL_SANITIZE=ON -DZUL_BUILD_FUZZ=ON -DZUL_BUILD_TESTS=OFF -DZUL_BUILD_BENCH=OFF \
  -DZUL_BUILD_TOOLS=OFF
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cc; do targets+=("$(basename "$source" _fuzz.cc)"); done
fi
built=()
for name in "${targets[@]}"; do built+=("${name}_fuzzer"); done
cmake --build build-fuzz -j"$(nproc)" --target "${built[@]}"
for name in "${targets[@]}"; do
  scratch=$(mktemp -d)
  echo "== fuzzing $name for ${seconds}s =="
  "build-fuzz/fuzz/${name}_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 "$scratch" "fuzz/corpus/$name" 2>&1 | tail -n 12
  rm -rf "$scratch"
done
