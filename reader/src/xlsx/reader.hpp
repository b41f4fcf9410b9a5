#pragma once
// An opened xlsx/xlsm/xlam package: what opening reads (shared strings,
// styles, the workbook part) and the archive every later request reads its
// parts from.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/metadata.hpp"
#include "core/number_format.hpp"
#include "core/part_names.hpp"
#include "core/shared_string.hpp"
#include "platform/byte_source.hpp"
#include "platform/result.hpp"
#include "platform/zip.hpp"
#include "xlsx/error.hpp"
#include "xlsx/styles.hpp"
#include "core/tables.hpp"

namespace lorvane::xlsx {

// One sheet of the workbook part, workbook order.
struct SheetPart {
    std::string name;  // the sheet name
    std::string path;  // the part name of its sheet part

    friend bool operator==(const SheetPart&, const SheetPart&) = default;
};

struct XlsxReader {
    explicit XlsxReader(platform::ZipArchive archive) : zip(std::move(archive)) {}

    // Owns the byte source until the reader is dropped.
    platform::ZipArchive zip;
    // Folder of the workbook part, ending in "/" or empty.
    std::string workbook_folder = "xl/";
    std::string workbook_file = "workbook.xml";
    // Index = position of the si element; cells share these texts.
    SharedStrings strings;
    std::vector<SheetPart> sheets;
    // One per cellXfs/xf, index = a cell's "s" attribute.
    std::vector<NumberFormatKind> formats;
    std::vector<CellStyle> styles;
    WorkbookMetadata metadata;
    // Absent until table loading fills it.
    std::optional<std::vector<TableMetadata>> tables;
    HeaderRowOption header_row;
    PartNameMap part_names;
    // Absent until document properties are first read; then the cache.
    std::unique_ptr<DocumentProperties> properties;
    bool is_1904 = false;
};

// Opens a package over a memory or file source, taking ownership of it (it
// is released on failure).  Refuses encrypted packages with Password.
Result<XlsxReader, XlsxReadError> open_xlsx(std::unique_ptr<platform::ByteSource> source);

}  // namespace lorvane::xlsx
