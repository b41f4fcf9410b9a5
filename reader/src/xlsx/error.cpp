#include "xlsx/error.hpp"

#include "platform/text_format.hpp"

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

// Length of the well-formed UTF-8 sequence at text[i] and its code point,
// or 0 when the bytes there are not one.
std::size_t utf8_sequence(std::string_view text, std::size_t i, char32_t& cp) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char c = b(0);
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - i < len) return 0;
    if (b(1) < lo || b(1) > hi) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    return len;
}

}  // namespace

void append_debug_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const std::size_t len = utf8_sequence(text, i, cp);
        if (len == 0) {
            out.append("\\x{");
            append_lower_hex(out, static_cast<unsigned char>(text[i]));
            out.push_back('}');
            ++i;
            continue;
        }
        switch (cp) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            case '\t': out.append("\\t"); break;
            case '\r': out.append("\\r"); break;
            case '\n': out.append("\\n"); break;
            case 0: out.append("\\0"); break;
            default:
                if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
                    out.append("\\u{");
                    append_lower_hex(out, cp);
                    out.push_back('}');
                } else {
                    out.append(text.substr(i, len));
                }
        }
        i += len;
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
