#!/bin/sh
# Configures and builds the library, the module, the tests and the examples
# in build/ (against Debian's /usr/bin/python3).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null
cmake --build build -j "$(nproc)"
