#include "opc/package.hpp"

#include <utility>

#include "core/cfb.hpp"
#include "opc/part_names.hpp"
#include "platform/fault.hpp"

namespace lorvane::opc {

bool is_encrypted_package(platform::ByteSource& source, std::uint64_t length) {
    auto file = open_compound_file(source, length);
    return file.has_value() && cfb_has_entry(file.value(), "EncryptedPackage");
}

Result<Package, OpcError> open_package(std::unique_ptr<platform::ByteSource> source) {
    if (!source) throw InternalFault("open_package without a source");
    const std::uint64_t length = LV_TRY(source->size());
    LV_TRY_VOID(source->seek(0));
    if (is_encrypted_package(*source, length)) return fail(OpcError::Password{});
    platform::ZipArchive zip = LV_TRY(platform::ZipArchive::open(std::move(source)));
    PartNameMap part_names = package_part_names(zip);
    return Package{std::move(zip), std::move(part_names)};
}

}  // namespace lorvane::opc
