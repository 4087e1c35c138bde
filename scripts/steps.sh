# Shared by the scripts (sourced from the repository's top directory): the two
# builds they configure, how they build, and how they run the tests. Each long
# step says what it does before it starts; output is shown where it matters.

jobs=$(nproc)

# say MESSAGE: one short line saying what the next step does.
say() {
    echo "-- $*"
}

# configure DIR OPTION...: configures the CMake build directory DIR with the
# given options and the Makefile generator, which build below drives,
# whatever generator the environment names (CMAKE_GENERATOR). A directory
# that was configured with another generator is left as it is, with a
# message that says how to start it afresh.
configure() {
    configure_dir=$1
    shift
    if [ -f "$configure_dir/CMakeCache.txt" ]; then
        generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$configure_dir/CMakeCache.txt")
        if [ "$generator" != "Unix Makefiles" ]; then
            echo "$configure_dir/ was configured with the generator \"$generator\", and the scripts build" \
                 "with \"Unix Makefiles\": remove it (rm -rf $configure_dir) and run the script again." >&2
            return 1
        fi
    fi
    cmake -G "Unix Makefiles" -S . -B "$configure_dir" "$@" >/dev/null
}

# The build of the examples and the tests, in build/: the default build's
# optimisation (-O2) without its debug information, which would only cost
# build time here.
configure_build() {
    configure build -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
}

# The build under AddressSanitizer, UndefinedBehaviorSanitizer and libstdc++'s
# checks, in build-sanitize/: unoptimised, so that nothing checked is optimised
# away, and without debug information, which would add a fifth to its build
# time. Reports name the functions; for their lines, configure it once more
# with -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g".
# Its programs are large (no optimisation, every access checked), and the
# gold linker links them in half the time.
configure_sanitize() {
    configure build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 -DTARN_SANITIZE=ON \
              -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=gold
}

# build DIR... [TARGETS="TARGET..."] [CHECK=yes]: builds the CMake build
# directories (all their targets, or the given ones) from one pool of
# parallel jobs, so that the cores stay busy while one of them waits for its
# last objects; with CHECK=yes each directory's tests run (check) as soon as
# it is built. A whole build compiles the object files of one directory after
# the other (name the costliest first), each the costliest first, so that no
# long compile starts late and holds up the end: the test sources (the
# largest first), then the library's and the module's; each directory links,
# and is tested, while the next one compiles.
# Prints the compilers' and the linker's diagnostics and the tests' results.
build() {
    build_log=$(mktemp)
    build_status=0
    goals=""
    for dir in $(directories "$@"); do
        case "$*" in
        *TARGETS=*) ;;
        *) goals="$goals $(objects_by_cost "$dir")" ;;
        esac
        goals="$goals $dir"
    done
    # shellcheck disable=SC2086
    make -k -j "$jobs" -f scripts/builds.mk $goals $(assignments "$@") >"$build_log" 2>&1 || build_status=$?
    grep -v -e '^\[ *[0-9]*%\] ' -e '^Building CXX object ' -e '^Consolidate compiler generated dependencies' \
        "$build_log" || true
    rm -f "$build_log"
    return $build_status
}

# directories ARG...: the arguments that are not VARIABLE=VALUE; assignments
# ARG...: those that are (without spaces in them).
directories() {
    for arg in "$@"; do
        case "$arg" in
        *=*) ;;
        *) echo "$arg" ;;
        esac
    done
}

assignments() {
    for arg in "$@"; do
        case "$arg" in
        *=*) echo "$arg" ;;
        esac
    done
}

# objects_by_cost DIR: the object files of the build directory as goals of
# builds.mk, in the order described above.
objects_by_cost() {
    if [ -f "$1/tests/Makefile" ]; then
        sed -n 's|^\(cpp/.*\.o\):$|\1|p' "$1/tests/Makefile" | while read -r object; do
            echo "$(stat -c %s "tests/${object%.o}") $1/tests@$object"
        done | sort -rn | cut -d' ' -f2
    fi
    sed -n "s|^\([a-z].*\.cpp\.o\):\$|$1@\1|p" "$1/Makefile"
}

# check DIR: runs the tests of a build directory, several at once. Prints
# ctest's summary line, or everything when a test fails.
check() {
    check_log=$(mktemp)
    check_status=0
    ctest --test-dir "$1" --output-on-failure -j "$jobs" >"$check_log" 2>&1 || check_status=$?
    if [ $check_status -eq 0 ]; then
        echo "$1: $(grep 'tests passed' "$check_log")"
    else
        cat "$check_log"
    fi
    rm -f "$check_log"
    return $check_status
}
