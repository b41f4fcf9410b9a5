/*
 * Turns XLSB reader errors into text and package-layer errors into XLSB ones. Both functions visit
 * a variant, but they treat a new alternative differently: the message writer must name it, while
 * the conversion lets it fall into a catch-all.
 */
#include "xlsb/error.hpp"

#include "platform/text_format.hpp"

namespace lorvane::xlsb {

void XlsbReadErrorVariants::write_message(std::string& out, const Payload& payload) {
    using platform::format_into;
    // There is no generic handler, so an alternative added to Payload without a lambda here does
    // not compile. The wording reaches callers through message(), so changing a text changes what
    // they see.
    std::visit(
        platform::Overloaded{
            [&](const Io& e) { format_into(out, "I/O error: {}", e.error.message()); },
            [&](const Zip& e) { format_into(out, "Zip error: {}", e.error.message()); },
            [&](const Xml& e) { format_into(out, "Xml error: {}", e.error.message()); },
            [&](const XmlAttribute& e) { format_into(out, "Xml attribute error: {}", e.error.message()); },
            [&](const Vba& e) { format_into(out, "Vba error: {}", e.error); },
            [&](const UnexpectedValue& e) { format_into(out, "Expecting {}, got {}", e.expected, e.found); },
            [&](const FileNotFound& e) { format_into(out, "File not found: '{}'", e.name); },
            [&](const StackLen&) { out.append("Invalid stack length"); },
            [&](const UnsupportedType& e) { format_into(out, "Unsupported type {}", e.typ); },
            [&](const Etpg& e) { format_into(out, "Unsupported etpg {}", e.typ); },
            [&](const IfTab& e) { format_into(out, "Unsupported iftab {}", e.index); },
            [&](const UnsupportedErrorCode& e) { format_into(out, "Unsupported BErr {}", e.code); },
            [&](const UnsupportedPtg& e) { format_into(out, "Unsupported Ptf {}", e.ptg); },
            [&](const UnsupportedCellError& e) { format_into(out, "Unsupported Cell Error code {}", e.code); },
            [&](const WideStrTooLong& e) {
                // With needed 10 and available 4 the text ends in "(10 > 4)".
                format_into(out, "Wide str length exceeds buffer length ({} > {})", e.needed, e.available);
            },
            [&](const Unrecognized& e) { format_into(out, "Unrecognized {}: {}", e.typ, e.val); },
            [&](const Password&) { out.append("Workbook is password protected"); },
            [&](const WorksheetNotFound& e) { format_into(out, "Worksheet '{}' not found", e.name); },
            [&](const XmlEncoding& e) { format_into(out, "XML encoding error: {}", e.error.message()); },
        },
        payload);
}

// Copies payloads out of a const error, whereas xlsx_to_xlsb_error moves them and labels its
// fallback "package part".
XlsbReadErrorVariants::Payload XlsbReadErrorVariants::convert(const opc::OpcError& error) {
    using O = opc::OpcErrorVariants;
    // Each lambda states Payload as its return type because std::visit needs one common type, and
    // the lambdas build different structs. The exact overloads win over the generic one, which
    // takes only the remaining alternatives; it captures the outer error because the text comes
    // from the whole error, not from the alternative.
    return std::visit(platform::Overloaded{
                          [](const O::Io& e) -> Payload { return Io{e.error}; },
                          [](const O::Zip& e) -> Payload { return Zip{e.error}; },
                          [](const O::Xml& e) -> Payload { return Xml{e.error}; },
                          [](const O::XmlAttribute& e) -> Payload { return XmlAttribute{e.error}; },
                          [](const O::FileNotFound& e) -> Payload { return FileNotFound{e.name}; },
                          [](const O::Password&) -> Payload { return Password{}; },
                          [&](const auto&) -> Payload { return Unrecognized{"relationships part", error.message()}; },
                      },
                      error.payload());
}

}  // namespace lorvane::xlsb
