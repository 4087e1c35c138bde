#!/bin/sh
# Builds and runs the whole test suite: the C++ and Python tests, then all of
# them once more under AddressSanitizer, UndefinedBehaviorSanitizer and
# libstdc++'s checks.
set -eu
cd "$(dirname "$0")/.."
scripts/build.sh
ctest --test-dir build --output-on-failure

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTARN_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$(nproc)"
ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-sanitize --output-on-failure
