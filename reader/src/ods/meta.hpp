#pragma once
// The document properties of a package, from its "meta.xml": its bytes are
// kept at open (within a size limit), and parsed when properties are asked
// for.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/metadata.hpp"
#include "ods/error.hpp"
#include "platform/result.hpp"
#include "platform/xml.hpp"
#include "platform/zip.hpp"

namespace lorvane::ods {

inline constexpr std::uint64_t META_XML_MAX_BYTES = 1048576;

// The bytes of "meta.xml"; none when it is missing, unreadable or larger
// than META_XML_MAX_BYTES (the last two with a warning).  Never fails.
std::optional<std::vector<std::uint8_t>> load_meta_xml(platform::ZipArchive& archive);

// Fills the properties that "meta.xml" gives.
Result<void, OdsReadError> read_ods_meta(std::span<const std::uint8_t> bytes, DocumentProperties& properties);

// The text of the element whose start tag (named `name`) was the last
// event, nested elements' text included, up to the end tag of that name.
Result<std::string, OdsReadError> read_meta_text(platform::XmlReader& xml, std::string_view name);

}  // namespace lorvane::ods
