#pragma once
// The error of the whole XLSB reader.  The top-level workbook error wraps
// it, and the Python module maps its variants to exception classes with
// message() as the argument.
//
// Payloads that the reader fixes (what was expected, field names) are static
// texts held as views; callers pass string literals only.  The others are
// owned by the error.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/vba_error.hpp"
#include "platform/io_error.hpp"
#include "platform/xml.hpp"
#include "platform/xml_attr_error.hpp"
#include "platform/zip.hpp"

namespace lorvane::xlsb {

enum class XlsbReadErrorKind : std::uint8_t {
    Io,
    Zip,
    Xml,
    XmlAttribute,
    Vba,
    UnexpectedValue,
    FileNotFound,
    StackLen,
    UnsupportedType,
    Etpg,
    IfTab,
    UnsupportedErrorCode,
    UnsupportedPtg,
    UnsupportedCellError,
    WideStrTooLong,
    Unrecognized,
    Password,
    WorksheetNotFound,
    XmlEncoding,
};

class XlsbReadError {
public:
    struct Io {
        platform::IoError error;
        friend bool operator==(const Io&, const Io&) = default;
    };
    struct Zip {
        platform::ZipError error;
        friend bool operator==(const Zip&, const Zip&) = default;
    };
    struct Xml {
        platform::XmlError error;
        friend bool operator==(const Xml&, const Xml&) = default;
    };
    struct XmlAttribute {
        platform::XmlAttrError error;
        friend bool operator==(const XmlAttribute&, const XmlAttribute&) = default;
    };
    struct Vba {
        VbaReadError error;
        friend bool operator==(const Vba&, const Vba&) = default;
    };
    struct UnexpectedValue {
        std::string_view expected;  // static text
        std::uint16_t found = 0;
        friend bool operator==(const UnexpectedValue&, const UnexpectedValue&) = default;
    };
    struct FileNotFound {
        std::string name;  // a part name
        friend bool operator==(const FileNotFound&, const FileNotFound&) = default;
    };
    struct StackLen {
        friend bool operator==(const StackLen&, const StackLen&) = default;
    };
    struct UnsupportedType {
        std::uint16_t typ = 0;  // a record type
        friend bool operator==(const UnsupportedType&, const UnsupportedType&) = default;
    };
    struct Etpg {
        std::uint8_t typ = 0;
        friend bool operator==(const Etpg&, const Etpg&) = default;
    };
    struct IfTab {
        std::size_t index = 0;
        friend bool operator==(const IfTab&, const IfTab&) = default;
    };
    struct UnsupportedErrorCode {
        std::uint8_t code = 0;
        friend bool operator==(const UnsupportedErrorCode&, const UnsupportedErrorCode&) = default;
    };
    struct UnsupportedPtg {
        std::uint8_t ptg = 0;
        friend bool operator==(const UnsupportedPtg&, const UnsupportedPtg&) = default;
    };
    struct UnsupportedCellError {
        std::uint8_t code = 0;
        friend bool operator==(const UnsupportedCellError&, const UnsupportedCellError&) = default;
    };
    struct WideStrTooLong {
        std::size_t needed = 0;
        std::size_t available = 0;
        friend bool operator==(const WideStrTooLong&, const WideStrTooLong&) = default;
    };
    struct Unrecognized {
        std::string_view typ;  // static text
        std::string val;
        friend bool operator==(const Unrecognized&, const Unrecognized&) = default;
    };
    struct Password {
        friend bool operator==(const Password&, const Password&) = default;
    };
    struct WorksheetNotFound {
        std::string name;
        friend bool operator==(const WorksheetNotFound&, const WorksheetNotFound&) = default;
    };
    // Input text that could not be decoded.
    struct XmlEncoding {
        platform::XmlError error;
        friend bool operator==(const XmlEncoding&, const XmlEncoding&) = default;
    };

    // Alternatives in the order of XlsbReadErrorKind.
    using Payload = std::variant<Io, Zip, Xml, XmlAttribute, Vba, UnexpectedValue, FileNotFound, StackLen,
                                 UnsupportedType, Etpg, IfTab, UnsupportedErrorCode, UnsupportedPtg,
                                 UnsupportedCellError, WideStrTooLong, Unrecognized, Password, WorksheetNotFound,
                                 XmlEncoding>;
    template <class V>
    static constexpr bool is_payload = []<class... Ts>(std::variant<Ts...>*) {
        return (std::is_same_v<V, Ts> || ...);
    }(static_cast<Payload*>(nullptr));

    XlsbReadError() = default;

    // Conversions from the errors of the layers below.  Every XML pull
    // parser error becomes Xml.
    XlsbReadError(platform::IoError e) : payload_(Io{std::move(e)}) {}
    XlsbReadError(platform::ZipError e) : payload_(Zip{std::move(e)}) {}
    XlsbReadError(platform::XmlError e) : payload_(Xml{std::move(e)}) {}
    XlsbReadError(platform::XmlAttrError e) : payload_(XmlAttribute{e}) {}
    XlsbReadError(VbaReadError e) : payload_(Vba{std::move(e)}) {}

    // Any payload: XlsbReadError(XlsbReadError::WideStrTooLong{10, 6}).
    template <class V, std::enable_if_t<is_payload<std::decay_t<V>>, int> = 0>
    XlsbReadError(V&& v) : payload_(std::in_place_type<std::decay_t<V>>, std::forward<V>(v)) {}

    XlsbReadErrorKind kind() const noexcept { return static_cast<XlsbReadErrorKind>(payload_.index()); }
    const Payload& payload() const noexcept { return payload_; }
    // The payload when the error is of that variant, else null.
    template <class V>
    const V* get() const noexcept {
        return std::get_if<V>(&payload_);
    }

    std::string message() const;

    friend bool operator==(const XlsbReadError&, const XlsbReadError&) = default;

private:
    Payload payload_{Password{}};
};

// The error's message; a wrapped error is shown by its own message.
std::string xlsb_error_message(const XlsbReadError& error);

}  // namespace lorvane::xlsb
