#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures DIR from scratch and builds it.
set -euo pipefail
dir=$1; shift
cmake -S "$(dirname "$0")/.." -B "$dir" "$@"
cmake --build "$dir" -j"$(nproc)"
