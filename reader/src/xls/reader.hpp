#pragma once
// An opened legacy BIFF workbook (xls, xla): the compound file and its
// workbook stream are read whole at open, every sheet included, so every
// later request but the document properties is answered from memory.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.hpp"
#include "core/cfb.hpp"
#include "core/metadata.hpp"
#include "core/range.hpp"
#include "platform/byte_source.hpp"
#include "platform/result.hpp"
#include "xls/error.hpp"
#include "xls/sheet.hpp"

namespace lorvane::xls {

struct XlsOptions {
    // When set, the encoding of the whole workbook, and every CodePage
    // record is ignored.  Nothing in the library sets it.
    std::optional<std::uint16_t> force_codepage;
    HeaderRowOption header_row;
};

struct XlsReader {
    // Owns the source until the reader is dropped; the property-set streams
    // are read from it on request.
    std::unique_ptr<platform::ByteSource> source;
    CompoundFile cfb;
    XlsOptions options;
    // By exact name; a later sheet of the same name replaces an earlier one.
    std::map<std::string, XlsSheet, std::less<>> sheets;
    WorkbookMetadata metadata;
    // What the sheets were read with, for a sheet whose cells are read
    // again.
    XlsGlobals globals;
};

// Reads the workbook in the source (from its current position), taking the
// source over; it is released on failure.
Result<XlsReader, XlsReadError> open_xls(std::unique_ptr<platform::ByteSource> source, XlsOptions options = {});

// Whether the source, from its current position, is a compound file with a
// "Workbook" or "Book" stream.  Never fails; the position is restored.
bool is_xls_container(platform::ByteSource& source);

// A copy of the named sheet's cells, cut by the reader's header-row option;
// WorksheetNotFound(name) when no sheet has that name (compared byte for
// byte).
Result<CellRange<CellData>, XlsReadError> xls_sheet_range_by_name(XlsReader& reader, std::string_view name);

// The same cells, without a copy: the first request for a sheet takes the
// cells the open read; a later one reads the sheet's records again from the
// source.  A large sheet's range is then never held twice.
Result<CellRange<CellData>, XlsReadError> take_xls_sheet_range(XlsReader& reader, std::string_view name);

// A copy of the named sheet's merged regions, in record order.
Result<std::vector<CellArea>, XlsReadError> xls_merged_regions_by_name(const XlsReader& reader,
                                                                       std::string_view name);

// The sheet's formula texts (no caller in the library reads them).
Result<CellRange<SharedString>, XlsReadError> xls_formula_range_by_name(const XlsReader& reader,
                                                                        std::string_view name);

// The document properties of the "\x05SummaryInformation" and
// "\x05DocumentSummaryInformation" streams, where the compound file has
// them.
Result<DocumentProperties, XlsReadError> read_xls_document_properties(XlsReader& reader);

}  // namespace lorvane::xls
