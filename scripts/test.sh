#!/usr/bin/env bash
# Builds the release configuration and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DZUL_BUILD_BENCH=ON
ctest --test-dir build --output-on-failure -j"$(nproc)"
