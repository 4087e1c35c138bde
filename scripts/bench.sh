#!/bin/sh
# Runs a benchmark and prints its table: installs what is missing, builds the
# library in Release in build-bench/, then runs
#   scripts/bench.sh cpp      the C++ members beside their std::vector baselines
#   scripts/bench.sh python   the Python module beside NumPy
# Extra arguments go to the benchmark program (for cpp, Google Benchmark's
# options, e.g. --benchmark_filter=Sum; for python, e.g. --repetitions 11).
set -eu
cd "$(dirname "$0")/.."
. scripts/steps.sh
which="${1:-}"
[ $# -gt 0 ] && shift
case "$which" in
cpp)
    scripts/install-deps.sh libbenchmark-dev
    options="-DTARN_BENCH=ON"
    ;;
python)
    scripts/install-deps.sh
    options=""
    ;;
*)
    echo "usage: scripts/bench.sh cpp|python [benchmark options]" >&2
    exit 2
    ;;
esac

# shellcheck disable=SC2086
configure build-bench -DCMAKE_BUILD_TYPE=Release -DTARN_TESTS=OFF $options
say "Building the library in Release in build-bench/"
build build-bench

if [ "$which" = cpp ]; then
    # Google Benchmark's own report goes to the JSON file only: its console
    # report would add the machine description and the Debian package's note
    # that the benchmark library itself was built without NDEBUG ("Library was
    # built as DEBUG"), which does not concern the code measured.
    say "Running the C++ benchmark, 7 repetitions of each row (about 5 minutes)"
    results=build-bench/bench_cpp.json
    build-bench/bench/tarn_bench --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
        --benchmark_format=json --benchmark_out="$results" --benchmark_out_format=json "$@" >/dev/null
    /usr/bin/python3 bench/report.py "$results"
else
    say "Running the Python benchmark, 7 alternating repetitions (about half a minute)"
    PYTHONPATH="$(pwd)/build-bench" /usr/bin/python3 bench/bench_python.py "$@"
fi
