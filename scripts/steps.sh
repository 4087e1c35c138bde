# Shared by the scripts (sourced from the repository's top directory): the two
# builds they configure, how they build, and how they run the tests. Each long
# step says what it does before it starts; output is shown where it matters.

jobs=$(nproc)

# say MESSAGE: one short line saying what the next step does.
say() {
    echo "-- $*"
}

# The build of the examples and the tests, in build/: the default build's
# optimisation (-O2) without its debug information, which would only cost
# build time here.
configure_build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" >/dev/null
}

# The build under AddressSanitizer, UndefinedBehaviorSanitizer and libstdc++'s
# checks, in build-sanitize/: unoptimised, so that nothing checked is optimised
# away, and without debug information, which would add a fifth to its build
# time. Reports name the functions; for their lines, configure it once more
# with -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g".
configure_sanitize() {
    cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DTARN_SANITIZE=ON >/dev/null
}

# build DIR... [TARGETS="TARGET..."]: builds the CMake build directories (all
# their targets, or the given ones) from one pool of parallel jobs, so that
# the cores stay busy while one of them waits for its last objects. Prints the
# compilers' and the linker's diagnostics only.
build() {
    build_log=$(mktemp)
    build_status=0
    make -j "$jobs" -f scripts/builds.mk "$@" >"$build_log" 2>&1 || build_status=$?
    grep -v -e '^\[ *[0-9]*%\] ' -e '^Consolidate compiler generated dependencies' "$build_log" || true
    rm -f "$build_log"
    return $build_status
}

# check DIR [VARIABLE=VALUE...]: runs the tests of a build directory, several at
# once, in the given environment. Prints ctest's summary line, or everything
# when a test fails.
check() {
    check_dir=$1
    shift
    check_log=$(mktemp)
    check_status=0
    env "$@" ctest --test-dir "$check_dir" --output-on-failure -j "$jobs" >"$check_log" 2>&1 || check_status=$?
    if [ $check_status -eq 0 ]; then
        echo "$check_dir: $(grep 'tests passed' "$check_log")"
    else
        cat "$check_log"
    fi
    rm -f "$check_log"
    return $check_status
}
