#pragma once
// The part names of an Office Open XML package that every ZIP-based Office
// format shares: the package's own parts and the rule that places a part's
// relationships beside it.  (The case-insensitive lookup itself is the
// core's, for any archive.)

#include <string>
#include <string_view>

#include "core/part_names.hpp"
#include "platform/zip.hpp"

namespace lorvane::opc {

inline constexpr std::string_view package_relationships_part = "_rels/.rels";
inline constexpr std::string_view core_properties_part = "docProps/core.xml";
inline constexpr std::string_view app_properties_part = "docProps/app.xml";
inline constexpr std::string_view custom_properties_part = "docProps/custom.xml";

// The package's part names, each normalised name to the name the archive
// stores, in central-directory order.
PartNameMap package_part_names(const platform::ZipArchive& zip);

// The relationships part of a part: "_rels/{file}.rels" in the part's folder
// ("xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", a part at the root
// "_rels/{name}.rels").
std::string relationships_part_name(std::string_view part);

}  // namespace lorvane::opc
