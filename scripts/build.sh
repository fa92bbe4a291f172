#!/usr/bin/env bash
# Configures and builds Velmora into build/ (extra arguments go to cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DVELMORA_WITH_QT=ON "$@"
cmake --build build --parallel "$(nproc)"
