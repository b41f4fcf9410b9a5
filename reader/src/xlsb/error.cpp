#include "xlsb/error.hpp"

#include "platform/text_format.hpp"

namespace lorvane::xlsb {

std::string XlsbReadError::message() const {
    using platform::format;
    switch (kind()) {
        case XlsbReadErrorKind::Io: return format("I/O error: {}", get<Io>()->error.message());
        case XlsbReadErrorKind::Zip: return format("Zip error: {}", get<Zip>()->error.message());
        case XlsbReadErrorKind::Xml: return format("Xml error: {}", get<Xml>()->error.message());
        case XlsbReadErrorKind::XmlAttribute:
            return format("Xml attribute error: {}", get<XmlAttribute>()->error.message());
        case XlsbReadErrorKind::Vba: return format("Vba error: {}", get<Vba>()->error.message());
        case XlsbReadErrorKind::UnexpectedValue: {
            const UnexpectedValue& e = *get<UnexpectedValue>();
            return format("Expecting {}, got {}", e.expected, e.found);
        }
        case XlsbReadErrorKind::FileNotFound: return format("File not found: '{}'", get<FileNotFound>()->name);
        case XlsbReadErrorKind::StackLen: return "Invalid stack length";
        case XlsbReadErrorKind::UnsupportedType: return format("Unsupported type {}", get<UnsupportedType>()->typ);
        case XlsbReadErrorKind::Etpg: return format("Unsupported etpg {}", get<Etpg>()->typ);
        case XlsbReadErrorKind::IfTab: return format("Unsupported iftab {}", get<IfTab>()->index);
        case XlsbReadErrorKind::UnsupportedErrorCode:
            return format("Unsupported BErr {}", get<UnsupportedErrorCode>()->code);
        case XlsbReadErrorKind::UnsupportedPtg: return format("Unsupported Ptf {}", get<UnsupportedPtg>()->ptg);
        case XlsbReadErrorKind::UnsupportedCellError:
            return format("Unsupported Cell Error code {}", get<UnsupportedCellError>()->code);
        case XlsbReadErrorKind::WideStrTooLong: {
            const WideStrTooLong& e = *get<WideStrTooLong>();
            return format("Wide str length exceeds buffer length ({} > {})", e.needed, e.available);
        }
        case XlsbReadErrorKind::Unrecognized: {
            const Unrecognized& e = *get<Unrecognized>();
            return format("Unrecognized {}: {}", e.typ, e.val);
        }
        case XlsbReadErrorKind::Password: return "Workbook is password protected";
        case XlsbReadErrorKind::WorksheetNotFound:
            return format("Worksheet '{}' not found", get<WorksheetNotFound>()->name);
        case XlsbReadErrorKind::XmlEncoding:
            return format("XML encoding error: {}", get<XmlEncoding>()->error.message());
    }
    return {};
}

std::string xlsb_error_message(const XlsbReadError& error) { return error.message(); }

}  // namespace lorvane::xlsb
