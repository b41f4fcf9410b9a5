#pragma once
// An opened xlsb package: what opening reads (shared strings, the number-
// format class of each cell format, the workbook part) and the archive every
// later request reads its parts from.

#include <memory>
#include <string>
#include <vector>

#include "core/metadata.hpp"
#include "core/number_format.hpp"
#include "core/part_names.hpp"
#include "core/shared_string.hpp"
#include "platform/byte_source.hpp"
#include "platform/hash.hpp"
#include "platform/result.hpp"
#include "platform/zip.hpp"
#include "xlsb/error.hpp"

namespace lorvane::xlsb {

// One sheet of the workbook part, workbook order.
struct XlsbSheetEntry {
    std::string name;
    std::string path;  // "xl/" and the relationship's target

    friend bool operator==(const XlsbSheetEntry&, const XlsbSheetEntry&) = default;
};

struct XlsbReader {
    explicit XlsbReader(platform::ZipArchive archive) : zip(std::move(archive)) {}

    // Owns the byte source until the reader is dropped.
    platform::ZipArchive zip;
    // The display name of each extern-sheet entry (3-D references of names).
    std::vector<std::string> extern_sheets;
    std::vector<XlsbSheetEntry> sheets;
    // Index = position of the item in the shared-strings part; cells share
    // these texts.
    SharedStrings strings;
    // One per cell format, index = a cell's style index.
    std::vector<NumberFormatKind> formats;
    WorkbookMetadata metadata;
    HeaderRowOption header_row;
    PartNameMap part_names;
    // Absent until document properties are first read; then the cache.
    std::unique_ptr<DocumentProperties> properties;
    bool is_1904 = false;
};

// Opens a package over a memory or file source, taking ownership of it (it
// is released on failure).  Refuses encrypted packages with Password.
Result<XlsbReader, XlsbReadError> open_xlsb(std::unique_ptr<platform::ByteSource> source);

// Relationship id (as written) to target (unescaped), of the workbook part.
using XlsbRelationships = platform::TextMap<std::string>;

// Reads "xl/_rels/workbook.bin.rels" (the exact entry name); a package
// without it has no relationships.
Result<XlsbRelationships, XlsbReadError> parse_xlsb_rels(platform::ZipArchive& zip);

// The shared strings and the cell formats' number-format classes, from
// their parts; a part that cannot be opened leaves its list empty.
Result<void, XlsbReadError> read_shared_strings(XlsbReader& reader);
Result<void, XlsbReadError> read_styles(XlsbReader& reader);

}  // namespace lorvane::xlsb
