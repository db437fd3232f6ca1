#!/usr/bin/env bash
# test-android-host.sh [BUILD]: builds the Android configuration
# (-DZUL_ANDROID=ON: liblog, the Java binding, no host-only logging) on the
# host against the stand-in liblog of tests/support/liblog (default folder
# build-android), and checks that the library takes its log from liblog,
# exports what it promises, and that zulcodec's messages arrive in liblog.
# A real Android build uses the NDK's toolchain instead (see the README).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-android}
photo=tests/fixtures/photos/rocket_420.jpg

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DZUL_ANDROID=ON
cmake --build "$build" -j"$(nproc)" --target zul_imagecodec zulcodec
lib=$(ls "$build"/libzul_framework_imagecodec_v*.so)

fail() { echo "Android configuration: $*" >&2; exit 1; }
readelf -d "$lib" | grep -q 'NEEDED.*\[liblog\.so\]' || fail "the library does not link liblog"
nm -D --undefined-only "$lib" | grep -qw __android_log_print || fail "__android_log_print is not taken from liblog"
if nm -D --defined-only "$lib" | grep -qw __android_log_print; then
  fail "the library defines __android_log_print itself"
fi
ctest --test-dir "$build" --output-on-failure -R '^exports$'

log=$("$build"/tools/zulcodec --verbose decode "$photo" -o /dev/null --size 64x48 --format nv21 2>&1 >/dev/null)
grep -q '^liblog [VDIE]/Korvani: ' <<<"$log" || fail "zulcodec's messages did not reach liblog: $log"
echo "Android configuration: built, links liblog, exports checked, messages reach liblog"
