/*
 * Turns each package-layer error into its message text, appended to the caller's string.
 */
#include "opc/error.hpp"

#include "platform/text_format.hpp"

namespace lorvane::opc {

void OpcErrorVariants::write_message(std::string& out, const Payload& payload) {
    using platform::format_into;
    // There is no catch-all handler, so a new alternative in Payload fails to compile until it
    // gets a text here. An XmlEof named "Relationships" reads "Unexpected end of xml, expecting
    // '</Relationships>'".
    std::visit(
        platform::Overloaded{
            [&](const Io& e) { format_into(out, "I/O error: {}", e.error.message()); },
            [&](const Zip& e) { format_into(out, "Zip error: {}", e.error.message()); },
            [&](const Xml& e) { format_into(out, "Xml error: {}", e.error.message()); },
            [&](const XmlAttribute& e) { format_into(out, "Xml attribute error: {}", e.error.message()); },
            [&](const XmlEof& e) { format_into(out, "Unexpected end of xml, expecting '</{}>'", e.name); },
            [&](const FileNotFound& e) { format_into(out, "File not found '{}'", e.name); },
            [&](const RelationshipNotFound&) { out.append("Relationship not found"); },
            [&](const Password&) { out.append("Workbook is password protected"); },
        },
        payload);
}

}  // namespace lorvane::opc
