#pragma once
// The error of the whole XLSX reader.  Every operation on an xlsx package
// returns it on failure; the top-level workbook error wraps it, the XLSB
// reader converts it when it reads document properties through the XLSX
// property readers, and the Python module maps its variants to exception
// classes with message() as the argument.
//
// Payloads that the reader fixes (element names, field names, fixed texts)
// are static texts held as views; callers pass string literals only.  The
// others are owned by the error.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/vba_error.hpp"
#include "platform/io_error.hpp"
#include "platform/numbers.hpp"
#include "platform/xml.hpp"
#include "platform/xml_attr_error.hpp"
#include "platform/zip.hpp"

namespace lorvane::xlsx {

enum class XlsxReadErrorKind : std::uint8_t {
    Io,
    Zip,
    Vba,
    Xml,
    XmlAttribute,
    ParseFloat,
    ParseInt,
    XmlEof,
    ExpectedNode,
    FileNotFound,
    RelationshipNotFound,
    ExpectedAlphanumeric,
    NumericColumnName,
    RangeWithoutColumn,
    RangeWithoutRow,
    ColumnOverflow,
    RowOverflow,
    TooManyRangeParts,
    UnknownCellType,
    Unexpected,
    Unrecognized,
    UnsupportedCellError,
    Password,
    WorksheetNotFound,
    TableNotFound,
    ExpectedWorksheet,
    XmlEncoding,
    PivotTableNotFound,
};

namespace detail {
template <class T, class Variant>
struct is_alternative : std::false_type {};
template <class T, class... Ts>
struct is_alternative<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};
}  // namespace detail

class XlsxReadError {
public:
    struct Io {
        platform::IoError error;
        friend bool operator==(const Io&, const Io&) = default;
    };
    struct Zip {
        platform::ZipError error;
        friend bool operator==(const Zip&, const Zip&) = default;
    };
    struct Vba {
        VbaReadError error;
        friend bool operator==(const Vba&, const Vba&) = default;
    };
    struct Xml {
        platform::XmlError error;
        friend bool operator==(const Xml&, const Xml&) = default;
    };
    struct XmlAttribute {
        platform::XmlAttrError error;
        friend bool operator==(const XmlAttribute&, const XmlAttribute&) = default;
    };
    struct ParseFloat {
        platform::ParseFloatError error;
        friend bool operator==(const ParseFloat&, const ParseFloat&) = default;
    };
    struct ParseInt {
        platform::ParseIntError error;
        friend bool operator==(const ParseInt&, const ParseInt&) = default;
    };
    // A part ended before the closing tag of this element (static text).
    struct XmlEof {
        std::string_view name;
        friend bool operator==(const XmlEof&, const XmlEof&) = default;
    };
    struct ExpectedNode {
        std::string_view name;  // static text
        friend bool operator==(const ExpectedNode&, const ExpectedNode&) = default;
    };
    struct FileNotFound {
        std::string name;  // a part name
        friend bool operator==(const FileNotFound&, const FileNotFound&) = default;
    };
    struct RelationshipNotFound {
        friend bool operator==(const RelationshipNotFound&, const RelationshipNotFound&) = default;
    };
    struct ExpectedAlphanumeric {
        std::uint8_t byte = 0;
        friend bool operator==(const ExpectedAlphanumeric&, const ExpectedAlphanumeric&) = default;
    };
    struct NumericColumnName {
        std::uint8_t byte = 0;
        friend bool operator==(const NumericColumnName&, const NumericColumnName&) = default;
    };
    struct RangeWithoutColumn {
        friend bool operator==(const RangeWithoutColumn&, const RangeWithoutColumn&) = default;
    };
    struct RangeWithoutRow {
        friend bool operator==(const RangeWithoutRow&, const RangeWithoutRow&) = default;
    };
    struct ColumnOverflow {
        friend bool operator==(const ColumnOverflow&, const ColumnOverflow&) = default;
    };
    struct RowOverflow {
        friend bool operator==(const RowOverflow&, const RowOverflow&) = default;
    };
    struct TooManyRangeParts {
        std::size_t count = 0;
        friend bool operator==(const TooManyRangeParts&, const TooManyRangeParts&) = default;
    };
    struct UnknownCellType {
        std::string value;  // the cell's "t" attribute
        friend bool operator==(const UnknownCellType&, const UnknownCellType&) = default;
    };
    struct Unexpected {
        std::string_view text;  // static text
        friend bool operator==(const Unexpected&, const Unexpected&) = default;
    };
    struct Unrecognized {
        std::string_view typ;  // static field name
        std::string val;
        friend bool operator==(const Unrecognized&, const Unrecognized&) = default;
    };
    struct UnsupportedCellError {
        std::string value;  // the error literal
        friend bool operator==(const UnsupportedCellError&, const UnsupportedCellError&) = default;
    };
    struct Password {
        friend bool operator==(const Password&, const Password&) = default;
    };
    struct WorksheetNotFound {
        std::string name;
        friend bool operator==(const WorksheetNotFound&, const WorksheetNotFound&) = default;
    };
    struct TableNotFound {
        std::string name;
        friend bool operator==(const TableNotFound&, const TableNotFound&) = default;
    };
    struct ExpectedWorksheet {
        std::string name;  // the root element found instead
        friend bool operator==(const ExpectedWorksheet&, const ExpectedWorksheet&) = default;
    };
    struct XmlEncoding {
        platform::XmlError error;
        friend bool operator==(const XmlEncoding&, const XmlEncoding&) = default;
    };
    struct PivotTableNotFound {
        std::string name;
        friend bool operator==(const PivotTableNotFound&, const PivotTableNotFound&) = default;
    };

