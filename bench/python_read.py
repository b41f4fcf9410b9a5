#!/usr/bin/env python3
"""Reading whole sheets into Python: python_lorvane against openpyxl
(read_only=True, values_only=True) and pandas.read_excel, each run as a
whole process (interpreter start-up and imports included), with the time of
`unzip -p` of the sheet part as the floor under any xlsx read.

    python bench/python_read.py [--data DIR] [--runs N] [--readers a,b,c]
    python bench/python_read.py --smoke          # a few seconds: checks it all works
    python bench/python_read.py --one READER FILE  # one read, in this process

The python that runs it must import python_lorvane (for instance the venv
of scripts/test.sh: build/venv/bin/python).  Reported per workbook: the
median wall time and peak memory (RSS) of each reader's process, its ratio
to python_lorvane, and, for python_lorvane, where the time goes inside the
process: opening the workbook, reading the sheet into the library's range,
converting the range to Python objects, and freeing all of it.
"""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))

READERS = ["lorvane", "openpyxl", "pandas"]


# ---- one read, in this process ---------------------------------------------------


def read_lorvane(path):
    import python_lorvane

    return python_lorvane.load_workbook(path).get_sheet_by_index(0).to_python()


def read_openpyxl(path):
    import openpyxl

    book = openpyxl.load_workbook(path, read_only=True, data_only=True)
    rows = [list(row) for row in book.worksheets[0].iter_rows(values_only=True)]
    book.close()
    return rows


def read_pandas(path):
    import pandas

    return pandas.read_excel(path, sheet_name=0, header=None)


ONE = {"lorvane": read_lorvane, "openpyxl": read_openpyxl, "pandas": read_pandas}


def cells_of(result):
    if hasattr(result, "shape"):
        return result.shape[0] * result.shape[1]
    return sum(len(row) for row in result)


def peak_of_this_process():
    """The high-water mark of this process's resident memory.  Read from
    /proc, since the rusage of a child forked from a large parent starts at
    the parent's size."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


# ---- timing processes --------------------------------------------------------------


def run_process(argv):
    """(wall seconds, peak RSS bytes or None) of one whole process."""
    import subprocess

    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(argv)} failed ({done.returncode}):\n{done.stderr.decode(errors='replace')}")
    words = done.stdout.split()
    return wall, int(words[1]) if len(words) == 2 else None


def measure(argv, runs):
    import statistics

    run_process(argv)  # warm-up: file cache, bytecode
    samples = [run_process(argv) for _ in range(runs)]
    peaks = [s[1] for s in samples if s[1] is not None]
    return statistics.median(s[0] for s in samples), max(peaks) if peaks else None


def phases(path, runs):
    """Median seconds of open, sheet read, conversion and freeing, in this
    process."""
    import statistics

    import python_lorvane

    got = {"open": [], "read sheet into range": [], "convert to Python": [], "freeing": []}
    for _ in range(runs + 1):
        t0 = time.perf_counter()
        book = python_lorvane.load_workbook(path)
        t1 = time.perf_counter()
        sheet = book.get_sheet_by_index(0)
        t2 = time.perf_counter()
        rows = sheet.to_python()
        t3 = time.perf_counter()
        del rows, sheet, book  # the Python rows, the range, the workbook's tables
        t4 = time.perf_counter()
        for key, value in zip(got, (t1 - t0, t2 - t1, t3 - t2, t4 - t3)):
            got[key].append(value)
    return {k: statistics.median(v[1:]) for k, v in got.items()}


def mib(n):
    return f"{n / 2**20:7.1f} MiB"


def main():
    import argparse

    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default=os.path.join(HERE, "..", "build", "bench-data"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--readers", default=",".join(READERS))
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--one", nargs=2, metavar=("READER", "FILE"), help="one read, in this process")
    args = parser.parse_args()

    readers = args.readers.split(",")
    runs, scale = args.runs, 1.0
    if args.smoke:
        runs, scale = 1, 0.002
        args.data = os.path.join(args.data, "smoke")
        readers = [r for r in readers if r != "pandas"]
    # Imported here, so that the timed processes (--one) import only their reader.
    sys.path.insert(0, HERE)
    import python_read_data

    paths = python_read_data.ensure(args.data, scale)

    # The readers must agree on what they read.
    for name, path in paths.items():
        counts = {r: cells_of(ONE[r](path)) for r in readers if r != "pandas"}
        if len(set(counts.values())) != 1:
            raise SystemExit(f"{name}: the readers disagree on the cell count: {counts}")

    print(f"python {sys.version.split()[0]}, {runs} runs each, median wall time and peak RSS of the whole process")
    for name, path in paths.items():
        print(f"\n{os.path.basename(path)} ({os.path.getsize(path) / 2**20:.1f} MiB)")
        results = {}
        for reader in readers:
            results[reader] = measure([sys.executable, __file__, "--one", reader, path], runs)
        floor, _ = measure(["sh", "-c", 'exec unzip -p "$0" xl/worksheets/sheet1.xml >/dev/null', path], runs)
        base = results.get("lorvane")
        for reader, (wall, peak) in results.items():
            ratio = f"  {wall / base[0]:6.1f}x python_lorvane" if base and reader != "lorvane" else ""
            print(f"  {reader:9s} {wall:8.3f} s  {mib(peak)}{ratio}")
        print(f"  {'unzip -p':9s} {floor:8.3f} s  (the sheet part, to /dev/null)")
        if base:
            print(f"  python_lorvane / unzip -p: {base[0] / floor:.2f}")
            start_up, _ = measure([sys.executable, "-c", "import python_lorvane"], runs)
            print(f"  interpreter start-up and import: {start_up:.3f} s")
            for phase, seconds in phases(path, runs).items():
                print(f"    {phase:22s} {seconds:8.3f} s")


def one(reader, path):
    """What each timed process does: one read, then its cell count and peak."""
    print(cells_of(ONE[reader](path)), peak_of_this_process())


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--one":
        one(sys.argv[2], sys.argv[3])  # nothing else imported
    else:
        main()
