#!/bin/sh
# Builds the library and runs the examples.
set -eu
cd "$(dirname "$0")/.."
scripts/build.sh

# The C++ example, compiled and linked against libTarn.so as any program would.
g++ -std=c++17 -O2 -Itensor examples/example.cpp -Lbuild -lTarn -lImath-3_1 \
    -Wl,-rpath,"$(pwd)/build" -o build/example
build/example

# The Python tour, run by Debian's interpreter with the module from the build.
PYTHONPATH="$(pwd)/build" /usr/bin/python3 examples/tour.py
