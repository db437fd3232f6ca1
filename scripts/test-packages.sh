#!/usr/bin/env bash
# test-packages.sh [BUILD]: makes the Debian packages of a built release
# folder (default build), lists lintian's findings, installs the packages
# (as root), runs the installed zulcodec, a C consumer built with pkg-config
# and one with find_package, and the Java example on the installed jar, all
# against /usr, then removes the packages again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
packages=(libzul-imagecodec libzul-imagecodec-dev zulcodec-tools)
photo=tests/fixtures/photos/rocket_420.jpg
for tool in lintian pkg-config; do
  command -v "$tool" >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$tool"
done

rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/*.deb)
echo "== lintian =="
lintian --tag-display-limit 0 "${debs[@]}" || true

scratch=$(mktemp -d)
cleanup() {
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "${packages[@]}" >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${debs[@]/#/./}" >/dev/null

echo "== installed zulcodec =="
/usr/bin/zulcodec version
/usr/bin/zulcodec decode "$photo" -o "$scratch/tool.nv21" --size 720x1080 --format nv21 --rotate 90

echo "== consumers against /usr =="
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror tests/packages/consumer.c $(pkg-config --cflags --libs zul_imagecodec) \
  -o "$scratch/consumer_pc"
cmake -S tests/packages/cmake_consumer -B "$scratch/cmake" -DCMAKE_C_FLAGS=-Werror >/dev/null
cmake --build "$scratch/cmake" >/dev/null
for consumer in "$scratch/consumer_pc" "$scratch/cmake/consumer"; do
  "$consumer" "$photo" "$scratch/consumer.nv21" 2>/dev/null
  cmp "$scratch/consumer.nv21" "$scratch/tool.nv21"
done

echo "== Java example on the installed jar =="
java -Djava.awt.headless=true -Djava.library.path=/usr/lib \
  -cp /usr/lib/zul-imagecodec-java.jar:"$build"/examples/java/zul-imagecodec-examples.jar \
  DecodeToPng "$photo" 720 1080 90 "$scratch/java.png" "$scratch/java.nv21" 2>/dev/null
cmp "$scratch/java.nv21" "$scratch/tool.nv21"

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "${packages[@]}" >/dev/null
for p in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    echo "$p is still installed" >&2
    exit 1
  fi
done
test ! -e /usr/bin/zulcodec
echo "packages built, installed, used and removed"
