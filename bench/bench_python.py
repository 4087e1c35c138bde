"""Times the module's operations beside the NumPy code a Python user would
write for the same work, on the same data, in one process.

For each operation and size, the two statements run in turn (alternating
which goes first), several repetitions each; the table gives the median time
of one call of each, their ratio (libTarn / NumPy; lower is better) and the
goal the ratio must meet. A second table gives the peak memory of
constructing a tensor over its final size, each case in a fresh process.

With --each-core the table runs once pinned to each core the process may
use, one process a core, and each row gives its worst ratio over the cores,
against which its goal is checked: the host may be shared, and a loop that
keeps its pace on a quiet core can fall behind on a busy one.

Usage: PYTHONPATH=<build dir> /usr/bin/python3 bench/bench_python.py [--repetitions N] [--each-core]
"""

import argparse
import gc
import json
import os
import re
import statistics
import subprocess
import sys
import timeit

import numpy

import libTarn
from report import PEAK_GOAL, machine, show_time, verdict

SMALL = 10 ** 3
LARGE = 10 ** 7
SIZES = (SMALL, LARGE)
ACCESSES = 10 ** 6  # element reads of the element access loop, at every size
MIN_SAMPLE_SECONDS = 0.02  # each timed sample runs a statement this long at least


class Case:
    """One operation: its statements for libTarn and for NumPy, run in the
    namespace that setup(n) makes, and its goal: the largest ratio allowed and
    the sizes at which it applies."""

    def __init__(self, name, ours, theirs, setup, goal, goal_sizes=(LARGE,)):
        self.name = name
        self.ours = ours
        self.theirs = theirs
        self.setup = setup
        self.goal = goal
        self.goal_sizes = goal_sizes


def floats(n):
    return numpy.random.default_rng(1).uniform(-1000, 1000, n).astype(numpy.float32)


def ints(n):
    return numpy.random.default_rng(2).integers(-100000, 100000, n, dtype=numpy.int32)


def with_float_tensor(n):
    a = floats(n)
    return {"a": a, "t": libTarn.Tensor_float(a)}


def with_int_tensor(n):
    a = ints(n)
    # A one-dimensional int array would be taken as a shape: the elements go
    # in through a two-dimensional view of the same memory.
    return {"a": a, "t": libTarn.Tensor_int(a.reshape(1, n))}


def for_construction(n):
    return {"a": floats(n), "d": floats(n).astype(numpy.float64), "Float": libTarn.Tensor_float}


def for_asarray(n):
    a = floats(n)
    return {"t": libTarn.Tensor_float(a), "m": memoryview(a)}


def for_assignment(n):
    i = ints(n)
    return {"f": libTarn.Tensor_float([n]), "i": libTarn.Tensor_int(i.reshape(1, n)),
            "a": numpy.zeros(n, numpy.float32), "ai": i}


