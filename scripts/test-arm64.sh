#!/usr/bin/env bash
# test-arm64.sh [BUILD] [--reduced]: builds the library, zulcodec and the
# native suites for 64-bit Arm with Debian's cross compiler (default folder
# build-arm64) and runs them under qemu-aarch64-static, the reference tests
# included (arm64 libjpeg-turbo and libyuv from Debian's multiarch packages,
# the host's cjpeg and djpeg). Installs what it needs (Debian 12, as root).
#
# --reduced (what CI runs, to keep its time down on two cores) builds and
# runs only the suites that pin the outputs and compare with the references
# plus the command-line tests: REDUCED_SUITES and REDUCED_TESTS below.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-arm64
reduced=false
for arg in "$@"; do
  case $arg in
    --reduced) reduced=true ;;
    *) build=$arg ;;
  esac
done
REDUCED_SUITES=(pinned_output_test jpeg_decoder_reference_tests pp_libyuv_tests pp_kernels_libyuv_tests codec_tests)
REDUCED_TESTS=(exports tools_decode_cli tools_encode_cli tools_index_cli tools_usage_cli tools_transform_cli)

# The host's packages (GoogleTest's sources, cjpeg and djpeg, the metadata
# tools), then the cross compiler, qemu and the arm64 references.
scripts/install-deps.sh
packages=(
  g++-aarch64-linux-gnu qemu-user-static
  libturbojpeg0-dev:arm64 libjpeg62-turbo-dev:arm64 libyuv-dev:arm64
)
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg --add-architecture arm64
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

# The Java binding's suite needs a JVM of the target; it stays x86-only.
echo "arm64: the JNI suite is x86-only and is not built here (-DZUL_BUILD_JNI=OFF)"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DZUL_BUILD_JNI=OFF
if $reduced; then
  echo "arm64: reduced set: ${REDUCED_SUITES[*]} ${REDUCED_TESTS[*]}"
  cmake --build "$build" -j"$(nproc)" --target zul_imagecodec zulcodec "${REDUCED_SUITES[@]}"
else
  cmake --build "$build" -j"$(nproc)"
fi
readelf -h "$build"/libzul_framework_imagecodec_v*.so | grep -q "Machine:.*AArch64" ||
  { echo "the library in $build is not an arm64 object" >&2; exit 1; }
if $reduced; then
  # Every test of the set must exist: a renamed one fails here, never vanishes.
  names=("${REDUCED_SUITES[@]}" "${REDUCED_TESTS[@]}")
  listed=$(ctest --test-dir "$build" -N)
  for name in "${names[@]}"; do
    grep -q ": ${name}\$" <<<"$listed" || { echo "arm64: no test named $name" >&2; exit 1; }
  done
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -R "^($(IFS='|'; echo "${names[*]}"))\$"
else
  ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
fi
