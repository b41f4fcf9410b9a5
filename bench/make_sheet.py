#!/usr/bin/env python3
"""Writes the benchmark workbook with zipfile: one sheet of ROWS x COLS cells
laid out the way Excel writes them (row spans, shared strings, styled dates,
booleans, integers and doubles of random values, so the part compresses as
real data does), deflated at zlib's default level.

    /usr/bin/python3 bench/make_sheet.py OUT.xlsx [ROWS] [COLS]

Defaults: 100000 x 20, about 57 MB of sheet XML.
"""
import random
import sys
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">\
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>\
<Default Extension="xml" ContentType="application/xml"/>\
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>\
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>\
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>\
<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>\
</Types>"""

ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>""" % (PKG, REL)

WORKBOOK = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>""" % (MAIN, REL)

WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>\
<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/>\
<Relationship Id="rId3" Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>""" % (PKG, REL, REL, REL)

STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="%s"><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy\\-mm\\-dd"/></numFmts>\
<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>\
<fills count="1"><fill><patternFill patternType="none"/></fill></fills>\
<borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs>\
<cellXfs count="2"><xf/><xf numFmtId="164" applyNumberFormat="1"/></cellXfs></styleSheet>""" % MAIN

WORDS = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta"]


def column(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def sheet_chunks(rows, cols):
    yield ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
           '<worksheet xmlns="%s" xmlns:r="%s"><dimension ref="A1:%s%d"/>'
           '<sheetViews><sheetView workbookViewId="0"/></sheetViews>'
           '<sheetFormatPr defaultRowHeight="15"/><sheetData>' % (MAIN, REL, column(cols - 1), rows))
    letters = [column(c) for c in range(cols)]
    rng = random.Random(20240102)   # the same workbook on every run
    for r in range(rows):
        n = r + 1
        out = ['<row r="%d" spans="1:%d">' % (n, cols)]
        for c in range(cols):
            ref = "%s%d" % (letters[c], n)
            kind = c % 5
            if kind == 0:
                out.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, rng.randrange(8000)))
            elif kind == 1:
                out.append('<c r="%s"><v>%d</v></c>' % (ref, rng.randrange(1000000)))
            elif kind == 2:
                out.append('<c r="%s"><v>%r</v></c>' % (ref, round(rng.uniform(-1e4, 1e4), rng.randrange(1, 8))))
            elif kind == 3:
                out.append('<c r="%s" s="1"><v>%d</v></c>' % (ref, 43831 + rng.randrange(3000)))
            else:
                out.append('<c r="%s" t="b"><v>%d</v></c>' % (ref, rng.randrange(2)))
        out.append("</row>")
        yield "".join(out)
    yield '</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>'


def shared_strings():
    items = ["<si><t>%s %d</t></si>" % (WORDS[i % 8], i) for i in range(8000)]
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
            '<sst xmlns="%s" count="8000" uniqueCount="8000">%s</sst>' % (MAIN, "".join(items)))


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    cols = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zf:
        zf.writestr("[Content_Types].xml", CONTENT_TYPES)
        zf.writestr("_rels/.rels", ROOT_RELS)
        zf.writestr("xl/workbook.xml", WORKBOOK)
        zf.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        zf.writestr("xl/styles.xml", STYLES)
        zf.writestr("xl/sharedStrings.xml", shared_strings())
        with zf.open("xl/worksheets/sheet1.xml", "w") as f:
            for chunk in sheet_chunks(rows, cols):
                f.write(chunk.encode())


if __name__ == "__main__":
    main()
