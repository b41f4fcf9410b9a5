"""Writes small xlsx packages with zipfile, for fixtures that show one thing.

    book = Package()
    book.sheet("Data", [cell("C3", 1), cell("D4", "text")])
    path = book.write(tmp_path / "book.xlsx")      # or book.bytes()

Cells are given by reference; `cell` picks the XML form from the Python
value (numbers, booleans, shared strings, inline strings, error literals)
unless `t` says otherwise, and `s` names a cell format by index into
STYLE_FORMATS.  Rows are grouped for the sheet part in the order given.
"""

import io
import re
import zipfile
from xml.sax.saxutils import escape, quoteattr

NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
DOC_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"

# Cell formats by index: (numFmtId, custom format code or None).
STYLE_FORMATS = {
    "general": 0,
    "date": 1,  # 14, m/d/yyyy
    "time": 2,  # 21, h:mm:ss
    "datetime": 3,  # 22, m/d/yyyy h:mm
    "duration": 4,  # 164, [h]:mm:ss
}
_XFS = [(0, None), (14, None), (21, None), (22, None), (164, "[h]:mm:ss")]

_ERRORS = {"#DIV/0!", "#N/A", "#NAME?", "#NULL!", "#NUM!", "#REF!", "#VALUE!"}

XM_NS = "http://schemas.microsoft.com/office/excel/2006/main"
_MS_REL = "http://schemas.microsoft.com/office/2006/relationships"
# Sheet kinds: relationship type, folder under xl/, root element, content type.
SHEET_KINDS = {
    "worksheet": (f"{DOC_REL}/worksheet", "worksheets", "worksheet",
                  "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"),
    "macrosheet": (f"{_MS_REL}/xlMacrosheet", "macrosheets", "xm:macrosheet", "application/vnd.ms-excel.macrosheet+xml"),
    "intlmacrosheet": (f"{_MS_REL}/xlIntlMacrosheet", "macrosheets", "xm:macrosheet",
                       "application/vnd.ms-excel.intlmacrosheet+xml"),
}


def cell(ref, value, t=None, s=None, inline=False):
    """One cell.  Strings are shared unless inline=True; value None writes
    no <v> (a formatted empty cell)."""
    if t is None:
        if isinstance(value, bool):
            t, value = "b", int(value)
        elif isinstance(value, str) and value in _ERRORS:
            t = "e"
        elif isinstance(value, str):
            t = "inlineStr" if inline else "s"
        else:
            t = "n"
    return (ref, t, value, s)


def _row_of(ref):
    return int(re.search(r"\d+", ref).group(0))


