#include "xlsx/reader.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "core/cfb.hpp"
#include "xlsx/attr_scan.hpp"
#include "xlsx/part_reader.hpp"
#include "xlsx/shared_strings.hpp"
#include "xlsx/styles.hpp"
#include "xlsx/workbook.hpp"

namespace lorvane::xlsx {

namespace {

using platform::XmlEventKind;

// An encrypted package is a compound file holding "EncryptedPackage".
// Anything the compound-file reader refuses is simply not one.
bool is_encrypted_package(platform::ByteSource& source, std::uint64_t length) {
    auto file = open_compound_file(source, length);
    return file.has_value() && cfb_has_entry(file.value(), "EncryptedPackage");
}

constexpr std::string_view office_document_suffix = "/relationships/officeDocument";

}  // namespace

PartNameMap package_part_names(const platform::ZipArchive& zip) {
    std::vector<std::string_view> raw_names;
    raw_names.reserve(zip.size());
    for (const auto& entry : zip.entries()) raw_names.emplace_back(entry.raw_name);
    return build_part_name_map(std::span<const std::string_view>(raw_names));
}

Result<std::string, XlsxReadError> read_office_document_target(platform::ZipArchive& zip,
                                                               const PartNameMap& part_names) {
    constexpr std::string_view rels_name = "_rels/.rels";
    auto opened = LV_TRY(open_part_reader(zip, rels_name, part_names));
    if (!opened) return fail(XlsxReadError::FileNotFound{std::string(rels_name)});
    platform::XmlReader& xml = *opened;

    for (;;) {
        const platform::XmlEvent& ev = *LV_TRY(xml.next());
        if (ev.kind == XmlEventKind::Start && ev.local_name() == "Relationships") break;
        if (ev.kind == XmlEventKind::Eof) return fail(XlsxReadError::XmlEof{"Relationships"});
    }
    std::optional<std::string> target;
    for (;;) {
        const platform::XmlEvent& ev = *LV_TRY(xml.next());
        switch (ev.kind) {
            case XmlEventKind::Start:
                if (ev.local_name() == "Relationship") {
                    static constexpr std::string_view names[] = {"Type", "Target"};
                    std::optional<std::string_view> values[2];
                    LV_TRY_VOID(scan_attributes(ev.attrs, names, values));
                    if (values[0] && values[0]->ends_with(office_document_suffix) && values[1]) {
                        std::string unescaped;
                        LV_TRY_VOID(platform::unescape_into(*values[1], unescaped));
                        target = std::move(unescaped);
                    }
                }
                break;
            case XmlEventKind::End:
                if (ev.local_name() == "Relationships") {
                    if (!target) return fail(XlsxReadError::RelationshipNotFound{});
                    return std::move(*target);
                }
                break;
            case XmlEventKind::Eof: return fail(XlsxReadError::XmlEof{"Relationships"});
            default: break;
        }
    }
}

namespace {

// /xl/workbook.xml gives "xl/" and "workbook.xml"; a target ending in "/"
// keeps the default file name; a target without "/" is a file at the root.
void set_workbook_location(XlsxReader& reader, std::string_view target) {
    const std::size_t slash = target.rfind('/');
    if (slash == std::string_view::npos) {
        reader.workbook_folder.clear();
        reader.workbook_file = std::string(target);
        return;
    }
    std::string_view folder = target.substr(0, slash + 1);
    if (folder.starts_with('/')) folder.remove_prefix(1);
    reader.workbook_folder = std::string(folder);
    const std::string_view file = target.substr(slash + 1);
    if (!file.empty()) reader.workbook_file = std::string(file);
}

}  // namespace

Result<XlsxReader, XlsxReadError> open_xlsx(std::unique_ptr<platform::ByteSource> source) {
    if (!source) throw InternalFault("open_xlsx without a source");
    const std::uint64_t length = LV_TRY(source->size());
    LV_TRY_VOID(source->seek(0));
    if (is_encrypted_package(*source, length)) return fail(XlsxReadError::Password{});

    XlsxReader reader(LV_TRY(platform::ZipArchive::open(std::move(source))));
    reader.part_names = package_part_names(reader.zip);

    const std::string target = LV_TRY(read_office_document_target(reader.zip, reader.part_names));
    set_workbook_location(reader, target);

    LV_TRY_VOID(read_shared_strings(reader));
    LV_TRY_VOID(load_styles(reader));
    const Relationships relationships = LV_TRY(parse_workbook_rels(reader));
    LV_TRY_VOID(parse_workbook_xml(reader, relationships));
    return reader;
}

}  // namespace lorvane::xlsx
