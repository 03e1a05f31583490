#!/usr/bin/env bash
# Installs what is missing, builds, and starts the editor on the default
# installation (the demo machine DEMO840D current). The build lays out the
# installation from data/ in build/bin/; arguments go to Kelmora.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja
cmake --build build --target Kelmora KL_Pro Relocor
exec build/bin/Kelmora "$@"
