#pragma once
// The error of the whole ODS reader.  The top-level workbook error wraps it,
// and the Python module maps its variants to exception classes with
// message() as the argument.
//
// Payloads that the reader fixes (member and element names) are static
// texts held as views; callers pass string literals only.  The others are
// owned by the error.  Every XML pull parser error (entity and
// character-reference errors included) converts into Xml, every
// attribute-scanner error into XmlAttribute.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/error_variant.hpp"
#include "platform/io_error.hpp"
#include "platform/numbers.hpp"
#include "platform/xml.hpp"
#include "platform/xml_attr_error.hpp"
#include "platform/zip.hpp"

namespace lorvane::ods {

struct OdsReadErrorVariants {
    struct Io { platform::IoError error; bool operator==(const Io&) const = default; };
    struct Zip { platform::ZipError error; bool operator==(const Zip&) const = default; };
    struct Xml { platform::XmlError error; bool operator==(const Xml&) const = default; };
    struct XmlAttribute { platform::XmlAttrError error; bool operator==(const XmlAttribute&) const = default; };
    // Keeps the variant numbering; no value of it can be made.
    struct Impossible {
        Impossible() = delete;
        bool operator==(const Impossible&) const = default;
    };
    struct ParseInt { platform::ParseIntError error; bool operator==(const ParseInt&) const = default; };
    struct ParseFloat { platform::ParseFloatError error; bool operator==(const ParseFloat&) const = default; };
    struct ParseBool { platform::ParseBoolError error; bool operator==(const ParseBool&) const = default; };
    // The bytes read from the "mimetype" member.
    struct InvalidMimeType {
        std::vector<std::uint8_t> bytes;
        bool operator==(const InvalidMimeType&) const = default;
    };
    // The name of the missing member.
    struct FileNotFound { std::string_view name; bool operator==(const FileNotFound&) const = default; };
    // The part ended before the end of this element (static text).
    struct ExpectedNodeEof { std::string_view name; bool operator==(const ExpectedNodeEof&) const = default; };
    struct UnexpectedNode {
        std::string_view expected;  // static text
        std::string found;          // the debug rendering of the event met
        bool operator==(const UnexpectedNode&) const = default;
    };
    struct Password { bool operator==(const Password&) const = default; };
    struct WorksheetNotFound { std::string name; bool operator==(const WorksheetNotFound&) const = default; };
    struct XmlAttributeOther {
        platform::XmlAttrError error;
        bool operator==(const XmlAttributeOther&) const = default;
    };
    // Input text that could not be decoded.
    struct XmlEncoding { platform::XmlError error; bool operator==(const XmlEncoding&) const = default; };
    struct CellLimitExceeded {
        std::uint64_t requested = 0;
        std::uint64_t max = 0;
        bool operator==(const CellLimitExceeded&) const = default;
    };

    using Payload = std::variant<Io, Zip, Xml, XmlAttribute, Impossible, ParseInt, ParseFloat, ParseBool,
                                 InvalidMimeType, FileNotFound, ExpectedNodeEof, UnexpectedNode, Password,
                                 WorksheetNotFound, XmlAttributeOther, XmlEncoding, CellLimitExceeded>;
    static void write_message(std::string& out, const Payload& payload);
};

using OdsReadError = platform::ErrorVariant<OdsReadErrorVariants>;

// The error's message; a wrapped error is shown by its own message.
inline std::string ods_error_message(const OdsReadError& error) { return error.message(); }

}  // namespace lorvane::ods
