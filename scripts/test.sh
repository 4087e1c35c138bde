#!/bin/sh
# Builds and runs the whole test suite: the C++ tests, the example and the
# Python tests, against the normal build (build/) and again against a build
# with AddressSanitizer, UndefinedBehaviorSanitizer and libstdc++'s checks
# (build-sanitize/), where any report fails the test and the C++ programs also
# fail on a leak. The two builds share one pool of parallel jobs, and the
# tests of each run as soon as it is built.
set -eu
cd "$(dirname "$0")/.."
. scripts/steps.sh
scripts/install-deps.sh

say "Configuring build/ and build-sanitize/"
configure_build &
normal=$!
configure_sanitize &
sanitize=$!
configured=0
wait $normal || configured=$?
wait $sanitize || configured=$?
[ $configured -eq 0 ] || exit $configured

# Any report of the sanitizers fails the test; the C++ programs also fail on
# a leak (the Python tests set their own options).
say "Building build/ and, under the sanitizers, build-sanitize/, each tested once built (about 3 minutes with 8 cores)"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
build build-sanitize build CHECK=yes
