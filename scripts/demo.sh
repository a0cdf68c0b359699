#!/usr/bin/env bash
# Sets everything up and develops the built-in demo scene: installs the
# Debian packages that are missing, builds the release preset and writes
# demo-type1.png and demo-type2.png (default folder: out/demo).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
folder=${1:-out/demo}

cmake --preset release >/dev/null
cmake --build --preset release --target rawdev_cli -j "$(nproc)"
build/release/tools/rawdev demo -o "$folder"

echo
echo "The demo pictures are in $(cd "$folder" && pwd):"
echo "  demo-type1.png  the scene through the type-1 sensor (four complementary colours)"
echo "  demo-type2.png  the scene through the type-2 sensor (red, green, green, blue)"
