/*
 * Gives the XLSX error its wording and takes over errors of the package layer. Both jobs visit a
 * variant with one lambda for each alternative, so a variant added to either payload without its
 * lambda here does not compile. Messages are appended to the caller's string, and wrapped errors
 * supply their own text behind a short prefix. Only the unknown cell type goes through the debug
 * quoting; other names and values are inserted as they are.
 */
#include "xlsx/error.hpp"

#include "platform/text_format.hpp"
#include "platform/utf8.hpp"

namespace lorvane::xlsx {

namespace {

// A text in its debug form: between double quotes, with a backslash before
// '"' and '\', the escapes \t \r \n \0 and \u{hex} for other control
// characters; in a text that is not UTF-8, every byte above 0x7F is \x{hex}.
void append_debug_quoted(std::string& out, std::string_view text) {
    // Texts from XML parts are valid UTF-8; only there can a C1 control
    // (U+0080 to U+009F, C2 80 to C2 9F) be told from the bytes of other
    // characters, so other input has every non-ASCII byte escaped.
    const bool utf8 = platform::is_valid_utf8(text);
    out.push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Plain char may be signed, in which case bytes from 0x80 up would be negative and miss
        // the comparisons below.
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            // In these cases continue applies to the for loop, not the switch: the byte is
            // finished and the general handling below is skipped.
            case '"': out.append("\\\""); continue;
            case '\\': out.append("\\\\"); continue;
            case '\t': out.append("\\t"); continue;
            case '\r': out.append("\\r"); continue;
            case '\n': out.append("\\n"); continue;
            case 0: out.append("\\0"); continue;
            default: break;
        }
        // A value no byte can have marks "no control character", so one variable carries both the
        // finding and the code to print.
        std::uint32_t control = 0x100;  // none
        if (c < 0x20 || c == 0x7F) {
            control = c;
        } else if (utf8 && c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            control = static_cast<unsigned char>(text[++i]);
        }
        if (control != 0x100) {
            out.append("\\u{");
            platform::append_lower_hex(out, control);
            out.push_back('}');
        } else if (!utf8 && c >= 0x80) {
            out.append("\\x{");
            platform::append_lower_hex(out, c);
            out.push_back('}');
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
}

}  // namespace

// Appends without clearing, so whatever the caller already has in the string stays in front of the
// message.
void XlsxReadErrorVariants::write_message(std::string& out, const Payload& payload) {
    using platform::format_into;
    std::visit(
        platform::Overloaded{
            [&](const Io& e) { format_into(out, "I/O error: {}", e.error.message()); },
            [&](const Zip& e) { format_into(out, "Zip error: {}", e.error.message()); },
            [&](const Vba& e) { format_into(out, "Vba error: {}", e.error); },
            [&](const Xml& e) { format_into(out, "Xml error: {}", e.error.message()); },
            [&](const XmlAttribute& e) { format_into(out, "Xml attribute error: {}", e.error.message()); },
            [&](const ParseFloat& e) { format_into(out, "Parse float error: {}", e.error.message()); },
            [&](const ParseInt& e) { format_into(out, "Parse integer error: {}", e.error.message()); },
            [&](const XmlEof& e) { format_into(out, "Unexpected end of xml, expecting '</{}>'", e.name); },
            [&](const ExpectedNode& e) { format_into(out, "Expecting '{}' node", e.name); },
            [&](const FileNotFound& e) { format_into(out, "File not found '{}'", e.name); },
            [&](const RelationshipNotFound&) { out.append("Relationship not found"); },
            [&](const ExpectedAlphanumeric& e) {
                out.append("Expecting alphanumeric character, got ");
                // The byte is shown as its hexadecimal code, not as a character: a "-" is reported
                // as 2D.
                platform::append_upper_hex(out, e.byte);
            },
            [&](const NumericColumnName& e) {
                format_into(out, "Numeric character is not allowed for column name, got {}", e.byte);
            },
            [&](const RangeWithoutColumn&) { out.append("Range is missing the expected column component."); },
            [&](const RangeWithoutRow&) { out.append("Range is missing the expected row component."); },
            [&](const ColumnOverflow&) { out.append("column number overflow"); },
            [&](const RowOverflow&) { out.append("row number overflow"); },
            [&](const TooManyRangeParts& e) {
                format_into(out, "Range dimension must be lower than 2. Got {}", e.count);
            },
            [&](const UnknownCellType& e) {
                out.append("Unknown cell 't' attribute: ");
                // The value is taken from the sheet's XML and may hold quotes or control
                // characters; quoting keeps its limits visible, so a"b is shown as "a\"b".
                append_debug_quoted(out, e.value);
            },
            [&](const Unexpected& e) { out.append(e.text); },
            [&](const Unrecognized& e) { format_into(out, "Unrecognized {}: {}", e.typ, e.val); },
            [&](const UnsupportedCellError& e) { format_into(out, "Unsupported cell error value '{}'", e.value); },
            [&](const Password&) { out.append("Workbook is password protected"); },
            [&](const WorksheetNotFound& e) { format_into(out, "Worksheet '{}' not found", e.name); },
            [&](const TableNotFound& e) { format_into(out, "Table '{}' not found", e.name); },
            [&](const ExpectedWorksheet& e) { format_into(out, "Expecting a worksheet, got {}", e.name); },
            [&](const XmlEncoding& e) { format_into(out, "XML encoding error: {}", e.error.message()); },
            [&](const PivotTableNotFound& e) {
                format_into(out, "Pivot Table '{}' was not found on worksheet", e.name);
            },
        },
        payload);
}

XlsxReadErrorVariants::Payload XlsxReadErrorVariants::convert(const opc::OpcError& error) {
    using O = opc::OpcErrorVariants;
    // Each lambda names Payload as its return type because std::visit needs the same type from all
    // of them; left to deduction, each would return its own struct. The source error is only
    // borrowed, so the new payload is built from its fields without changing it.
    return std::visit(platform::Overloaded{
                          [](const O::Io& e) -> Payload { return Io{e.error}; },
                          [](const O::Zip& e) -> Payload { return Zip{e.error}; },
                          [](const O::Xml& e) -> Payload { return Xml{e.error}; },
                          [](const O::XmlAttribute& e) -> Payload { return XmlAttribute{e.error}; },
                          [](const O::XmlEof& e) -> Payload { return XmlEof{e.name}; },
                          [](const O::FileNotFound& e) -> Payload { return FileNotFound{e.name}; },
                          [](const O::RelationshipNotFound&) -> Payload { return RelationshipNotFound{}; },
                          [](const O::Password&) -> Payload { return Password{}; },
                      },
                      error.payload());
}

}  // namespace lorvane::xlsx
