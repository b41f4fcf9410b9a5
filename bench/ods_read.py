#!/usr/bin/env python3
"""One whole read of an ods file's first sheet into Python, for the ods
benchmark (bench/ods_sheet.sh):

    python bench/ods_read.py lorvane|pandas FILE
"""
import sys


def main():
    reader, path = sys.argv[1], sys.argv[2]
    if reader == "lorvane":
        import python_lorvane

        rows = python_lorvane.load_workbook(path).get_sheet_by_index(0).to_python()
        print(f"{len(rows)} rows, {sum(len(r) for r in rows)} cells")
    elif reader == "pandas":
        import pandas

        frame = pandas.read_excel(path, sheet_name=0, header=None, engine="odf")
        print(f"{frame.shape[0]} rows, {frame.shape[0] * frame.shape[1]} cells")
    else:
        raise SystemExit(f"unknown reader {reader}")


if __name__ == "__main__":
    main()
