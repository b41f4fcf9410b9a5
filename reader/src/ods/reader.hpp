#pragma once
// An opened OpenDocument spreadsheet: everything opening read from the
// package (every table's cells and formulas, the sheet list, the defined
// names, the raw bytes of "meta.xml").  Later requests are answered from
// memory; the byte source is released at the end of opening.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/cell.hpp"
#include "core/metadata.hpp"
#include "core/range.hpp"
#include "ods/content.hpp"
#include "ods/error.hpp"
#include "platform/byte_source.hpp"
#include "platform/result.hpp"

namespace lorvane::ods {

// The media type a spreadsheet package's "mimetype" member starts with.
inline constexpr std::string_view ods_mime_type = "application/vnd.oasis.opendocument.spreadsheet";

struct OdsReader {
    OdsSheets sheets;
    WorkbookMetadata metadata;
    std::optional<std::vector<std::uint8_t>> meta_xml;
    HeaderRowOption header_row;
};

// Opens a package over a memory or file source, which it takes over and
// releases before returning.
Result<OdsReader, OdsReadError> open_ods(std::unique_ptr<platform::ByteSource> source);

// A copy of the cells of the sheet named exactly `name`, re-cut at the
// reader's header row.
Result<CellRange<CellData>, OdsReadError> sheet_range_by_name(const OdsReader& reader, std::string_view name);

// The document properties: every field absent, then what "meta.xml" gives.
Result<DocumentProperties, OdsReadError> read_document_properties(const OdsReader& reader);

}  // namespace lorvane::ods
