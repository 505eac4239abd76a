#!/usr/bin/env bash
# Builds the program and starts it from its build folder (the database lives beside the binary).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --gui
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target varunda -j"$(nproc)"
exec build/src/app/varunda "$@"
