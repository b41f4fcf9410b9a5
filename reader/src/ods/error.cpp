/*
 * Appends the text of an ODS reader error to a caller's string, choosing the wording by the
 * alternative the payload holds. Wrapped errors give their own message after a prefix for their
 * kind, and the reader's own errors are worded from the names, bytes or counts they carry.
 */
#include "ods/error.hpp"

#include "platform/text_format.hpp"

namespace lorvane::ods {

void OdsReadErrorVariants::write_message(std::string& out, const Payload& payload) {
    using platform::format_into;
    // The visitor has a branch for each alternative and no generic one, so a new alternative in
    // Payload does not compile here until it is given its text.
    std::visit(
        platform::Overloaded{
            [&](const Io& e) { format_into(out, "I/O error: {}", e.error.message()); },
            [&](const Zip& e) { format_into(out, "Zip error: {}", e.error.message()); },
            [&](const Xml& e) { format_into(out, "Xml error: {}", e.error.message()); },
            [&](const XmlAttribute& e) { format_into(out, "Xml attribute error: {}", e.error.message()); },
            [&](const Impossible&) {},  // no value of it exists
            [&](const ParseInt& e) { format_into(out, "Parse integer error: {}", e.error.message()); },
            [&](const ParseFloat& e) { format_into(out, "Parse float error: {}", e.error.message()); },
            [&](const ParseBool& e) { format_into(out, "Parse bool error: {}", e.error.message()); },
            [&](const InvalidMimeType& e) {
                // "[1, 2, 3]": every byte in decimal.
                out.append("Invalid MIME type: [");
                // The separator goes before every byte but the first, so the single byte 80 gives
                // "[80]" and no bytes give "[]".
                for (std::size_t i = 0; i < e.bytes.size(); ++i) {
                    if (i > 0) out.append(", ");
                    platform::append_arg(out, e.bytes[i]);
                }
                out.push_back(']');
            },
            [&](const FileNotFound& e) { format_into(out, "'{}' file not found in archive", e.name); },
            [&](const ExpectedNodeEof& e) {
                format_into(out, "Expecting '{}' node, found end of xml file", e.name);
            },
            [&](const UnexpectedNode& e) { format_into(out, "Expecting '{}', found '{}'", e.expected, e.found); },
            [&](const Password&) { out.append("Workbook is password protected"); },
            [&](const WorksheetNotFound& e) { format_into(out, "Worksheet '{}' not found", e.name); },
            [&](const XmlAttributeOther& e) { format_into(out, "XML attribute Error: {}", e.error.message()); },
            [&](const XmlEncoding& e) { format_into(out, "XML encoding Error: {}", e.error.message()); },
            [&](const CellLimitExceeded& e) {
                // For a table, `requested` is the running total at the group of rows that first
                // passed the limit. With 1000 columns, 60000 rows and then 50000 more it reads
                // 110000000, and rows after those are not counted.
                format_into(out, "Cell limit exceeded ({} cells requested, max {})", e.requested, e.max);
            },
        },
        payload);
}

}  // namespace lorvane::ods
