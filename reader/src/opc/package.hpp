#pragma once
// Opening a ZIP-based Office package: encrypted packages refused, the
// archive opened over the source, its part names mapped.  The format
// readers go on from here with their own parts.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/part_names.hpp"
#include "opc/error.hpp"
#include "platform/byte_source.hpp"
#include "platform/result.hpp"
#include "platform/zip.hpp"

namespace lorvane::opc {

struct Package {
    platform::ZipArchive zip;  // owns the source
    PartNameMap part_names;
};

// Whether the source is an encrypted package: a compound file holding an
// "EncryptedPackage" stream.  Anything the compound-file reader refuses is
// simply not one.  The source's position is left where the probe left it.
bool is_encrypted_package(platform::ByteSource& source, std::uint64_t length);

// What a container check sees of an input: an encrypted package, or a ZIP
// package whose package relationships name its office document (the name
// as written), or neither.
struct PackageKind {
    bool encrypted = false;
    std::optional<std::string> office_document;
};
PackageKind probe_package(std::unique_ptr<platform::ByteSource> source);

// Whether a part name ends in ".bin", the binary workbook's parts, compared
// without regard to ASCII case as part names are.
bool is_binary_part(std::string_view name) noexcept;

// Takes ownership of the source (released on failure).  Io: the source's
// length or a seek failed; Password: an encrypted package; Zip: no archive.
Result<Package, OpcError> open_package(std::unique_ptr<platform::ByteSource> source);

}  // namespace lorvane::opc
