#include "xlsx/error.hpp"

#include "platform/text_format.hpp"
#include "platform/utf8.hpp"

namespace lorvane::xlsx {

namespace {

constexpr char hex_upper[] = "0123456789ABCDEF";
constexpr char hex_lower[] = "0123456789abcdef";

// Upper-case hexadecimal without a prefix or leading zeros (0x0A -> "A").
void append_hex_byte(std::string& out, std::uint8_t b) {
    if (b >= 0x10) out.push_back(hex_upper[b >> 4]);
    out.push_back(hex_upper[b & 0x0F]);
}

void append_lower_hex(std::string& out, std::uint32_t v) {
    char buf[8];
    int n = 0;
    do {
        buf[n++] = hex_lower[v & 0x0F];
        v >>= 4;
    } while (v != 0);
    while (n > 0) out.push_back(buf[--n]);
}

}  // namespace

void append_debug_quoted(std::string& out, std::string_view text) {
    // Texts from XML parts are valid UTF-8; only there can a C1 control
    // (U+0080 to U+009F, C2 80 to C2 9F) be told from the bytes of other
    // characters, so other input has every non-ASCII byte escaped.
    const bool utf8 = platform::is_valid_utf8(text);
    out.push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out.append("\\\""); continue;
            case '\\': out.append("\\\\"); continue;
            case '\t': out.append("\\t"); continue;
            case '\r': out.append("\\r"); continue;
            case '\n': out.append("\\n"); continue;
            case 0: out.append("\\0"); continue;
            default: break;
        }
        std::uint32_t control = 0x100;  // none
        if (c < 0x20 || c == 0x7F) {
            control = c;
        } else if (utf8 && c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            control = static_cast<unsigned char>(text[++i]);
        }
        if (control != 0x100) {
            out.append("\\u{");
            append_lower_hex(out, control);
            out.push_back('}');
        } else if (!utf8 && c >= 0x80) {
            out.append("\\x{");
            append_lower_hex(out, c);
            out.push_back('}');
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
}

void XlsxReadError::append_message(std::string& out) const {
    using platform::format_into;
    switch (kind()) {
        case XlsxReadErrorKind::Io:
            return format_into(out, "I/O error: {}", get<Io>()->error.message());
        case XlsxReadErrorKind::Zip:
            return format_into(out, "Zip error: {}", get<Zip>()->error.message());
        case XlsxReadErrorKind::Vba:
            return format_into(out, "Vba error: {}", get<Vba>()->error.message());
        case XlsxReadErrorKind::Xml:
            return format_into(out, "Xml error: {}", get<Xml>()->error.message());
        case XlsxReadErrorKind::XmlAttribute:
            return format_into(out, "Xml attribute error: {}", get<XmlAttribute>()->error.message());
        case XlsxReadErrorKind::ParseFloat:
            return format_into(out, "Parse float error: {}", get<ParseFloat>()->error.message());
        case XlsxReadErrorKind::ParseInt:
            return format_into(out, "Parse integer error: {}", get<ParseInt>()->error.message());
        case XlsxReadErrorKind::XmlEof:
            return format_into(out, "Unexpected end of xml, expecting '</{}>'", get<XmlEof>()->name);
        case XlsxReadErrorKind::ExpectedNode:
            return format_into(out, "Expecting '{}' node", get<ExpectedNode>()->name);
        case XlsxReadErrorKind::FileNotFound:
            return format_into(out, "File not found '{}'", get<FileNotFound>()->name);
        case XlsxReadErrorKind::RelationshipNotFound:
            out.append("Relationship not found");
            return;
        case XlsxReadErrorKind::ExpectedAlphanumeric:
            out.append("Expecting alphanumeric character, got ");
            append_hex_byte(out, get<ExpectedAlphanumeric>()->byte);
            return;
        case XlsxReadErrorKind::NumericColumnName:
            return format_into(out, "Numeric character is not allowed for column name, got {}",
                               get<NumericColumnName>()->byte);
        case XlsxReadErrorKind::RangeWithoutColumn:
            out.append("Range is missing the expected column component.");
            return;
        case XlsxReadErrorKind::RangeWithoutRow:
            out.append("Range is missing the expected row component.");
            return;
        case XlsxReadErrorKind::ColumnOverflow:
            out.append("column number overflow");
            return;
        case XlsxReadErrorKind::RowOverflow:
            out.append("row number overflow");
            return;
        case XlsxReadErrorKind::TooManyRangeParts:
            return format_into(out, "Range dimension must be lower than 2. Got {}",
                               get<TooManyRangeParts>()->count);
        case XlsxReadErrorKind::UnknownCellType:
            out.append("Unknown cell 't' attribute: ");
            append_debug_quoted(out, get<UnknownCellType>()->value);
            return;
        case XlsxReadErrorKind::Unexpected:
            out.append(get<Unexpected>()->text);
            return;
        case XlsxReadErrorKind::Unrecognized: {
            const Unrecognized& e = *get<Unrecognized>();
            return format_into(out, "Unrecognized {}: {}", e.typ, e.val);
        }
        case XlsxReadErrorKind::UnsupportedCellError:
            return format_into(out, "Unsupported cell error value '{}'", get<UnsupportedCellError>()->value);
        case XlsxReadErrorKind::Password:
            out.append("Workbook is password protected");
            return;
        case XlsxReadErrorKind::WorksheetNotFound:
            return format_into(out, "Worksheet '{}' not found", get<WorksheetNotFound>()->name);
        case XlsxReadErrorKind::TableNotFound:
            return format_into(out, "Table '{}' not found", get<TableNotFound>()->name);
        case XlsxReadErrorKind::ExpectedWorksheet:
            return format_into(out, "Expecting a worksheet, got {}", get<ExpectedWorksheet>()->name);
        case XlsxReadErrorKind::XmlEncoding:
            return format_into(out, "XML encoding error: {}", get<XmlEncoding>()->error.message());
        case XlsxReadErrorKind::PivotTableNotFound:
            return format_into(out, "Pivot Table '{}' was not found on worksheet",
                               get<PivotTableNotFound>()->name);
    }
}

std::string XlsxReadError::message() const {
    std::string out;
    append_message(out);
    return out;
}

std::string xlsx_error_message(const XlsxReadError& error) { return error.message(); }

}  // namespace lorvane::xlsx
