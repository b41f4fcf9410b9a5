/*
 * Loads document properties in two stages. While the package is open, the bytes of its metadata
 * member are copied out, and trouble there costs only a warning. Later those bytes are walked
 * element by element, and the text of each known element goes into its property. The stages share
 * nothing but the bytes, so the second needs no archive and, unlike the first, passes its errors
 * on.
 */
#include "ods/meta.hpp"

#include <optional>
#include <string_view>
#include <utility>

#include "ods/xml_walk.hpp"
#include "platform/log.hpp"

namespace lorvane::ods {

using platform::ok;
using platform::XmlEvent;
using platform::XmlEventKind;
using platform::XmlReader;

std::optional<std::vector<std::uint8_t>> load_meta_xml(platform::ZipArchive& archive) {
    // Looking the member up first keeps a package without one free of warnings.
    const platform::ZipEntry* entry = archive.find("meta.xml");
    if (!entry) return std::nullopt;
    // The archive checks the data against its declared size, so a member
    // declared larger is larger.
    if (entry->uncompressed_size > META_XML_MAX_BYTES) {
        platform::log_warn(log_target, "ignoring document properties, 'meta.xml' is larger than {} bytes",
                           META_XML_MAX_BYTES);
        return std::nullopt;
    }
    auto bytes = archive.read_entry("meta.xml", META_XML_MAX_BYTES);
    if (!bytes) {
        platform::log_warn(log_target, "ignoring document properties, 'meta.xml' could not be read: {}",
                           bytes.error().message());
        return std::nullopt;
    }
    return std::move(bytes).value();
}

Result<std::string, OdsReadError> read_meta_text(XmlReader& xml, std::string_view name) {
    // The name is a view into the parser's buffer, which the next event
    // may reuse.
    const std::string element(name);
    // Tags nested in the element are passed over while their text is appended, so "a<x>b</x>c"
    // gives "abc".
    std::string text;
    platform::XmlWalk walk(xml, platform::RawNameEnd(element));
    while (const XmlEvent* ev = LV_TRY(walk.next())) {
        // Entity references arrive as events of their own: "A&amp;B" is put together from a text,
        // a reference and another text.
        if (ev->kind == XmlEventKind::Text) platform::append_text_content(ev->text, text);
        else if (ev->kind == XmlEventKind::GeneralRef) LV_TRY_VOID(platform::append_entity(ev->name, text));
    }
    if (walk.at_eof()) return fail(OdsReadError::ExpectedNodeEof{"office:meta"});
    return text;
}

namespace {

// The field a single-valued element fills.
std::optional<std::string>* field_of(DocumentProperties& p, std::string_view name) {
    // Names are compared as written, prefix included; no namespace is resolved.
    if (name == "meta:initial-creator") return &p.creator;
    if (name == "dc:creator") return &p.last_modified_by;
    if (name == "meta:creation-date") return &p.created;
    if (name == "dc:date") return &p.modified;
    if (name == "dc:title") return &p.title;
    if (name == "dc:subject") return &p.subject;
    if (name == "dc:description") return &p.description;
    if (name == "meta:editing-cycles") return &p.revision;
    if (name == "meta:generator") return &p.application;
    return nullptr;
}

}  // namespace

// Fields are set as their elements are met, so after an error `properties` may already hold those
// that came before it.
Result<void, OdsReadError> read_ods_meta(std::span<const std::uint8_t> bytes, DocumentProperties& properties) {
    XmlReader xml(bytes);
    std::vector<std::string> keywords;
    platform::XmlWalk document(xml);
    while (const XmlEvent* event = LV_TRY(document.next_start())) {
        const XmlEvent& ev = *event;
        // Reading the text moves the shared parser past the element's end tag, and the outer walk
        // goes on from there. A repeated element replaces the earlier value.
        if (std::optional<std::string>* field = field_of(properties, ev.name)) {
            *field = LV_TRY(read_meta_text(xml, ev.name));
        } else if (ev.name == "meta:keyword") {
            keywords.push_back(LV_TRY(read_meta_text(xml, ev.name)));
        } else if (ev.name == "meta:user-defined") {
            // The name attribute must be copied out before the text is read, because that advances
            // the parser whose event `ev` refers to. An entry without the attribute is skipped.
            const auto raw = LV_TRY(find_attribute(ev.attrs, "meta:name"));
            if (!raw) continue;
            std::string key;
            LV_TRY_VOID(platform::unescape_into(*raw, key));
            std::string value = LV_TRY(read_meta_text(xml, ev.name));
            properties.set_custom_property(std::move(key), std::move(value));
        }
    }
    // Keywords "a" and "b" become "a, b". With no keyword element the field is left as it was.
    if (!keywords.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < keywords.size(); ++i) {
            if (i != 0) joined.append(", ");
            joined.append(keywords[i]);
        }
        properties.keywords = std::move(joined);
    }
    return ok;
}

}  // namespace lorvane::ods
