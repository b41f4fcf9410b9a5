"""Prints what python_lorvane reads from a workbook: every sheet's rows and
merged cells, the tables and the document properties.

    python scripts/demo.py examples/sample.xlsx
"""
import sys

import python_lorvane


def main(path):
    with python_lorvane.load_workbook(path, load_tables=path.endswith((".xlsx", ".xlsm", ".xlam"))) as book:
        print(f"{path}: {len(book.sheet_names)} sheets")
        for meta in book.sheets_metadata:
            sheet = book.get_sheet_by_name(meta.name)
            print(f"\nsheet {sheet.name!r} ({meta.typ}, {meta.visible}), cells {sheet.start} to {sheet.end}")
            for row in sheet.to_python():
                print("   ", row)
            if sheet.merged_cell_ranges:
                print("  merged cells:", sheet.merged_cell_ranges)
        try:
            table_names = book.table_names
        except (python_lorvane.TablesNotLoaded, python_lorvane.TablesNotSupported):
            table_names = []
        for name in table_names:
            table = book.get_table_by_name(name)
            print(f"\ntable {table.name!r} on sheet {table.sheet!r}, columns {table.columns}")
            for row in table.to_python():
                print("   ", row)
        print("\nproperties:", book.workbook_properties)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "examples/sample.xlsx")
