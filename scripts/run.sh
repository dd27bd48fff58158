#!/usr/bin/env bash
# Set up, build and start the player.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset player >/dev/null
cmake --build --preset player -j"$(nproc)"
exec ./build/shell/app/telvoro "$@"
