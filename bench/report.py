"""Prints the C++ benchmark's JSON output as tables: for each operation and
size, the median time of the library's member, of its baseline, their ratio
(library / baseline; lower is better) and the goal the ratio must meet; then
the peak memory of constructions over their final size.

Usage: /usr/bin/python3 bench/report.py results.json

The Python benchmark takes machine() and show_time() from here.
"""

import json
import re
import subprocess
import sys

LARGE = 10 ** 7

# Largest ratio allowed at 10^7 elements, per operation.
GOALS = {
    "SumFloat": 1.1,
    "SumInt": 1.5,
    "CastIntToFloat": 1.5,
    "CastFloatToHalf": 1.5,
    "SaveFloat": 1.5,
    "LoadFloat": 1.5,
    "LoadFloatInto": 1.5,
}
PEAK_GOAL = 1.1

SECONDS_PER_UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def machine():
    """The processor model and the number of cores, as lscpu tells them."""
    try:
        text = subprocess.run(["lscpu"], capture_output=True, text=True).stdout
        model = re.search(r"Model name:\s+(.*)", text).group(1).strip()
        cores = re.search(r"^CPU\(s\):\s+(\d+)", text, re.M).group(1)
    except (OSError, AttributeError):
        return "unknown machine"
    return f"{model}, {cores} cores"


def show_time(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6)):
        if seconds >= scale:
            return f"{seconds / scale:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def verdict(ratio, goal):
    return f"<= {goal:g} {'met' if ratio <= goal else 'MISSED'}"


def main(path):
    with open(path) as stream:
        document = json.load(stream)
    times, peaks, order = {}, {}, []
    repetitions = 1
    for result in document["benchmarks"]:
        if result.get("run_type") == "aggregate" and result.get("aggregate_name") != "median":
            continue
        repetitions = max(repetitions, result.get("repetitions", 1))
        operation, side, size = result["run_name"].split("/")[:3]
        key = (operation, int(size))
        if key not in order:
            order.append(key)
        if "peak" in result:
            peaks[key + (side,)] = result["peak"]
        else:
            times[key + (side,)] = result["real_time"] * SECONDS_PER_UNIT[result["time_unit"]]

    print(f"machine: {machine()}; median of {repetitions} repetitions")
    print()
    print(f"{'operation':<18}{'elements':>10}{'Tarn':>11}{'baseline':>11}{'ratio':>7}  goal")
    missed = []
    for operation, size in sorted(order, key=lambda key: key[1]):
        tarn = times.get((operation, size, "Tarn"))
        baseline = times.get((operation, size, "Baseline"))
        if tarn is None or baseline is None:
            continue
        ratio = tarn / baseline
        goal = ""
        if size == LARGE and operation in GOALS:
            goal = verdict(ratio, GOALS[operation])
            if ratio > GOALS[operation]:
                missed.append(f"{operation} at {size}")
        print(f"{operation:<18}{size:>10}{show_time(tarn):>11}{show_time(baseline):>11}{ratio:>7.2f}  {goal}".rstrip())

    if peaks:
        print()
        print(f"{'peak memory / size':<18}{'elements':>10}{'Tarn':>11}{'baseline':>11}{'':>7}  goal")
        for operation, size in order:
            tarn = peaks.get((operation, size, "Tarn"))
            baseline = peaks.get((operation, size, "Baseline"))
            if tarn is None or baseline is None:
                continue
            if tarn > PEAK_GOAL:
                missed.append(f"{operation} memory")
            print(f"{operation:<18}{size:>10}{tarn:>11.2f}{baseline:>11.2f}{'':>7}  {verdict(tarn, PEAK_GOAL)}")
    print()
    print("goals missed: " + (", ".join(missed) if missed else "none"))


if __name__ == "__main__":
    main(sys.argv[1])
