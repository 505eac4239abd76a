#!/usr/bin/env bash
# Builds everything and runs the whole test suite headless, on the encrypted file and, for
# every test that uses a database, also on a throwaway PostgreSQL server (stopped at the end,
# whatever happens).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
source scripts/testserver.sh
trap stop_test_server EXIT
start_test_server
ctest --test-dir build --output-on-failure -j"$(nproc)"
