#pragma once
// The error of the whole XLSX reader.  Every operation on an xlsx package
// returns it on failure; the top-level workbook error wraps it, the XLSB
// reader converts it when it reads document properties through the XLSX
// property readers, and the Python module maps its variants to exception
// classes with message() as the argument.
//
// Payloads that the reader fixes (element names, field names, fixed texts)
// are static texts held as views; callers pass string literals only.  The
// others are owned by the error.  Every XML pull parser error (unescaping
// and entity errors included) converts into Xml, every error of the package
// layer into the variant of its name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/vba_error.hpp"
#include "opc/error.hpp"
#include "platform/error_variant.hpp"
#include "platform/io_error.hpp"
#include "platform/numbers.hpp"
#include "platform/xml.hpp"
#include "platform/xml_attr_error.hpp"
#include "platform/zip.hpp"

namespace lorvane::xlsx {

struct XlsxReadErrorVariants {
    struct Io { platform::IoError error; bool operator==(const Io&) const = default; };
    struct Zip { platform::ZipError error; bool operator==(const Zip&) const = default; };
    struct Vba { VbaReadError error; bool operator==(const Vba&) const = default; };
    struct Xml { platform::XmlError error; bool operator==(const Xml&) const = default; };
    struct XmlAttribute { platform::XmlAttrError error; bool operator==(const XmlAttribute&) const = default; };
    struct ParseFloat { platform::ParseFloatError error; bool operator==(const ParseFloat&) const = default; };
    struct ParseInt { platform::ParseIntError error; bool operator==(const ParseInt&) const = default; };
    // A part ended before the closing tag of this element (static text).
    struct XmlEof { std::string_view name; bool operator==(const XmlEof&) const = default; };
    struct ExpectedNode { std::string_view name; bool operator==(const ExpectedNode&) const = default; };
    // The name of the missing part.
    struct FileNotFound { std::string name; bool operator==(const FileNotFound&) const = default; };
    struct RelationshipNotFound { bool operator==(const RelationshipNotFound&) const = default; };
    struct ExpectedAlphanumeric {
        std::uint8_t byte = 0;
        bool operator==(const ExpectedAlphanumeric&) const = default;
    };
    struct NumericColumnName { std::uint8_t byte = 0; bool operator==(const NumericColumnName&) const = default; };
    struct RangeWithoutColumn { bool operator==(const RangeWithoutColumn&) const = default; };
    struct RangeWithoutRow { bool operator==(const RangeWithoutRow&) const = default; };
    struct ColumnOverflow { bool operator==(const ColumnOverflow&) const = default; };
    struct RowOverflow { bool operator==(const RowOverflow&) const = default; };
    struct TooManyRangeParts { std::size_t count = 0; bool operator==(const TooManyRangeParts&) const = default; };
    // A cell's "t" attribute that names no cell type.
    struct UnknownCellType { std::string value; bool operator==(const UnknownCellType&) const = default; };
    struct Unexpected { std::string_view text; bool operator==(const Unexpected&) const = default; };
    struct Unrecognized {
        std::string_view typ;  // static field name
        std::string val;
        bool operator==(const Unrecognized&) const = default;
    };
    // An error literal that is not one of the cell error values.
    struct UnsupportedCellError { std::string value; bool operator==(const UnsupportedCellError&) const = default; };
    struct Password { bool operator==(const Password&) const = default; };
    struct WorksheetNotFound { std::string name; bool operator==(const WorksheetNotFound&) const = default; };
    struct TableNotFound { std::string name; bool operator==(const TableNotFound&) const = default; };
    // The root element of a sheet part that is not a worksheet.
    struct ExpectedWorksheet { std::string name; bool operator==(const ExpectedWorksheet&) const = default; };
    struct XmlEncoding { platform::XmlError error; bool operator==(const XmlEncoding&) const = default; };
    struct PivotTableNotFound { std::string name; bool operator==(const PivotTableNotFound&) const = default; };

    using Payload =
        std::variant<Io, Zip, Vba, Xml, XmlAttribute, ParseFloat, ParseInt, XmlEof, ExpectedNode, FileNotFound,
                     RelationshipNotFound, ExpectedAlphanumeric, NumericColumnName, RangeWithoutColumn,
                     RangeWithoutRow, ColumnOverflow, RowOverflow, TooManyRangeParts, UnknownCellType, Unexpected,
                     Unrecognized, UnsupportedCellError, Password, WorksheetNotFound, TableNotFound,
                     ExpectedWorksheet, XmlEncoding, PivotTableNotFound>;
    static void write_message(std::string& out, const Payload& payload);
    // The package layer's error, each variant into its namesake.
    static Payload convert(const opc::OpcError& error);
};

using XlsxReadError = platform::ErrorVariant<XlsxReadErrorVariants>;

// The error's message; wrapped errors are shown by their own messages.
inline std::string xlsx_error_message(const XlsxReadError& error) { return error.message(); }

}  // namespace lorvane::xlsx
