"""Writes small OpenDocument spreadsheets with zipfile, for fixtures that
show one thing.

    book = OdsPackage()
    book.table("Data", row(float_cell(1.5), text_cell("a")))
    path = book.write(tmp_path / "book.ods")      # or book.bytes()

Rows and cells are XML texts; the helpers write the usual forms, and a test
may write any other form by hand.
"""

import io
import zipfile
from xml.sax.saxutils import escape, quoteattr

MIME = "application/vnd.oasis.opendocument.spreadsheet"
NAMESPACES = (
    ' xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"'
    ' xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"'
    ' xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"'
    ' xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"'
    ' xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0"'
    ' xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0"'
    ' xmlns:dc="http://purl.org/dc/elements/1.1/"'
)


def cell(attrs="", content=""):
    if not content:
        return f"<table:table-cell{attrs}/>"
    return f"<table:table-cell{attrs}>{content}</table:table-cell>"


def float_cell(value, value_type="float"):
    return cell(f' office:value-type="{value_type}" office:value="{value}"', f"<text:p>{value}</text:p>")


def text_cell(text):
    return cell(' office:value-type="string"', f"<text:p>{escape(text)}</text:p>")


def empty_cells(n):
    return cell(f' table:number-columns-repeated="{n}"')


def row(*cells, repeat=None):
    attrs = f' table:number-rows-repeated="{repeat}"' if repeat is not None else ""
    return f"<table:table-row{attrs}>{''.join(cells)}</table:table-row>"


class OdsPackage:
    def __init__(self):
        self.tables = []
        self.styles = []
        self.extra_body = []
        self.meta = None
        self.manifest_entries = ""
        self.parts = {}
        self.mimetype = MIME

    def table(self, name, *rows, hidden=False):
        style = ""
        if hidden:
            style_name = f"hidden{len(self.styles)}"
            self.styles.append(
                f'<style:style style:name="{style_name}" style:family="table">'
                '<style:table-properties table:display="false"/></style:style>'
            )
            style = f" table:style-name={quoteattr(style_name)}"
        self.tables.append(f"<table:table table:name={quoteattr(name)}{style}>{''.join(rows)}</table:table>")
        return self

    def named(self, name, range_address=None, expression=None):
        attrs = f" table:name={quoteattr(name)}"
        if range_address is not None:
            attrs += f" table:cell-range-address={quoteattr(range_address)}"
        if expression is not None:
            attrs += f" table:expression={quoteattr(expression)}"
        tag = "table:named-range" if range_address is not None else "table:named-expression"
        self.extra_body.append(f"<table:named-expressions><{tag}{attrs}/></table:named-expressions>")
        return self

    def properties(self, inner):
        self.meta = f'<?xml version="1.0"?><office:document-meta{NAMESPACES}><office:meta>{inner}</office:meta></office:document-meta>'
        return self

    def content(self):
        return (
            f'<?xml version="1.0" encoding="UTF-8"?><office:document-content{NAMESPACES}>'
            f"<office:automatic-styles>{''.join(self.styles)}</office:automatic-styles>"
            f"<office:body><office:spreadsheet>{''.join(self.tables)}{''.join(self.extra_body)}"
            "</office:spreadsheet></office:body></office:document-content>"
        )

    def bytes(self):
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w") as z:
            z.writestr(zipfile.ZipInfo("mimetype"), self.mimetype)
            z.writestr(
                "META-INF/manifest.xml",
                '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
                '<manifest:file-entry manifest:full-path="/" manifest:media-type="' + MIME + '"/>'
                + self.manifest_entries
                + "</manifest:manifest>",
                compress_type=zipfile.ZIP_DEFLATED,
            )
            if "content.xml" not in self.parts:
                z.writestr("content.xml", self.content(), compress_type=zipfile.ZIP_DEFLATED)
            if self.meta is not None:
                z.writestr("meta.xml", self.meta, compress_type=zipfile.ZIP_DEFLATED)
            for name, data in self.parts.items():
                if data is not None:
                    z.writestr(name, data, compress_type=zipfile.ZIP_DEFLATED)
        return buf.getvalue()

    def write(self, path):
        path.write_bytes(self.bytes())
        return path