class Package:
    def __init__(self):
        self.sheets = []  # (name, xml, state, tables)
        self.strings = []
        self.parts = {}
        self.core = None
        self.app = None
        self.custom = None
        self.date1904 = False
        self.encrypted = False
        self.kinds = {}  # sheet name -> a key of SHEET_KINDS, for sheets that are no worksheet
        self.omitted = set()  # part names left out of the package

    def shared(self, text):
        if text not in self.strings:
            self.strings.append(text)
        return self.strings.index(text)

    def sheet(self, name, cells=(), state=None, merged=(), tables=(), xml=None, dimension=None, kind=None):
        """A worksheet.  tables: (display name, ref, column names); merged:
        refs; kind: "macrosheet" or "intlmacrosheet" for an Excel 4 macro
        sheet (the same cells under the root element xm:macrosheet)."""
        if kind is not None:
            self.kinds[name] = kind
        if xml is None:
            xml = self._sheet_xml(cells, merged, tables, dimension, SHEET_KINDS[kind or "worksheet"][2])
        self.sheets.append((name, xml, state, tables))
        return self

    def properties(self, core=None, app=None, custom=None):
        """Document properties: core is a dict of dc:/cp:/dcterms: elements
        (e.g. {"dc:creator": "Ann", "dcterms:created": "2024-..."}), app of
        extended-properties elements, custom a dict of name to text."""
        self.core, self.app, self.custom = core, app, custom
        return self

    def _sheet_xml(self, cells, merged, tables, dimension, root="worksheet"):
        rows = {}
        for ref, t, value, s in cells:
            rows.setdefault(_row_of(ref), []).append(self._cell_xml(ref, t, value, s))
        body = "".join(f'<row r="{r}">{"".join(cs)}</row>' for r, cs in rows.items())
        dim = f'<dimension ref="{dimension}"/>' if dimension else ""
        merge = ""
        if merged:
            merge = f'<mergeCells count="{len(merged)}">' + "".join(f'<mergeCell ref="{m}"/>' for m in merged) + "</mergeCells>"
        parts = "".join(f'<tablePart r:id="rIdT{i + 1}"/>' for i in range(len(tables)))
        table_parts = f'<tableParts count="{len(tables)}">{parts}</tableParts>' if tables else ""
        xm = f' xmlns:xm="{XM_NS}"' if root.startswith("xm:") else ""
        return (
            f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            f'<{root} xmlns="{NS}" xmlns:r="{REL_NS}"{xm}>{dim}<sheetData>{body}</sheetData>{merge}{table_parts}</{root}>'
        )

    def _cell_xml(self, ref, t, value, s):
        style = f' s="{STYLE_FORMATS[s]}"' if s is not None else ""
        if t == "inlineStr":
            return f'<c r="{ref}" t="inlineStr"{style}><is><t xml:space="preserve">{escape(value)}</t></is></c>'
        if t == "s" and value is not None:
            value = self.shared(value)
        type_attr = "" if t == "n" else f' t="{t}"'
        body = "" if value is None else f"<v>{escape(str(value))}</v>"
        return f'<c r="{ref}"{type_attr}{style}>{body}</c>'

    def bytes(self):
        out = io.BytesIO()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
            self._write(z)
        return out.getvalue()

    def write(self, path):
        path.write_bytes(self.bytes())
        return path

    def _write(self, zip_file):
        # Parts given in self.parts replace the generated ones.
        skipped = self.omitted | set(self.parts)

        class Writer:
            def writestr(self, name, data):
                if name not in skipped:
                    zip_file.writestr(name, data)

        z = Writer()
        overrides = [
            ("/xl/workbook.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"),
            ("/xl/styles.xml", "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"),
        ]
        sheet_entries, wb_rels = [], []
        table_number = 0
        for i, (name, xml, state, tables) in enumerate(self.sheets, start=1):
            rel_type, folder, _, content_type = SHEET_KINDS[self.kinds.get(name, "worksheet")]
            z.writestr(f"xl/{folder}/sheet{i}.xml", xml)
            overrides.append((f"/xl/{folder}/sheet{i}.xml", content_type))
            st = f' state="{state}"' if state else ""
            sheet_entries.append(f'<sheet name={quoteattr(name)} sheetId="{i}"{st} r:id="rId{i}"/>')
            wb_rels.append(f'<Relationship Id="rId{i}" Type="{rel_type}" Target="{folder}/sheet{i}.xml"/>')
            rels = []
            for j, (display, ref, columns) in enumerate(tables, start=1):
                table_number += 1
                cols = "".join(f'<tableColumn id="{k + 1}" name={quoteattr(c)}/>' for k, c in enumerate(columns))
                z.writestr(
                    f"xl/tables/table{table_number}.xml",
                    f'<?xml version="1.0" encoding="UTF-8"?><table xmlns="{NS}" id="{table_number}" name={quoteattr(display)} '
                    f'displayName={quoteattr(display)} ref="{ref}"><tableColumns count="{len(columns)}">{cols}</tableColumns></table>',
                )
                rels.append(f'<Relationship Id="rIdT{j}" Type="{DOC_REL}/table" Target="../tables/table{table_number}.xml"/>')
            if rels:
                z.writestr(f"xl/worksheets/_rels/sheet{i}.xml.rels", f'<Relationships xmlns="{PKG_REL_NS}">{"".join(rels)}</Relationships>')
        n = len(self.sheets)
        wb_rels.append(f'<Relationship Id="rId{n + 1}" Type="{DOC_REL}/styles" Target="styles.xml"/>')
        if self.strings:
            items = "".join(f'<si><t xml:space="preserve">{escape(t)}</t></si>' for t in self.strings)
            z.writestr("xl/sharedStrings.xml", f'<sst xmlns="{NS}" count="{len(self.strings)}" uniqueCount="{len(self.strings)}">{items}</sst>')
            wb_rels.append(f'<Relationship Id="rId{n + 2}" Type="{DOC_REL}/sharedStrings" Target="sharedStrings.xml"/>')
        pr = '<workbookPr date1904="1"/>' if self.date1904 else ""
        z.writestr("xl/workbook.xml", f'<workbook xmlns="{NS}" xmlns:r="{REL_NS}">{pr}<sheets>{"".join(sheet_entries)}</sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", f'<Relationships xmlns="{PKG_REL_NS}">{"".join(wb_rels)}</Relationships>')
        xfs = "".join(f'<xf numFmtId="{fid}" applyNumberFormat="1"/>' for fid, _ in _XFS)
        fmts = "".join(f'<numFmt numFmtId="{fid}" formatCode={quoteattr(code)}/>' for fid, code in _XFS if code)
        z.writestr(
            "xl/styles.xml",
            f'<styleSheet xmlns="{NS}"><numFmts count="1">{fmts}</numFmts><cellXfs count="{len(_XFS)}">{xfs}</cellXfs></styleSheet>',
        )
        root_rels = [f'<Relationship Id="rId1" Type="{DOC_REL}/officeDocument" Target="xl/workbook.xml"/>']
        if self.core is not None:
            items = "".join(f"<{k}>{escape(v)}</{k}>" for k, v in self.core.items())
            z.writestr(
                "docProps/core.xml",
                '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
                'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
                'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">' + items + "</cp:coreProperties>",
            )
            root_rels.append('<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>')
        if self.app is not None:
            items = "".join(f"<{k}>{escape(v)}</{k}>" for k, v in self.app.items())
            z.writestr("docProps/app.xml", '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">' + items + "</Properties>")
            root_rels.append(f'<Relationship Id="rId3" Type="{DOC_REL}/extended-properties" Target="docProps/app.xml"/>')
        if self.custom is not None:
            items = "".join(
                f'<property fmtid="{{D5CDD505-2E9C-101B-9397-08002B2CF9AE}}" pid="{i + 2}" name={quoteattr(k)}><vt:lpwstr>{escape(v)}</vt:lpwstr></property>'
                for i, (k, v) in enumerate(self.custom.items())
            )
            z.writestr(
                "docProps/custom.xml",
                '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" '
                'xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">' + items + "</Properties>",
            )
            root_rels.append(f'<Relationship Id="rId4" Type="{DOC_REL}/custom-properties" Target="docProps/custom.xml"/>')
        z.writestr("_rels/.rels", f'<Relationships xmlns="{PKG_REL_NS}">{"".join(root_rels)}</Relationships>')
        for name, data in self.parts.items():
            zip_file.writestr(name, data)
        types = "".join(f'<Override PartName="{p}" ContentType="{c}"/>' for p, c in overrides)
        z.writestr(
            "[Content_Types].xml",
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>' + types + "</Types>",
        )



def numbers_sheet_xml(rows, columns):
    """A worksheet part of rows x columns numeric cells, written fast (for
    large fixtures)."""
    letters = [chr(ord("A") + c) for c in range(columns)]
    parts = [f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{NS}"><sheetData>']
    for r in range(1, rows + 1):
        parts.append(f'<row r="{r}">' + "".join(f'<c r="{l}{r}"><v>{r}.5</v></c>' for l in letters) + "</row>")
    parts.append("</sheetData></worksheet>")
    return "".join(parts)
