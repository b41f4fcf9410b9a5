#!/usr/bin/env python3
"""Compares xlsb workbooks cell by cell between this library (xlsb_dump) and
SheetJS (xlsb_sheetjs_dump.js, run in node), and prints per file what
differs, then the totals.

    python3 bench/xlsb_compare.py --dump BUILD/bench/xlsb_dump \\
        --node-path /path/to/node_modules [--verbose] FILE...
    python3 bench/xlsb_compare.py ... --manifest CORPUS/MANIFEST.tsv

With --manifest, every file the manifest lists as xlsb is compared.  A
serial date of ours is compared as the number SheetJS gives for it; numbers
are equal when they are the same double.
"""
import argparse
import json
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run_lines(cmd, env=None):
    out = subprocess.run(cmd, check=True, capture_output=True, text=True, env=env).stdout
    return {d["file"]: d for d in map(json.loads, out.splitlines())}


def cell_map(sheet):
    return {(c[0], c[1]): (c[2], c[3]) for c in sheet.get("cells", [])}


def same(ours, theirs):
    (ot, ov), (tt, tv) = ours, theirs
    if ot in ("n", "d"):
        return tt == "n" and float(ov) == float(tv)
    if ot == "e" and ov == "#DATA!":
        return tt == "e" and tv in ("#DATA!", "#GETTING_DATA")
    return ot == tt and ov == tv


def compare(ours, theirs, verbose):
    """(matching cells, differing cells, only ours, only theirs, notes)"""
    if "error" in ours or "error" in theirs:
        return 0, 0, 0, 0, ["ours: %s / SheetJS: %s" % (ours.get("error", "opens"), theirs.get("error", "opens"))]
    notes = []
    # An empty property element gives no value here and "" in SheetJS.
    for field in ("title", "creator"):
        if (ours.get(field) or "") != (theirs.get(field) or ""):
            notes.append("%s: ours %r SheetJS %r" % (field, ours.get(field), theirs.get(field)))
    match = differ = only_ours = only_theirs = 0
    their_sheets = {s["name"]: s for s in theirs["sheets"]}
    for sheet in ours["sheets"]:
        other = their_sheets.get(sheet["name"])
        if other is None:
            notes.append("sheet %r not read by SheetJS" % sheet["name"])
            continue
        if "error" in sheet:
            notes.append("sheet %r: %s" % (sheet["name"], sheet["error"]))
            continue
        a, b = cell_map(sheet), cell_map(other)
        for pos in sorted(a.keys() | b.keys()):
            if pos not in b:
                only_ours += 1
                if verbose:
                    notes.append("%s!%s only ours: %r" % (sheet["name"], pos, a[pos]))
            elif pos not in a:
                only_theirs += 1
                if verbose:
                    notes.append("%s!%s only SheetJS: %r" % (sheet["name"], pos, b[pos]))
            elif same(a[pos], b[pos]):
                match += 1
            else:
                differ += 1
                if verbose:
                    notes.append("%s!%s ours %r SheetJS %r" % (sheet["name"], pos, a[pos], b[pos]))
    return match, differ, only_ours, only_theirs, notes


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dump", required=True)
    ap.add_argument("--node-path", required=True)
    ap.add_argument("--manifest")
    ap.add_argument("--verbose", action="store_true")
    ap.add_argument("files", nargs="*")
    args = ap.parse_args()
    files = list(args.files)
    if args.manifest:
        base = os.path.join(os.path.dirname(args.manifest), "files")
        for line in open(args.manifest).read().splitlines()[1:]:
            row = line.split("\t")
            if len(row) > 6 and row[6] == "xlsb":
                files.append(os.path.join(base, row[0]))
    ours = run_lines([args.dump] + files)
    env = dict(os.environ, NODE_PATH=args.node_path)
    theirs = run_lines(["node", os.path.join(HERE, "xlsb_sheetjs_dump.js")] + files, env)
    totals = [0, 0, 0, 0]
    agree = 0
    for f in files:
        m, d, o, t, notes = compare(ours[f], theirs[f], args.verbose)
        for i, v in enumerate((m, d, o, t)):
            totals[i] += v
        if not (d or o or t or notes):
            agree += 1
            continue
        print("%s: %d equal, %d differ, %d only ours, %d only SheetJS" % (os.path.relpath(f, base if args.manifest else "."), m, d, o, t))
        for n in notes[:40]:
            print("    " + n)
    print("%d files, %d agree in every cell; cells: %d equal, %d differ, %d only ours, %d only SheetJS"
          % (len(files), agree, *totals))


if __name__ == "__main__":
    sys.exit(main())
