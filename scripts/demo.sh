#!/usr/bin/env bash
# Builds the library and the zulcodec tool, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release
# Until the decoder lands, the main job is the version report.
build/tools/zulcodec version
