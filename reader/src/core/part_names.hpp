#pragma once
// Case-insensitive lookup of ZIP package parts.  Workbooks written by various
// tools differ in the letter case of part names and some use "\" as the
// separator, so parts are found through a map from a normalised name (ASCII
// lower-cased, "\" read as "/") to the name the archive stores.

#include <span>
#include <string>
#include <string_view>

#include "platform/hash.hpp"

namespace lorvane {

using PartNameMap = platform::TextMap<std::string>;

// One entry per archive entry, from the raw name bytes in central-directory
// order (UTF-8 when valid, code page 437 otherwise); when two entries
// normalise alike, the later one wins.  Never fails.
PartNameMap build_part_name_map(std::span<const std::string_view> raw_names);
PartNameMap build_part_name_map(std::span<const std::string> raw_names);

// The stored name for a requested part: the request is only lower-cased
// ("\" in it is kept); a miss gives the request unchanged.
std::string resolve_part_name(const PartNameMap& map, std::string_view name);

}  // namespace lorvane
