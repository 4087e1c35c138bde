#!/bin/sh
# Builds the library and the module, and runs the examples.
set -eu
cd "$(dirname "$0")/.."
. scripts/steps.sh
scripts/install-deps.sh
configure_build
say "Building the library and the module in build/ (about 40 s with 8 cores)"
build build TARGETS=Tarn

# The C++ example, compiled and linked against libTarn.so as any program would.
say "Compiling and running the C++ example"
g++ -std=c++17 -O2 -Itensor examples/example.cpp -Lbuild -lTarn -lImath-3_1 \
    -Wl,-rpath,"$(pwd)/build" -o build/example
build/example

# The Python tour, run by Debian's interpreter with the module from the build.
say "Running the Python tour"
PYTHONPATH="$(pwd)/build" /usr/bin/python3 examples/tour.py
