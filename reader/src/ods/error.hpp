#pragma once
// The error of the whole ODS reader.  The top-level workbook error wraps it,
// and the Python module maps its variants to exception classes with
// message() as the argument.
//
// Payloads that the reader fixes (member and element names) are static
// texts held as views; callers pass string literals only.  The others are
// owned by the error.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/io_error.hpp"
#include "platform/numbers.hpp"
#include "platform/xml.hpp"
#include "platform/xml_attr_error.hpp"
#include "platform/zip.hpp"

namespace lorvane::ods {

enum class OdsReadErrorKind : std::uint8_t {
    Io,
    Zip,
    Xml,
    XmlAttribute,
    Impossible,
    ParseInt,
    ParseFloat,
    ParseBool,
    InvalidMimeType,
    FileNotFound,
    ExpectedNodeEof,
    UnexpectedNode,
    Password,
    WorksheetNotFound,
    XmlAttributeOther,
    XmlEncoding,
    CellLimitExceeded,
};

class OdsReadError {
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
    // Keeps the variant numbering; no value of it can be made.
    struct Impossible {
        Impossible() = delete;
        friend bool operator==(const Impossible&, const Impossible&) = default;
    };
    struct ParseInt {
        platform::ParseIntError error;
        friend bool operator==(const ParseInt&, const ParseInt&) = default;
    };
    struct ParseFloat {
        platform::ParseFloatError error;
        friend bool operator==(const ParseFloat&, const ParseFloat&) = default;
    };
    struct ParseBool {
        platform::ParseBoolError error;
        friend bool operator==(const ParseBool&, const ParseBool&) = default;
    };
    // The bytes read from the "mimetype" member.
    struct InvalidMimeType {
        std::vector<std::uint8_t> bytes;
        friend bool operator==(const InvalidMimeType&, const InvalidMimeType&) = default;
    };
    struct FileNotFound {
        std::string_view name;  // static text: the member name
        friend bool operator==(const FileNotFound&, const FileNotFound&) = default;
    };
    // The part ended before the end of this element (static text).
    struct ExpectedNodeEof {
        std::string_view name;
        friend bool operator==(const ExpectedNodeEof&, const ExpectedNodeEof&) = default;
    };
    struct UnexpectedNode {
        std::string_view expected;  // static text
        std::string found;          // the debug rendering of the event met
        friend bool operator==(const UnexpectedNode&, const UnexpectedNode&) = default;
    };
    struct Password {
        friend bool operator==(const Password&, const Password&) = default;
    };
    struct WorksheetNotFound {
        std::string name;
        friend bool operator==(const WorksheetNotFound&, const WorksheetNotFound&) = default;
    };
    struct XmlAttributeOther {
        platform::XmlAttrError error;
        friend bool operator==(const XmlAttributeOther&, const XmlAttributeOther&) = default;
    };
    // Input text that could not be decoded.
    struct XmlEncoding {
        platform::XmlError error;
        friend bool operator==(const XmlEncoding&, const XmlEncoding&) = default;
    };
    struct CellLimitExceeded {
        std::uint64_t requested = 0;
        std::uint64_t max = 0;
        friend bool operator==(const CellLimitExceeded&, const CellLimitExceeded&) = default;
    };

    // Alternatives in the order of OdsReadErrorKind.
    using Payload = std::variant<Io, Zip, Xml, XmlAttribute, Impossible, ParseInt, ParseFloat, ParseBool,
                                 InvalidMimeType, FileNotFound, ExpectedNodeEof, UnexpectedNode, Password,
                                 WorksheetNotFound, XmlAttributeOther, XmlEncoding, CellLimitExceeded>;
    template <class V>
    static constexpr bool is_payload = []<class... Ts>(std::variant<Ts...>*) {
        return (std::is_same_v<V, Ts> || ...);
    }(static_cast<Payload*>(nullptr));

    OdsReadError() = default;

    // Conversions from the errors of the layers below.  Every XML pull
    // parser error (entity and character-reference errors included) becomes
    // Xml, every attribute-scanner error XmlAttribute.
    OdsReadError(platform::IoError e) : payload_(Io{std::move(e)}) {}
    OdsReadError(platform::ZipError e) : payload_(Zip{std::move(e)}) {}
    OdsReadError(platform::XmlError e) : payload_(Xml{std::move(e)}) {}
    OdsReadError(platform::XmlAttrError e) : payload_(XmlAttribute{e}) {}
    OdsReadError(platform::ParseIntError e) : payload_(ParseInt{e}) {}
    OdsReadError(platform::ParseFloatError e) : payload_(ParseFloat{e}) {}
    OdsReadError(platform::ParseBoolError e) : payload_(ParseBool{e}) {}

    // Any payload: OdsReadError(OdsReadError::FileNotFound{"content.xml"}).
    template <class V, std::enable_if_t<is_payload<std::decay_t<V>>, int> = 0>
    OdsReadError(V&& v) : payload_(std::in_place_type<std::decay_t<V>>, std::forward<V>(v)) {}

    OdsReadErrorKind kind() const noexcept { return static_cast<OdsReadErrorKind>(payload_.index()); }
    const Payload& payload() const noexcept { return payload_; }
    // The payload when the error is of that variant, else null.
    template <class V>
    const V* get() const noexcept {
        return std::get_if<V>(&payload_);
    }

    std::string message() const;

    friend bool operator==(const OdsReadError&, const OdsReadError&) = default;

private:
    Payload payload_{Password{}};
};

// The error's message; a wrapped error is shown by its own message.
std::string ods_error_message(const OdsReadError& error);

}  // namespace lorvane::ods