    // Alternatives in the order of XlsxReadErrorKind.
    using Payload =
        std::variant<Io, Zip, Vba, Xml, XmlAttribute, ParseFloat, ParseInt, XmlEof, ExpectedNode,
                     FileNotFound, RelationshipNotFound, ExpectedAlphanumeric, NumericColumnName,
                     RangeWithoutColumn, RangeWithoutRow, ColumnOverflow, RowOverflow,
                     TooManyRangeParts, UnknownCellType, Unexpected, Unrecognized,
                     UnsupportedCellError, Password, WorksheetNotFound, TableNotFound,
                     ExpectedWorksheet, XmlEncoding, PivotTableNotFound>;

    template <class V>
    static constexpr bool is_payload = detail::is_alternative<V, Payload>::value;

    // User-provided on purpose: a successful Result<void, XlsxReadError>
    // holds a default error, and value-initialising a defaulted one would
    // zero the whole payload on every return.
    XlsxReadError() noexcept {}

    // Conversions from the errors of the layers below.  Every XML pull
    // parser error (unescaping and entity errors included) becomes Xml.
    XlsxReadError(platform::IoError e) : payload_(Io{std::move(e)}) {}
    XlsxReadError(platform::ZipError e) : payload_(Zip{std::move(e)}) {}
    XlsxReadError(VbaReadError e) : payload_(Vba{std::move(e)}) {}
    XlsxReadError(platform::XmlError e) : payload_(Xml{std::move(e)}) {}
    XlsxReadError(platform::XmlAttrError e) : payload_(XmlAttribute{e}) {}
    XlsxReadError(platform::ParseFloatError e) : payload_(ParseFloat{e}) {}
    XlsxReadError(platform::ParseIntError e) : payload_(ParseInt{e}) {}

    // Any payload: XlsxReadError(XlsxReadError::XmlEof{"sst"}).
    template <class V, std::enable_if_t<is_payload<std::decay_t<V>>, int> = 0>
    XlsxReadError(V&& v) : payload_(std::in_place_type<std::decay_t<V>>, std::forward<V>(v)) {}

    XlsxReadErrorKind kind() const noexcept {
        return static_cast<XlsxReadErrorKind>(payload_.index());
    }
    const Payload& payload() const noexcept { return payload_; }
    // The payload when the error is of that variant, else null.
    template <class V>
    const V* get() const noexcept {
        return std::get_if<V>(&payload_);
    }

    std::string message() const;
    // Appends the message to out (for callers that wrap it in their own text).
    void append_message(std::string& out) const;

    friend bool operator==(const XlsxReadError&, const XlsxReadError&) = default;

private:
    Payload payload_{Password{}};
};

// The error's message; wrapped errors are shown by their own messages.
std::string xlsx_error_message(const XlsxReadError& error);

// A text in its debug form: between double quotes, with a backslash before
// '"' and '\', the escapes \t \r \n \0 and \u{hex} for other control
// characters; in a text that is not UTF-8, every byte above 0x7F is \x{hex}.
void append_debug_quoted(std::string& out, std::string_view text);

}  // namespace lorvane::xlsx
