#!/usr/bin/env bash
# Builds the library and the zulcodec tool, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
# The main job: the sample photo (public domain, 1600x1067, 4:2:0) decoded
# into an NV21 buffer of 720x1080, turned a quarter clockwise, with an RGB
# preview to look at.
build/tools/zulcodec version
build/tools/zulcodec decode tests/fixtures/photos/rocket_420.jpg \
  -o build/demo_nv21_720x1080.yuv --size 720x1080 --format nv21 --rotate 90 \
  --png build/demo_preview.png
echo "wrote build/demo_nv21_720x1080.yuv and build/demo_preview.png"
