#include "opc/relationships.hpp"

#include <optional>
#include <utility>

#include "core/attrs.hpp"
#include "opc/part_names.hpp"
#include "opc/part_reader.hpp"
#include "platform/xml.hpp"

namespace lorvane::opc {

namespace {

using platform::XmlEvent;
using platform::XmlWalk;

// Any type whose last segments are these names the office document.
constexpr std::string_view office_document_suffix = "/relationships/officeDocument";

}  // namespace

Result<Relationships, OpcError> read_relationships(platform::ZipArchive& zip, std::string_view part,
                                                   const PartNameMap& part_names) {
    auto opened = LV_TRY(open_part_reader(zip, part, part_names));
    if (!opened) return fail(OpcError::FileNotFound{std::string(part)});
    platform::XmlReader& xml = *opened;

    Relationships relationships;
    XmlWalk list(xml, "Relationships");
    while (const XmlEvent* ev = LV_TRY(list.next_start())) {
        if (ev->local_name() != "Relationship") continue;
        static constexpr std::string_view names[] = {"Id", "Target", "Type"};
        std::optional<std::string_view> values[3];
        LV_TRY_VOID(scan_attributes(ev->attrs, names, values));
        if (values[0]) {
            relationships.insert_or_assign(
                std::string(*values[0]),
                Relationship{std::string(values[1].value_or("")), std::string(values[2].value_or(""))});
        }
    }
    if (list.at_eof()) return fail(OpcError::XmlEof{"Relationships"});
    return relationships;
}

Result<std::string, OpcError> read_office_document_target(platform::ZipArchive& zip,
                                                          const PartNameMap& part_names) {
    auto opened = LV_TRY(open_part_reader(zip, package_relationships_part, part_names));
    if (!opened) return fail(OpcError::FileNotFound{std::string(package_relationships_part)});
    platform::XmlReader& xml = *opened;

    for (XmlWalk part(xml);;) {
        const XmlEvent* ev = LV_TRY(part.next_start());
        if (!ev) return fail(OpcError::XmlEof{"Relationships"});
        if (ev->local_name() == "Relationships") break;
    }
    std::optional<std::string> target;
    XmlWalk list(xml, "Relationships");
    while (const XmlEvent* ev = LV_TRY(list.next_start())) {
        if (ev->local_name() != "Relationship") continue;
        static constexpr std::string_view names[] = {"Type", "Target"};
        std::optional<std::string_view> values[2];
        LV_TRY_VOID(scan_attributes(ev->attrs, names, values));
        if (values[0] && values[0]->ends_with(office_document_suffix) && values[1]) {
            std::string unescaped;
            LV_TRY_VOID(platform::unescape_into(*values[1], unescaped));
            target = std::move(unescaped);
        }
    }
    if (list.at_eof()) return fail(OpcError::XmlEof{"Relationships"});
    if (!target) return fail(OpcError::RelationshipNotFound{});
    return std::move(*target);
}

}  // namespace lorvane::opc
