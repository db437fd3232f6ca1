#!/usr/bin/env bash
# fuzz-long.sh [SECONDS [TARGET...]]: the long run of the fuzz targets
# (every one when none is named). Each target runs for 10^7 executions or
# SECONDS (default 1800), whichever comes first, from its committed seeds
# and, for the targets that read JPEG files, the test fixtures, in the
# order named. New inputs of up to 4 KiB that add coverage are merged into
# fuzz/corpus/NAME (each corpus must stay under 2 MiB), findings are copied
# to tests/fixtures/crashers/NAME/, and the table of target, executions,
# coverage and findings is written to BUILD/fuzz-long.md (and printed).
# Environment:
#   FUZZ_BUILD  build directory (default build-fuzz); give a second run that
#               overlaps a first one its own, so neither relinks the other's
#               running binaries
#   FUZZ_JOBS   fuzzers at once (default: the number of cores)
#   FUZZ_SLOTS  directory of lock files that caps the fuzzers of every run
#               sharing it at FUZZ_JOBS together (default BUILD/slots), so a
#               late run of new targets waits for a slot of an earlier one
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-1800}
shift || true
targets=("$@")
if (( ${#targets[@]} == 0 )); then
  for source in fuzz/*_fuzz.cc; do targets+=("$(basename "$source" _fuzz.cc)"); done
fi
build=${FUZZ_BUILD:-build-fuzz}
parallel=${FUZZ_JOBS:-$(nproc)}
slots=${FUZZ_SLOTS:-$build/slots}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZUL_SANITIZE=ON -DZUL_BUILD_FUZZ=ON -DZUL_BUILD_TESTS=OFF -DZUL_BUILD_BENCH=OFF \
  -DZUL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j"$parallel" --target "${targets[@]/%/_fuzzer}"
work=$build/long
mkdir -p "$work" "$slots"
# Holds one of the FUZZ_JOBS slot locks on descriptor 9 until the caller
# exits, waiting while every slot is taken (by this run or another).
take_slot() {
  while :; do
    for (( i = 0; i < parallel; i++ )); do
      exec 9>"$slots/$i"
      if flock -n 9; then return; fi
      exec 9>&-
    done
    sleep 2
  done
}
for name in "${targets[@]}"; do
  while (( $(jobs -rp | wc -l) >= parallel )); do wait -n || true; done
  rm -rf "${work:?}/$name"
  (
    take_slot
    mkdir -p "$work/$name/new" "$work/$name/findings"
    seeds=("fuzz/corpus/$name")
    case "$name" in
      codec_decode|jpeg_decoder|jpeg_index_region|jpeg_transcode|jni_natives|metadata_*)
        for dir in tests/fixtures/*/; do seeds+=("$dir"); done ;;
    esac
    rc=0
    "$build/fuzz/${name}_fuzzer" -runs=10000000 -max_total_time="$seconds" -max_len=65536 \
      -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$work/$name/findings/" "$work/$name/new" "${seeds[@]}" \
      >"$work/$name/run.log" 2>&1 || rc=$?
    echo "$rc" >"$work/$name/rc"
  ) &
done
wait
table=$build/fuzz-long.md
{
  echo "| target | executions | seconds | coverage (edges) | features | findings |"
  echo "|---|---|---|---|---|---|"
} >"$table"
status=0
for name in "${targets[@]}"; do
  log="$work/$name/run.log"
  # Only small inputs that add coverage go into the committed corpus.
  mkdir -p "$work/$name/small"
  find "$work/$name/new" -type f -size -4097c -exec cp {} "$work/$name/small/" \;
  "$build/fuzz/${name}_fuzzer" -merge=1 -rss_limit_mb=2048 -timeout=10 \
    "fuzz/corpus/$name" "$work/$name/small" >"$work/$name/merge.log" 2>&1 || true
  findings=$(find "$work/$name/findings" -type f | wc -l)
  if (( findings > 0 )); then
    mkdir -p "tests/fixtures/crashers/$name"
    cp "$work/$name/findings/"* "tests/fixtures/crashers/$name/"
    status=1
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  secs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2)
  if [[ -n "$execs" && -n "$secs" && "$secs" != 0 ]]; then secs=$(( execs / secs )); else secs="?"; fi
  echo "| $name | ${execs:-?} | $secs | ${cov:-?} | ${ft:-?} | $findings |" >>"$table"
  size=$(du -sk --apparent-size "fuzz/corpus/$name" | cut -f1)
  if (( size >= 2048 )); then
    echo "fuzz/corpus/$name is ${size} KiB: keep each seed corpus under 2 MiB" >&2
    status=1
  fi
done
cat "$table"
exit "$status"