def for_slice_assignment(n):
    a = floats(n)
    half = floats(n // 2)
    return {"t": libTarn.Tensor_float(a), "u": libTarn.Tensor_float(half),
            "a": a.copy(), "b": half.copy(),
            "w": libTarn.Tensor_float(floats(n)), "c": floats(n)}


def for_element_access(n):
    namespace = with_float_tensor(n)
    namespace["indexes"] = [(k * 7919) % n for k in range(ACCESSES)]
    return namespace


CASES = [
    Case("Tensor_float(a), a float32", "Float(a)", "numpy.array(a)", for_construction, 1.2),
    Case("Tensor_float(d), d float64", "Float(d)", "d.astype(numpy.float32)", for_construction, 1.5),
    Case("numpy.asarray(t)", "numpy.asarray(t)", "numpy.asarray(m)", for_asarray, 3.0, SIZES),
    # No goal: the library adds one element after the other in long double,
    # waiting on each addition, where NumPy sums pairwise in vector registers.
    Case("sum(), float32", "t.sum()", "a.sum(dtype=numpy.float64)", with_float_tensor, None, ()),
    Case("mean(), float32", "t.mean()", "a.sum(dtype=numpy.float64)", with_float_tensor, None, ()),
    Case("sum(), int32", "t.sum()", "a.sum()", with_int_tensor, 1.0),
    Case("mean(), int32", "t.mean()", "a.sum()", with_int_tensor, 1.0),
    Case("fill()", "t.fill(2.5)", "a.fill(2.5)", with_float_tensor, 1.2),
    Case("op_assign(), int32 to float32", "f.op_assign(i)", "a[...] = ai", for_assignment, 1.2),
    Case("t[::2]", "t[::2]", "a[::2].copy()", with_float_tensor, 1.0),
    Case("t[::-1]", "t[::-1]", "a[::-1].copy()", with_float_tensor, 1.0),
    Case("reversed(t)", "reversed(t)", "a[::-1].copy()", with_float_tensor, 1.0),
    Case("t[::2] = u", "t[::2] = u", "a[::2] = b", for_slice_assignment, 1.2),
    Case("t[::2] = 2.5", "t[::2] = 2.5", "a[::2] = 2.5", with_float_tensor, 1.2),
    Case("t[:] = u", "t[:] = w", "a[:] = c", for_slice_assignment, 2.0),
    Case("t[i], 10^6 indexes", "for k in indexes: t[k]", "for k in indexes: a[k]",
         for_element_access, 1.5, SIZES),
    Case("for x in t", "for x in t: pass", "for x in a: pass", with_float_tensor, 1.5, SIZES),
]


def calls_per_sample(timer):
    """How many calls make a sample of at least MIN_SAMPLE_SECONDS."""
    number = 1
    while True:
        if timer.timeit(number) >= MIN_SAMPLE_SECONDS:
            return number
        number *= 4


def measure(case, n, repetitions):
    """Median seconds per call of libTarn's and NumPy's statements."""
    namespace = {"numpy": numpy, "libTarn": libTarn}
    namespace.update(case.setup(n))
    ours = timeit.Timer(case.ours, globals=namespace)
    theirs = timeit.Timer(case.theirs, globals=namespace)
    number = max(calls_per_sample(theirs), calls_per_sample(ours))
    ours_times, theirs_times = [], []
    for repetition in range(repetitions):
        pair = [(ours, ours_times), (theirs, theirs_times)]
        if repetition % 2:
            pair.reverse()
        for timer, times in pair:
            times.append(timer.timeit(number) / number)
    del namespace
    gc.collect()
    return statistics.median(ours_times), statistics.median(theirs_times)


# Peak memory of constructing a tensor, each case run in a fresh process. The
# kernel's high-water mark of the resident set is reset just before the
# construction (clear_refs), so that the peak above the resident set before
# it is what the construction took at most.

PEAK_CASES = {
    "Tensor_float([n], 1.5)": ("", "libTarn.Tensor_float([n], 1.5)"),
    "Tensor_float(a), a float32": ("a = numpy.ones(n, numpy.float32)", "libTarn.Tensor_float(a)"),
    "Tensor_float(d), d float64": ("d = numpy.ones(n, numpy.float64)", "libTarn.Tensor_float(d)"),
    "NumPy: numpy.array(a)": ("a = numpy.ones(n, numpy.float32)", "numpy.array(a)"),
}


def memory_kib(field):
    with open("/proc/self/status") as status:
        return int(re.search(field + r":\s+(\d+)", status.read()).group(1))


def peak_ratio(case, n):
    """Runs in the child process: peak growth of the resident set over the
    4-byte elements' size."""
    prepare, construct = PEAK_CASES[case]
    namespace = {"numpy": numpy, "libTarn": libTarn, "n": n}
    exec(prepare, namespace)
    gc.collect()
    with open("/proc/self/clear_refs", "w") as clear:
        clear.write("5")
    before = memory_kib("VmRSS")
    result = eval(construct, namespace)
    peak = memory_kib("VmHWM")
    del result
    return (peak - before) * 1024 / (4 * n)


def rows(repetitions):
    """Times every row of the table: (case, n, libTarn's seconds, NumPy's)."""
    for case in CASES:
        for n in SIZES:
            yield (case, n) + measure(case, n, repetitions)


def rows_on_each_core(repetitions):
    """Times every row once pinned to each core, in a process of its own, and
    gives each row as it was on the core where its ratio was worst, with that
    core."""
    worst = {}
    for core in sorted(os.sched_getaffinity(0)):
        print(f"-- core {core}", file=sys.stderr, flush=True)
        output = subprocess.run([sys.executable, __file__, "--repetitions", str(repetitions), "--core", str(core)],
                                capture_output=True, text=True, check=True).stdout
        for index, line in enumerate(output.splitlines()):
            ours, theirs = json.loads(line)
            if index not in worst or ours / theirs > worst[index][0] / worst[index][1]:
                worst[index] = (ours, theirs, core)
    layout = [(case, n) for case in CASES for n in SIZES]
    return [layout[index] + worst[index] for index in sorted(worst)]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--repetitions", type=int, default=7)
    parser.add_argument("--each-core", action="store_true",
                        help="run the table pinned to each core and give each row's worst ratio")
    parser.add_argument("--core", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--peak", nargs=2, metavar=("CASE", "N"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.peak:
        print(peak_ratio(args.peak[0], int(args.peak[1])))
        return
    if args.core is not None:
        # A child of --each-core: the times of every row, one JSON line each.
        os.sched_setaffinity(0, {args.core})
        for _, _, ours, theirs in rows(args.repetitions):
            print(json.dumps([ours, theirs]), flush=True)
        return

    if args.each_core:
        cores = sorted(os.sched_getaffinity(0))
        how = (f"worst ratio over cores {', '.join(map(str, cores))} (times on that core), "
               f"median of {args.repetitions} alternating repetitions on each")
        table = rows_on_each_core(args.repetitions)
    else:
        how = f"median of {args.repetitions} alternating repetitions"
        table = (row + (None,) for row in rows(args.repetitions))
    print(f"machine: {machine()}; Python {sys.version.split()[0]}, NumPy {numpy.__version__}; {how}")
    print()
    core_column = f"{'core':>6}" if args.each_core else ""
    print(f"{'operation':<32}{'elements':>10}{'libTarn':>11}{'NumPy':>11}{'ratio':>7}{core_column}  goal")
    missed = []
    asarray_times = {}
    for case, n, ours, theirs, core in table:
        ratio = ours / theirs
        if case.ours == "numpy.asarray(t)":
            asarray_times[n] = (ours, theirs)
        goal = ""
        if n in case.goal_sizes:
            goal = verdict(ratio, case.goal)
            if ratio > case.goal:
                missed.append(f"{case.name} at {n}")
        core_column = f"{core:>6}" if args.each_core else ""
        print(f"{case.name:<32}{n:>10}{show_time(ours):>11}{show_time(theirs):>11}"
              f"{ratio:>7.2f}{core_column}  {goal}".rstrip(), flush=True)
    if not args.each_core:  # (the worst rows of two sizes may come from two cores)
        ours_growth, theirs_growth = (asarray_times[LARGE][k] / asarray_times[SMALL][k] for k in (0, 1))
        print(f"numpy.asarray, time at {LARGE} over time at {SMALL} elements: libTarn {ours_growth:.2f}, "
              f"NumPy {theirs_growth:.2f} (no copy: about 1)")

    print()
    print(f"{'construction: peak memory / final size':<42}{'elements':>10}{'ratio':>7}  goal")
    for case in PEAK_CASES:
        output = subprocess.run([sys.executable, __file__, "--peak", case, str(LARGE)],
                                capture_output=True, text=True, check=True).stdout
        ratio = float(output)
        goal = ""
        if not case.startswith("NumPy"):
            goal = verdict(ratio, PEAK_GOAL)
            if ratio > PEAK_GOAL:
                missed.append(f"peak memory of {case}")
        print(f"{case:<42}{LARGE:>10}{ratio:>7.2f}  {goal}".rstrip())
    print()
    print("goals missed: " + (", ".join(missed) if missed else "none"))


if __name__ == "__main__":
    main()
