#include "xls/error.hpp"

#include "platform/text_format.hpp"

namespace lorvane::xls {

namespace {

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

void append_quoted_call(std::string& out, std::string_view name, std::string_view text) {
    out.append(name);
    out.push_back('(');
    append_quoted(out, text);
    out.push_back(')');
}

}  // namespace

void XlsReadErrorVariants::write_message(std::string& out, const Payload& payload) {
    using platform::format_into;
    std::visit(
        platform::Overloaded{
            [&](const Io& e) { format_into(out, "I/O error: {}", e.error.message()); },
            [&](const Cfb& e) { format_into(out, "Cfb error: {}", e.error); },
            [&](const Vba& e) { format_into(out, "Vba error: {}", e.error); },
            [&](const StackLen&) { out.append("Invalid stack length"); },
            [&](const Unrecognized& e) {
                format_into(out, "Unrecognized {}: 0x", e.typ);
                platform::append_upper_hex(out, e.val);
            },
            [&](const Password&) { out.append("Workbook is password protected"); },
            [&](const Len& e) {
                format_into(out, "Invalid {} length, expected at least {}, found {}", e.typ, e.expected, e.found);
            },
            [&](const ContinueRecordTooShort&) {
                out.append("Continued record too short while reading extended string");
            },
            [&](const EoStream& e) { format_into(out, "End of stream '{}'", e.what); },
            [&](const InvalidFormula& e) { format_into(out, "Invalid formula (stack size: {})", e.stack_size); },
            [&](const IfTab& e) {
                out.append("Invalid iftab ");
                platform::append_upper_hex(out, e.index);
            },
            [&](const Etpg& e) {
                out.append("Invalid etpg ");
                platform::append_upper_hex(out, e.typ);
            },
            [&](const NoVba&) { out.append("No VBA project"); },
            [&](const WorksheetNotFound& e) { format_into(out, "Worksheet '{}' not found", e.name); },
            [&](const InvalidFormat& e) { format_into(out, "Invalid ifmt value: '{}'", e.ifmt); },
        },
        payload);
}

void XlsReadErrorVariants::write_debug(std::string& out, const Payload& payload) {
    using platform::format_into;
    std::visit(
        platform::Overloaded{
            [&](const Io& e) { append_quoted_call(out, "Io", e.error.message()); },
            [&](const Cfb& e) { append_quoted_call(out, "Cfb", e.error.message()); },
            [&](const Vba& e) { append_quoted_call(out, "Vba", e.error.message()); },
            [&](const StackLen&) { out.append("StackLen"); },
            [&](const Unrecognized& e) {
                out.append("Unrecognized { typ: ");
                append_quoted(out, e.typ);
                format_into(out, ", val: {} }}", e.val);
            },
            [&](const Password&) { out.append("Password"); },
            [&](const Len& e) {
                format_into(out, "Len {{ expected: {}, found: {}, typ: ", e.expected, e.found);
                append_quoted(out, e.typ);
                out.append(" }");
            },
            [&](const ContinueRecordTooShort&) { out.append("ContinueRecordTooShort"); },
            [&](const EoStream& e) { append_quoted_call(out, "EoStream", e.what); },
            [&](const InvalidFormula& e) { format_into(out, "InvalidFormula {{ stack_size: {} }}", e.stack_size); },
            [&](const IfTab& e) { format_into(out, "IfTab({})", e.index); },
            [&](const Etpg& e) { format_into(out, "Etpg({})", e.typ); },
            [&](const NoVba&) { out.append("NoVba"); },
            [&](const WorksheetNotFound& e) { append_quoted_call(out, "WorksheetNotFound", e.name); },
            [&](const InvalidFormat& e) { format_into(out, "InvalidFormat {{ ifmt: {} }}", e.ifmt); },
        },
        payload);
}

}  // namespace lorvane::xls
