#!/bin/sh
# Runs a benchmark and prints its table: installs what is missing, builds the
# library in Release in build-bench/, then runs
#   scripts/bench.sh cpp      the C++ members beside their std::vector baselines
#   scripts/bench.sh python   the Python module beside NumPy
# Extra arguments go to the benchmark program (for cpp, Google Benchmark's
# options, e.g. --benchmark_filter=Sum; for python, e.g. --repetitions 11).
set -eu
cd "$(dirname "$0")/.."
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
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTARN_TESTS=OFF \
      -DPython3_EXECUTABLE=/usr/bin/python3 $options >/dev/null
cmake --build build-bench -j "$(nproc)"

if [ "$which" = cpp ]; then
    results=build-bench/bench_cpp.json
    build-bench/bench/tarn_bench --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
        --benchmark_out="$results" --benchmark_out_format=json "$@" >/dev/null
    /usr/bin/python3 bench/report.py "$results"
else
    PYTHONPATH="$(pwd)/build-bench" /usr/bin/python3 bench/bench_python.py "$@"
fi
