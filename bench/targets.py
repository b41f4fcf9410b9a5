#!/usr/bin/env python3
"""The speed targets, every ratio in one run: each is two whole processes
(interpreter start-up and imports included) run in turn, A B A B ..., the
ratio taken pair by pair, and its median printed with the smallest and the
largest, beside each command's median wall time and peak memory (RSS).

    python bench/targets.py [--runs N] [--slow-runs N] [--only ROW,...] [--one-core]
    python bench/targets.py --smoke      # small workbooks, one pair each: checks it all works

Rows (the workbooks bench/ writes; 100,000 x 20 mixed cells, 20,000 x 50
unique strings):
  xlsx-mixed     python_lorvane / unzip -p of the sheet part, and openpyxl
                 (read_only, values_only) / python_lorvane
  xlsx-strings   python_lorvane / unzip -p of the sheet part
  xlsb-mixed     python_lorvane / unzip -p of the (deflated) sheet part, and
                 SheetJS in node / python_lorvane
  ods-mixed      python_lorvane / unzip -p content.xml, and SheetJS / python_lorvane
  xls-mixed      xlrd / python_lorvane on 65,000 x 20 mixed cells written by
                 LibreOffice
  small          python_lorvane on 50 x 10 / python -c pass

python_lorvane reads in each process as a user would: load_workbook, then
the first sheet's to_python().  The python that runs this must import
python_lorvane (for instance build/venv/bin/python of scripts/test.sh).
SheetJS comes from a node_modules folder outside the repository:
SHEETJS_NODE_PATH, else ~/.cache/lorvane-bench/sheetjs/node_modules (where
bench/ods_sheet.sh installs it); without it those ratios are left out.
The xlsb and ods workbooks are written by bench/xlsb_sheet.sh (with
SheetJS) and bench/ods_sheet.sh (with LibreOffice), the xls one by
bench/python_read_xls.py (with LibreOffice); a row whose workbook is
missing says so and is left out.  --one-core runs every process under
taskset -c 0.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PY = sys.executable


def run_once(argv, prefix):
    """(wall seconds, peak RSS in MiB) of one whole process.  The peak comes
    from /usr/bin/time, whose child starts small: a child of this process
    would start its count at this process's size."""
    with tempfile.NamedTemporaryFile("r") as peak:
        start = time.perf_counter()
        done = subprocess.run(prefix + ["/usr/bin/time", "-q", "-f", "%M", "-o", peak.name] + argv,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wall = time.perf_counter() - start
        if done.returncode != 0:
            raise SystemExit(f"{' '.join(argv)} failed ({done.returncode}):\n{done.stderr.decode(errors='replace')}")
        return wall, int(peak.read().split()[-1]) / 1024


def pairs(a, b, runs, prefix):
    """Runs a and b in turn, after one warm-up each; the samples of both."""
    run_once(a, prefix)
    run_once(b, prefix)
    sa, sb = [], []
    for _ in range(runs):
        sa.append(run_once(a, prefix))
        sb.append(run_once(b, prefix))
    return sa, sb


def spread(values):
    return f"{statistics.median(values):.3f} (min {min(values):.3f}, max {max(values):.3f})"


def report(label, target, a_name, sa, b_name, sb, invert=False):
    """One ratio: A/B pair by pair, or B/A with invert (a peer's time over ours)."""
    ratios = [(y[0] / x[0]) if invert else (x[0] / y[0]) for x, y in zip(sa, sb)]
    for name, s in ((a_name, sa), (b_name, sb)):
        walls = [w for w, _ in s]
        peaks = [p for _, p in s]
        print(f"    {name:34s} wall {spread(walls)} s   peak {statistics.median(peaks):7.1f} MiB")
    what = f"{b_name} / {a_name}" if invert else f"{a_name} / {b_name}"
    print(f"  {label}: {what} = {spread(ratios)}   target {target}\n")


def lorvane(path):
    return [PY, os.path.join(HERE, "python_read.py"), "--one", "lorvane", path]


def unzip(path, part):
    return ["sh", "-c", f'exec unzip -p "$0" {part} >/dev/null', path]


def sheetjs_path():
    env = os.environ.get("SHEETJS_NODE_PATH")
    if env:
        return env
    cache = os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache"))
    default = os.path.join(cache, "lorvane-bench", "sheetjs", "node_modules")
    return default if os.path.isdir(os.path.join(default, "xlsx")) else None


def sheetjs(script, path, modules):
    return ["env", f"NODE_PATH={modules}", "node", os.path.join(HERE, script), path]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--runs", type=int, default=15, help="pairs for the fast ratios")
    parser.add_argument("--slow-runs", type=int, default=5, help="pairs for the ratios to slow peers")
    parser.add_argument("--only", default="", help="comma-separated rows")
    parser.add_argument("--one-core", action="store_true", help="every process under taskset -c 0")
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    only = set(filter(None, args.only.split(",")))
    prefix = ["taskset", "-c", "0"] if args.one_core else []
    runs, slow = args.runs, args.slow_runs
    sys.path.insert(0, HERE)
    import python_read_data

    data = os.path.join(ROOT, "build", "bench-data")
    scale = 1.0
    if args.smoke:
        runs = slow = 1
        data, scale = os.path.join(data, "smoke"), 0.002
    books = python_read_data.ensure(data, scale)
    modules = sheetjs_path()
    xlsb = os.path.join(ROOT, "bench", "data", "sheet_100k_deflated.xlsb")
    ods = os.path.join(ROOT, "bench", "data", "sheet_100000.ods")

    def wanted(row):
        return not only or row in only

    print(f"python {sys.version.split()[0]}; medians of pairs, min and max in brackets"
          + ("; every process on one core" if args.one_core else ""))
    if wanted("xlsx-mixed"):
        path = books["mixed"]
        print(f"xlsx mixed ({os.path.basename(path)})")
        sa, sb = pairs(lorvane(path), unzip(path, "xl/worksheets/sheet1.xml"), runs, prefix)
        report("xlsx mixed", "at most 0.6", "python_lorvane", sa, "unzip -p sheet part", sb)
        sa, sb = pairs(lorvane(path), [PY, os.path.join(HERE, "python_read.py"), "--one", "openpyxl", path],
                       slow, prefix)
        report("xlsx mixed", "at least 45", "python_lorvane", sa, "openpyxl", sb, invert=True)
    if wanted("xlsx-strings"):
        path = books["strings"]
        print(f"xlsx strings ({os.path.basename(path)})")
        sa, sb = pairs(lorvane(path), unzip(path, "xl/worksheets/sheet1.xml"), runs, prefix)
        report("xlsx strings", "at most 1.5", "python_lorvane", sa, "unzip -p sheet part", sb)
    if wanted("xlsb-mixed"):
        if args.smoke or not os.path.exists(xlsb):
            print("xlsb mixed: left out (bench/xlsb_sheet.sh writes bench/data/sheet_100k_deflated.xlsb)\n")
        else:
            print(f"xlsb mixed ({os.path.basename(xlsb)})")
            sa, sb = pairs(lorvane(xlsb), unzip(xlsb, "xl/worksheets/sheet1.bin"), runs, prefix)
            report("xlsb mixed", "at most 0.6", "python_lorvane", sa, "unzip -p sheet part", sb)
            if modules:
                sa, sb = pairs(lorvane(xlsb), sheetjs("xlsb_sheetjs_read.js", xlsb, modules), slow, prefix)
                report("xlsb mixed", "at least 50", "python_lorvane", sa, "SheetJS", sb, invert=True)
    if wanted("ods-mixed"):
        if args.smoke or not os.path.exists(ods):
            print("ods mixed: left out (bench/ods_sheet.sh writes bench/data/sheet_100000.ods)\n")
        else:
            print(f"ods mixed ({os.path.basename(ods)})")
            sa, sb = pairs(lorvane(ods), unzip(ods, "content.xml"), runs, prefix)
            report("ods mixed", "at most 0.6", "python_lorvane", sa, "unzip -p content.xml", sb)
            if modules:
                sa, sb = pairs(lorvane(ods), sheetjs("ods_read.js", ods, modules), slow, prefix)
                report("ods mixed", "at least 30", "python_lorvane", sa, "SheetJS", sb, invert=True)
    if wanted("xls-mixed"):
        xls = os.path.join(data, "mixed-65000.xls")
        if args.smoke or not os.path.exists(xls):
            print("xls mixed: left out (bench/python_read_xls.py writes build/bench-data/mixed-65000.xls)\n")
        else:
            print(f"xls mixed ({os.path.basename(xls)})")
            xlrd = [PY, os.path.join(HERE, "python_read_xls.py"), "--one", "xlrd", xls]
            sa, sb = pairs(lorvane(xls), xlrd, slow, prefix)
            report("xls mixed", "at least 40", "python_lorvane", sa, "xlrd", sb, invert=True)
    if wanted("small"):
        path = books["small"]
        print(f"small ({os.path.basename(path)})")
        sa, sb = pairs(lorvane(path), [PY, "-c", "pass"], runs, prefix)
        report("small", "at most 1.5", "python_lorvane", sa, "python -c pass", sb)


if __name__ == "__main__":
    main()
