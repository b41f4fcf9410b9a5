/*
 * Pulls document properties out of a package's core, app and custom parts into one
 * DocumentProperties. The core and app readers share a single event loop driven by a table that
 * pairs element names with member pointers, while the custom reader has its own loop, because
 * there the key is an attribute and the value sits in a child element. Both loops gather text
 * through the same helper and store it at an end tag. Values go straight into the caller's record,
 * so a part that fails midway leaves the fields stored before the failure.
 */
#include "opc/doc_properties.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>

#include "core/attrs.hpp"
#include "opc/part_names.hpp"
#include "opc/part_reader.hpp"
#include "platform/xml.hpp"

namespace lorvane::opc {

using platform::ok;

using platform::XmlEvent;
using platform::XmlEventKind;
using platform::XmlReader;
using platform::XmlWalk;

namespace {

using Field = std::optional<std::string> DocumentProperties::*;

// Pairs an element's name without its prefix with the member it fills, so "dc:title" and "title"
// both reach the title field.
struct NamedField {
    std::string_view local_name;
    Field field;
};

// The core part knows every field; the app part only the last five.
constexpr std::array<NamedField, 17> core_fields = {{
    {"creator", &DocumentProperties::creator},
    {"lastModifiedBy", &DocumentProperties::last_modified_by},
    {"created", &DocumentProperties::created},
    {"modified", &DocumentProperties::modified},
    {"title", &DocumentProperties::title},
    {"subject", &DocumentProperties::subject},
    {"description", &DocumentProperties::description},
    {"keywords", &DocumentProperties::keywords},
    {"category", &DocumentProperties::category},
    {"contentStatus", &DocumentProperties::content_status},
    {"revision", &DocumentProperties::revision},
    {"version", &DocumentProperties::version},
    {"Application", &DocumentProperties::application},
    {"AppVersion", &DocumentProperties::app_version},
    {"Company", &DocumentProperties::company},
    {"Template", &DocumentProperties::template_},
    {"Manager", &DocumentProperties::manager},
}};
// Index of "Application" in the table above: entries 0 to 11 are core only, and 12 to 16 are the
// five shared with the app part. An entry added before "Application" has to raise this number too.
constexpr std::size_t app_fields_from = 12;

// Text and references of an element whose text is being collected.
Result<void, OpcError> collect(const XmlEvent& ev, std::string& text) {
    // Appends rather than assigns, since one value can arrive in pieces: "A&amp;B" comes as the
    // text "A", the reference "amp" and the text "B", and ends up as "A&B".
    if (ev.kind == XmlEventKind::Text) platform::append_text_content(ev.text, text);
    if (ev.kind == XmlEventKind::GeneralRef) LV_TRY_VOID(platform::append_entity(ev.name, text));
    return ok;
}

// Core and app parts: each known element that directly holds only text
// gives its field that text (an empty one leaves the field alone).
Result<void, OpcError> read_field_part(platform::ZipArchive& zip, const PartNameMap& part_names,
                                       std::string_view part, std::span<const NamedField> fields,
                                       DocumentProperties& properties) {
    auto opened = LV_TRY(open_part_reader(zip, part, part_names));
    if (!opened) return ok;
    XmlReader& xml = *opened;
    // The field of the innermost open element, or null when that element is unknown or has already
    // had a child.
    std::optional<std::string>* current = nullptr;
    std::string text;
    XmlWalk events(xml);
    while (const XmlEvent* ev = LV_TRY(events.next())) {
        switch (ev->kind) {
            case XmlEventKind::Start: {
                // Any start tag drops the enclosing element's field, so an element with a child
                // stores nothing of its own, even from text after that child.
                current = nullptr;
                const std::string_view local = ev->local_name();
                for (const auto& f : fields)
                    if (f.local_name == local) current = &(properties.*f.field);
                text.clear();
                break;
            }
            case XmlEventKind::Text:
            case XmlEventKind::GeneralRef:
                if (current) LV_TRY_VOID(collect(*ev, text));
                break;
            case XmlEventKind::End:
                if (current && !text.empty()) {
                    *current = std::move(text);
                    text.clear();
                }
                // Text between this end tag and the next start tag, such as indentation, must not
                // reach the field just filled.
                current = nullptr;
                break;
            default: break;
        }
    }
    return ok;
}

}  // namespace

Result<void, OpcError> read_core_properties(platform::ZipArchive& zip, DocumentProperties& properties,
                                            const PartNameMap& part_names) {
    return read_field_part(zip, part_names, core_properties_part, core_fields, properties);
}

Result<void, OpcError> read_app_properties(platform::ZipArchive& zip, DocumentProperties& properties,
                                           const PartNameMap& part_names) {
    // Passing only the tail of the table means an element called "title" or "version" in the app
    // part is ignored instead of overwriting the core value.
    return read_field_part(zip, part_names, app_properties_part,
                           std::span<const NamedField>(core_fields).subspan(app_fields_from), properties);
}

Result<void, OpcError> read_custom_properties(platform::ZipArchive& zip, DocumentProperties& properties,
                                              const PartNameMap& part_names) {
    auto opened = LV_TRY(open_part_reader(zip, custom_properties_part, part_names));
    if (!opened) return ok;
    XmlReader& xml = *opened;
    // Set while inside a property whose name attribute was found; without it the property's text
    // is neither collected nor stored.
    std::optional<std::string> name;
    bool collecting = false;
    std::string text;
    XmlWalk events(xml);
    while (const XmlEvent* ev = LV_TRY(events.next())) {
        switch (ev->kind) {
            case XmlEventKind::Start:
                if (ev->local_name() == "property") {
                    name.reset();
                    AttrScanner scan(ev->attrs);
                    while (const auto a = LV_TRY(next_attribute(scan))) {
                        // The whole attribute name is compared here, prefix included, unlike the
                        // element names. The search stops at the first match, so a malformed
                        // attribute fails the read only if it comes before that.
                        if (a->name != "name") continue;
                        std::string value;
                        LV_TRY_VOID(platform::unescape_into(a->value, value));
                        name = std::move(value);
                        break;
                    }
                    text.clear();
                } else {
                    // A start tag other than "property" is taken as the value's element, whatever
                    // type it names. Text is not cleared here, so the texts of several value
                    // elements in one property are joined.
                    collecting = name.has_value();
                }
                break;
            case XmlEventKind::Text:
            case XmlEventKind::GeneralRef:
                if (collecting) LV_TRY_VOID(collect(*ev, text));
                break;
            case XmlEventKind::End:
                // A named property without any text is still stored, with an empty value, whereas
                // the core and app loop skips empty texts.
                if (ev->local_name() == "property" && name) {
                    properties.set_custom_property(std::move(*name), std::move(text));
                    text.clear();
                    name.reset();
                }
                // Stops at every end tag, which keeps the white space between the value's end tag
                // and the property's out of the value.
                collecting = false;
                break;
            default: break;
        }
    }
    return ok;
}

Result<DocumentProperties, OpcError> read_package_properties(platform::ZipArchive& zip,
                                                            const PartNameMap& part_names) {
    DocumentProperties properties;
    LV_TRY_VOID(read_core_properties(zip, properties, part_names));
    LV_TRY_VOID(read_app_properties(zip, properties, part_names));
    LV_TRY_VOID(read_custom_properties(zip, properties, part_names));
    return properties;
}

}  // namespace lorvane::opc
