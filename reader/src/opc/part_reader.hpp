#pragma once
// The one way a package part becomes an XML event reader: the name resolved
// through the package's case-insensitive part-name map, the entry opened in
// the archive and an XML pull parser streaming its decompressed data.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/part_names.hpp"
#include "opc/error.hpp"
#include "platform/result.hpp"
#include "platform/xml.hpp"
#include "platform/zip.hpp"

namespace lorvane::opc {

// Each part reader streams its entry through a buffer of this size.
inline constexpr std::size_t part_buffer_size = 8192;

using PartReaderResult = Result<std::optional<platform::XmlReader>, OpcError>;

// No value: the archive holds no entry under the resolved name.  Zip: any
// other failure of the lookup.  The reader borrows the archive's source: the
// archive must outlive it, and it must be used by one thread at a time.
PartReaderResult open_part_reader(platform::ZipArchive& zip, std::string_view name, const PartNameMap& part_names);

}  // namespace lorvane::opc
