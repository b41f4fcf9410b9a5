#pragma once
// The workbook part and its relationships: sheet names, kinds, visibility
// and part names, the date system and the defined names.

#include "opc/relationships.hpp"
#include "platform/result.hpp"
#include "xlsx/error.hpp"

namespace lorvane::xlsx {

struct XlsxReader;

// Relationship id to relationship; lives only while a package is opened.
using opc::Relationships;

// "{folder}_rels/{file}.rels"; a missing part is FileNotFound.
Result<Relationships, XlsxReadError> parse_workbook_rels(XlsxReader& reader);

// "{folder}{file}": fills reader.sheets, reader.metadata and reader.is_1904.
// A missing part is FileNotFound, as the relationships part is.
Result<void, XlsxReadError> parse_workbook_xml(XlsxReader& reader, const Relationships& relationships);

}  // namespace lorvane::xlsx
