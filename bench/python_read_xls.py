#!/usr/bin/env python3
"""Reading a whole .xls sheet into Python: python_lorvane against xlrd and
pandas.read_excel (with its xlrd engine), each run as a whole process
(interpreter start-up and imports included), with the peak memory (RSS) of
each process.

The workbook is the mixed sheet of python_read_data.py (whole numbers,
floats, strings, booleans, dates, date-times; 10% empty) at 65,000 x 20,
written as xlsx and converted to .xls by LibreOffice (soffice), once, into
the data folder.

    python bench/python_read_xls.py [--data DIR] [--runs N]
    python bench/python_read_xls.py --smoke          # a small sheet written by xlwt
    python bench/python_read_xls.py --one READER FILE  # one read, in this process

The python that runs it must import python_lorvane (for instance the venv of
scripts/test.sh: build/venv/bin/python); xlrd, pandas and LibreOffice are
Debian packages (python3-xlrd, python3-pandas, libreoffice-calc-nogui).
"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
READERS = ["lorvane", "xlrd", "pandas"]
ROWS, COLUMNS = 65_000, 20


def read_lorvane(path):
    import python_lorvane

    return python_lorvane.load_workbook(path).get_sheet_by_index(0).to_python()


def read_xlrd(path):
    import xlrd

    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    return [sheet.row_values(r) for r in range(sheet.nrows)]


def read_pandas(path):
    import pandas
    import xlrd

    # pandas asks for xlrd 2.0.1 or newer; Debian ships 1.2, whose reading of
    # .xls files is the same for what pandas calls.
    if xlrd.__version__.split(".")[0] == "1":
        xlrd.__version__ = "2.0.1"
    return pandas.read_excel(path, sheet_name=0, header=None, engine="xlrd")


ONE = {"lorvane": read_lorvane, "xlrd": read_xlrd, "pandas": read_pandas}


def shape_of(result):
    if hasattr(result, "shape"):
        return tuple(result.shape)
    return (len(result), max((len(row) for row in result), default=0))


def peak_of_this_process():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0


def write_with_libreoffice(path, rows):
    sys.path.insert(0, HERE)
    import python_read_data

    tmp = tempfile.mkdtemp()
    try:
        xlsx = os.path.join(tmp, "mixed.xlsx")
        python_read_data.write_mixed(xlsx, rows, COLUMNS)
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "xls", "--outdir", tmp, xlsx],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.move(os.path.join(tmp, "mixed.xls"), path)
    finally:
        shutil.rmtree(tmp)


def write_with_xlwt(path, rows):
    import datetime
    import random

    import xlwt

    rnd = random.Random(1)
    book = xlwt.Workbook()
    sheet = book.add_sheet("Data")
    date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    for r in range(rows):
        for c in range(COLUMNS):
            kind = c % 4
            if kind == 0:
                sheet.write(r, c, rnd.randint(-100_000, 1_000_000))
            elif kind == 1:
                sheet.write(r, c, rnd.uniform(-1e6, 1e6))
            elif kind == 2:
                sheet.write(r, c, "item %d" % rnd.randint(0, 2000))
            else:
                sheet.write(r, c, datetime.date(2000, 1, 1) + datetime.timedelta(days=rnd.randint(0, 9000)),
                            date_style)
    book.save(path)


def run_process(argv):
    import time

    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        raise SystemExit(f"{' '.join(argv)} failed ({done.returncode}):\n{done.stderr.decode(errors='replace')}")
    return wall, int(done.stdout.split()[-1])


def measure(argv, runs):
    import statistics

    run_process(argv)  # warm-up: file cache, bytecode
    samples = [run_process(argv) for _ in range(runs)]
    return statistics.median(s[0] for s in samples), max(s[1] for s in samples)


def main():
    import argparse

    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default=os.path.join(HERE, "..", "build", "bench-data"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--readers", default=",".join(READERS))
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()

    readers = args.readers.split(",")
    os.makedirs(args.data, exist_ok=True)
    if args.smoke:
        runs = 1
        readers = [r for r in readers if r != "pandas"]
        path = os.path.join(args.data, "smoke-mixed.xls")
        if not os.path.exists(path):
            write_with_xlwt(path, 200)
    else:
        runs = args.runs
        path = os.path.join(args.data, "mixed-%d.xls" % ROWS)
        if not os.path.exists(path):
            write_with_libreoffice(path, ROWS)

    # The readers must agree on what they read.
    shapes = {r: shape_of(ONE[r](path)) for r in readers}
    if len(set(shapes.values())) != 1:
        raise SystemExit(f"the readers disagree on the sheet's shape: {shapes}")

    print(f"python {sys.version.split()[0]}, {runs} runs each, median wall time and peak RSS of the whole process")
    print(f"\n{os.path.basename(path)} ({os.path.getsize(path) / 2**20:.1f} MiB, {shapes[readers[0]]} cells)")
    results = {r: measure([sys.executable, __file__, "--one", r, path], runs) for r in readers}
    base = results.get("lorvane")
    for reader, (wall, peak) in results.items():
        ratio = f"  {wall / base[0]:6.1f}x python_lorvane" if base and reader != "lorvane" else ""
        print(f"  {reader:9s} {wall:8.3f} s  {peak / 2**20:7.1f} MiB{ratio}")


def one(reader, path):
    """What each timed process does: one read, then its cell count and peak."""
    result = ONE[reader](path)
    print(shape_of(result)[0], peak_of_this_process())


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--one":
        one(sys.argv[2], sys.argv[3])  # nothing else imported
    else:
        main()
