#!/usr/bin/env bash
# test-arm64.sh [BUILD]: builds the library, zulcodec and the native suites
# for 64-bit Arm with Debian's cross compiler (default folder build-arm64)
# and runs them under qemu-aarch64-static, the reference tests included
# (arm64 libjpeg-turbo and libyuv from Debian's multiarch packages, the
# host's cjpeg and djpeg). Installs what it needs (Debian 12, as root).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-arm64}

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
scripts/build.sh "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake \
  -DCMAKE_BUILD_TYPE=Release -DZUL_BUILD_JNI=OFF
readelf -h "$build"/libzul_framework_imagecodec_v*.so | grep -q "Machine:.*AArch64" ||
  { echo "the library in $build is not an arm64 object" >&2; exit 1; }
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
