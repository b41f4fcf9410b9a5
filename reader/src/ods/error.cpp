#include "ods/error.hpp"

#include "platform/text_format.hpp"

namespace lorvane::ods {

namespace {

// "[1, 2, 3]": every byte in decimal.
std::string byte_list(const std::vector<std::uint8_t>& bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out.append(", ");
        platform::append_arg(out, bytes[i]);
    }
    out.push_back(']');
    return out;
}

}  // namespace

std::string OdsReadError::message() const {
    using platform::format;
    switch (kind()) {
        case OdsReadErrorKind::Io: return format("I/O error: {}", get<Io>()->error.message());
        case OdsReadErrorKind::Zip: return format("Zip error: {}", get<Zip>()->error.message());
        case OdsReadErrorKind::Xml: return format("Xml error: {}", get<Xml>()->error.message());
        case OdsReadErrorKind::XmlAttribute:
            return format("Xml attribute error: {}", get<XmlAttribute>()->error.message());
        case OdsReadErrorKind::Impossible: return {};  // no value of it exists
        case OdsReadErrorKind::ParseInt: return format("Parse integer error: {}", get<ParseInt>()->error.message());
        case OdsReadErrorKind::ParseFloat: return format("Parse float error: {}", get<ParseFloat>()->error.message());
        case OdsReadErrorKind::ParseBool: return format("Parse bool error: {}", get<ParseBool>()->error.message());
        case OdsReadErrorKind::InvalidMimeType:
            return format("Invalid MIME type: {}", byte_list(get<InvalidMimeType>()->bytes));
        case OdsReadErrorKind::FileNotFound: return format("'{}' file not found in archive", get<FileNotFound>()->name);
        case OdsReadErrorKind::ExpectedNodeEof:
            return format("Expecting '{}' node, found end of xml file", get<ExpectedNodeEof>()->name);
        case OdsReadErrorKind::UnexpectedNode: {
            const UnexpectedNode& e = *get<UnexpectedNode>();
            return format("Expecting '{}', found '{}'", e.expected, e.found);
        }
        case OdsReadErrorKind::Password: return "Workbook is password protected";
        case OdsReadErrorKind::WorksheetNotFound:
            return format("Worksheet '{}' not found", get<WorksheetNotFound>()->name);
        case OdsReadErrorKind::XmlAttributeOther:
            return format("XML attribute Error: {}", get<XmlAttributeOther>()->error.message());
        case OdsReadErrorKind::XmlEncoding:
            return format("XML encoding Error: {}", get<XmlEncoding>()->error.message());
        case OdsReadErrorKind::CellLimitExceeded: {
            const CellLimitExceeded& e = *get<CellLimitExceeded>();
            return format("Cell limit exceeded ({} cells requested, max {})", e.requested, e.max);
        }
    }
    return {};
}

std::string ods_error_message(const OdsReadError& error) { return error.message(); }

}  // namespace lorvane::ods
