#pragma once
// The error of the whole XLSB reader.  The top-level workbook error wraps
// it, and the Python module maps its variants to exception classes with
// message() as the argument.
//
// Payloads that the reader fixes (what was expected, field names) are static
// texts held as views; callers pass string literals only.  The others are
// owned by the error.  Every XML pull parser error converts into Xml.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/vba_error.hpp"
#include "opc/error.hpp"
#include "platform/error_variant.hpp"
#include "platform/io_error.hpp"
#include "platform/xml.hpp"
#include "platform/xml_attr_error.hpp"
#include "platform/zip.hpp"

namespace lorvane::xlsb {

struct XlsbReadErrorVariants {
    struct Io { platform::IoError error; bool operator==(const Io&) const = default; };
    struct Zip { platform::ZipError error; bool operator==(const Zip&) const = default; };
    struct Xml { platform::XmlError error; bool operator==(const Xml&) const = default; };
    struct XmlAttribute { platform::XmlAttrError error; bool operator==(const XmlAttribute&) const = default; };
    struct Vba { VbaReadError error; bool operator==(const Vba&) const = default; };
    struct UnexpectedValue {
        std::string_view expected;  // static text
        std::uint16_t found = 0;
        bool operator==(const UnexpectedValue&) const = default;
    };
    // The name of the missing part.
    struct FileNotFound { std::string name; bool operator==(const FileNotFound&) const = default; };
    struct StackLen { bool operator==(const StackLen&) const = default; };
    // A record type that the reader does not read.
    struct UnsupportedType { std::uint16_t typ = 0; bool operator==(const UnsupportedType&) const = default; };
    struct Etpg { std::uint8_t typ = 0; bool operator==(const Etpg&) const = default; };
    struct IfTab { std::size_t index = 0; bool operator==(const IfTab&) const = default; };
    struct UnsupportedErrorCode {
        std::uint8_t code = 0;
        bool operator==(const UnsupportedErrorCode&) const = default;
    };
    struct UnsupportedPtg { std::uint8_t ptg = 0; bool operator==(const UnsupportedPtg&) const = default; };
    struct UnsupportedCellError {
        std::uint8_t code = 0;
        bool operator==(const UnsupportedCellError&) const = default;
    };
    struct WideStrTooLong {
        std::size_t needed = 0;
        std::size_t available = 0;
        bool operator==(const WideStrTooLong&) const = default;
    };
    struct Unrecognized {
        std::string_view typ;  // static text
        std::string val;
        bool operator==(const Unrecognized&) const = default;
    };
    struct Password { bool operator==(const Password&) const = default; };
    struct WorksheetNotFound { std::string name; bool operator==(const WorksheetNotFound&) const = default; };
    // Input text that could not be decoded.
    struct XmlEncoding { platform::XmlError error; bool operator==(const XmlEncoding&) const = default; };

    using Payload = std::variant<Io, Zip, Xml, XmlAttribute, Vba, UnexpectedValue, FileNotFound, StackLen,
                                 UnsupportedType, Etpg, IfTab, UnsupportedErrorCode, UnsupportedPtg,
                                 UnsupportedCellError, WideStrTooLong, Unrecognized, Password, WorksheetNotFound,
                                 XmlEncoding>;
    static void write_message(std::string& out, const Payload& payload);
    // The package layer's error: Io, Zip, Xml, XmlAttribute, FileNotFound
    // and Password into their namesakes; the end of a relationships part
    // and a missing relationship, which this vocabulary has no words for,
    // into Unrecognized "relationships part" with the package layer's text.
    static Payload convert(const opc::OpcError& error);
};

using XlsbReadError = platform::ErrorVariant<XlsbReadErrorVariants>;

}  // namespace lorvane::xlsb
