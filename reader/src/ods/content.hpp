#pragma once
// The content part of a package: its tables (each a sheet, hidden when its
// table style says so), and the document's named ranges and expressions.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/metadata.hpp"
#include "ods/error.hpp"
#include "ods/table.hpp"
#include "platform/result.hpp"
#include "platform/zip.hpp"

namespace lorvane::ods {

// Sheet name to its ranges, ordered by the names' bytes.
using OdsSheets = std::map<std::string, OdsSheet, std::less<>>;

struct OdsContent {
    OdsSheets sheets;
    // Every named table in document order, a repeated name as often as it
    // occurs (the map holds the last table of that name).
    std::vector<SheetInfo> sheet_list;
    std::vector<DefinedName> names;
};

// Reads "content.xml" of the archive, which it takes over and releases.
Result<OdsContent, OdsReadError> read_ods_content(platform::ZipArchive archive);

}  // namespace lorvane::ods
