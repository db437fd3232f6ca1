#!/usr/bin/env bash
# Installs what the build, the tests and the benchmarks need (Debian 12, as root).
set -euo pipefail
packages=(
  # g++-12-multilib rather than the g++-multilib metapackage, which conflicts
  # with the arm64 cross compiler of scripts/test-arm64.sh.
  build-essential cmake g++-12-multilib clang libclang-rt-dev pkg-config
  googletest
  openjdk-17-jdk-headless
  libturbojpeg0-dev libjpeg62-turbo-dev libjpeg-turbo-progs libyuv-dev
  # The references again for the -m32 build.
  libturbojpeg0-dev:i386 libjpeg62-turbo-dev:i386 libyuv-dev:i386
  libimage-exiftool-perl exiv2 libexiv2-dev jpeginfo imagemagick python3 python3-pil
)
missing=()
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
