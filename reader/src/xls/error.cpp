#include "xls/error.hpp"

#include <charconv>

#include "platform/text_format.hpp"

namespace lorvane::xls {

namespace {

// Upper-case hexadecimal without a prefix or leading zeros (485 -> "1E5").
std::string upper_hex(std::uint64_t v) {
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
    std::string out(buf, res.ptr);
    for (char& c : out)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Texts in the debug form are quoted; the texts of this error are fixed
// names, sheet names and messages, so escaping the quote and the backslash
// keeps the form unambiguous.
void append_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

std::string quoted_call(std::string_view name, std::string_view text) {
    std::string out(name);
    out.push_back('(');
    append_quoted(out, text);
    out.push_back(')');
    return out;
}

}  // namespace

std::string XlsReadError::message() const {
    using platform::format;
    switch (kind()) {
        case XlsReadErrorKind::Io: return format("I/O error: {}", get<Io>()->error.message());
        case XlsReadErrorKind::Cfb: return format("Cfb error: {}", get<Cfb>()->error.message());
        case XlsReadErrorKind::Vba: return format("Vba error: {}", get<Vba>()->error.message());
        case XlsReadErrorKind::StackLen: return "Invalid stack length";
        case XlsReadErrorKind::Unrecognized: {
            const Unrecognized& e = *get<Unrecognized>();
            return format("Unrecognized {}: 0x{}", e.typ, upper_hex(e.val));
        }
        case XlsReadErrorKind::Password: return "Workbook is password protected";
        case XlsReadErrorKind::Len: {
            const Len& e = *get<Len>();
            return format("Invalid {} length, expected at least {}, found {}", e.typ, e.expected, e.found);
        }
        case XlsReadErrorKind::ContinueRecordTooShort:
            return "Continued record too short while reading extended string";
        case XlsReadErrorKind::EoStream: return format("End of stream '{}'", get<EoStream>()->what);
        case XlsReadErrorKind::InvalidFormula:
            return format("Invalid formula (stack size: {})", get<InvalidFormula>()->stack_size);
        case XlsReadErrorKind::IfTab: return format("Invalid iftab {}", upper_hex(get<IfTab>()->index));
        case XlsReadErrorKind::Etpg: return format("Invalid etpg {}", upper_hex(get<Etpg>()->typ));
        case XlsReadErrorKind::NoVba: return "No VBA project";
        case XlsReadErrorKind::WorksheetNotFound:
            return format("Worksheet '{}' not found", get<WorksheetNotFound>()->name);
        case XlsReadErrorKind::InvalidFormat:
            return format("Invalid ifmt value: '{}'", get<InvalidFormat>()->ifmt);
    }
    return {};
}

std::string XlsReadError::debug_string() const {
    using platform::format;
    switch (kind()) {
        case XlsReadErrorKind::Io: return quoted_call("Io", get<Io>()->error.message());
        case XlsReadErrorKind::Cfb: return quoted_call("Cfb", get<Cfb>()->error.message());
        case XlsReadErrorKind::Vba: return quoted_call("Vba", get<Vba>()->error.message());
        case XlsReadErrorKind::StackLen: return "StackLen";
        case XlsReadErrorKind::Unrecognized: {
            const Unrecognized& e = *get<Unrecognized>();
            std::string out = "Unrecognized { typ: ";
            append_quoted(out, e.typ);
            platform::format_into(out, ", val: {} }}", e.val);
            return out;
        }
        case XlsReadErrorKind::Password: return "Password";
        case XlsReadErrorKind::Len: {
            const Len& e = *get<Len>();
            std::string out = format("Len {{ expected: {}, found: {}, typ: ", e.expected, e.found);
            append_quoted(out, e.typ);
            out.append(" }");
            return out;
        }
        case XlsReadErrorKind::ContinueRecordTooShort: return "ContinueRecordTooShort";
        case XlsReadErrorKind::EoStream: return quoted_call("EoStream", get<EoStream>()->what);
        case XlsReadErrorKind::InvalidFormula:
            return format("InvalidFormula {{ stack_size: {} }}", get<InvalidFormula>()->stack_size);
        case XlsReadErrorKind::IfTab: return format("IfTab({})", get<IfTab>()->index);
        case XlsReadErrorKind::Etpg: return format("Etpg({})", get<Etpg>()->typ);
        case XlsReadErrorKind::NoVba: return "NoVba";
        case XlsReadErrorKind::WorksheetNotFound:
            return quoted_call("WorksheetNotFound", get<WorksheetNotFound>()->name);
        case XlsReadErrorKind::InvalidFormat:
            return format("InvalidFormat {{ ifmt: {} }}", get<InvalidFormat>()->ifmt);
    }
    return {};
}

std::string xls_error_message(const XlsReadError& error) { return error.message(); }

}  // namespace lorvane::xls
