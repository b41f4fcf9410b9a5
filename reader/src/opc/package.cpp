/*
 * Opens a ZIP-based package, or probes what kind a source holds, checking first for an encrypted
 * one. Both paths take ownership of the source and hand it to the ZIP archive; opening reports why
 * it failed, while probing folds its failures into a default PackageKind.
 */
#include "opc/package.hpp"

#include <utility>

#include "core/cfb.hpp"
#include "opc/part_names.hpp"
#include "opc/relationships.hpp"
#include "platform/fault.hpp"

namespace lorvane::opc {

// A source that does not open as a compound file, as an ordinary ZIP does not, counts as not
// encrypted rather than as an error.
bool is_encrypted_package(platform::ByteSource& source, std::uint64_t length) {
    auto file = open_compound_file(source, length);
    return file.has_value() && cfb_has_entry(file.value(), "EncryptedPackage");
}

Result<Package, OpcError> open_package(std::unique_ptr<platform::ByteSource> source) {
    if (!source) throw InternalFault("open_package without a source");
    const std::uint64_t length = LV_TRY(source->size());
    LV_TRY_VOID(source->seek(0));
    // Checked before the ZIP is opened, because an encrypted package is a compound file and would
    // otherwise surface as a ZIP error instead of Password.
    if (is_encrypted_package(*source, length)) return fail(OpcError::Password{});
    platform::ZipArchive zip = LV_TRY(platform::ZipArchive::open(std::move(source)));
    PartNameMap part_names = package_part_names(zip);
    return Package{std::move(zip), std::move(part_names)};
}

PackageKind probe_package(std::unique_ptr<platform::ByteSource> source) {
    auto length = source->size();
    if (!length || !source->seek(0)) return {};
    if (is_encrypted_package(*source, length.value())) return {true, std::nullopt};
    if (!source->seek(0)) return {};
    auto zip = platform::ZipArchive::open(std::move(source));
    if (!zip) return {};
    auto target = read_office_document_target(zip.value(), package_part_names(zip.value()));
    if (!target) return {};
    return {false, std::move(target).value()};
}

bool is_binary_part(std::string_view name) noexcept {
    constexpr std::string_view suffix = ".bin";
    if (name.size() < suffix.size()) return false;
    name.remove_prefix(name.size() - suffix.size());
    // Folds only ASCII letters, independent of locale: "sheet1.BIN" matches, "sheet1.xml" does
    // not.
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace lorvane::opc
