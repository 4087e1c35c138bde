#!/bin/sh
# Configures and builds the library, the module, the tests and the examples
# in build/ (against Debian's /usr/bin/python3).
set -eu
cd "$(dirname "$0")/.."
. scripts/steps.sh
scripts/install-deps.sh
configure_build
say "Building the library, the module, the tests and the example in build/"
build build
