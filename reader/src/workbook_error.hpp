#pragma once
// The top-level error of the library: a format reader's own error wrapped
// with the format's name, or a text of the dispatch itself.  The Python
// module tells the variants apart by get<V>() and maps them to its
// exceptions; message() is the whole text with the format's prefix.

#include <string>
#include <string_view>
#include <variant>

#include "core/cell.hpp"
#include "core/range.hpp"
#include "core/vba_error.hpp"
#include "ods/error.hpp"
#include "platform/error_variant.hpp"
#include "platform/io_error.hpp"
#include "xls/error.hpp"
#include "xlsb/error.hpp"
#include "xlsx/error.hpp"

namespace lorvane {

// The error of a row-to-record deserializer.  Nothing in the library
// deserializes rows, so it is never produced; it completes the vocabulary of
// WorkbookError.  Positions are shown as "(row, column)".
struct SheetDeserializeErrorVariants {
    struct CellOutOfRange {
        CellPosition tried;
        CellPosition min;
        bool operator==(const CellOutOfRange&) const = default;
    };
    struct CellErrorAt {
        CellPosition position;
        CellErrorValue value = CellErrorValue::NotAvailable;
        bool operator==(const CellErrorAt&) const = default;
    };
    struct UnexpectedEndOfRow { CellPosition position; bool operator==(const UnexpectedEndOfRow&) const = default; };
    struct HeaderNotFound { std::string name; bool operator==(const HeaderNotFound&) const = default; };
    struct Message { std::string text; bool operator==(const Message&) const = default; };

    using Payload = std::variant<CellOutOfRange, CellErrorAt, UnexpectedEndOfRow, HeaderNotFound, Message>;
    static void write_message(std::string& out, const Payload& payload);
};

using SheetDeserializeError = platform::ErrorVariant<SheetDeserializeErrorVariants>;

// Each component error converts into its format's variant, so a failure
// passes up from a reader with LV_TRY.
struct WorkbookErrorVariants {
    struct Io { platform::IoError error; bool operator==(const Io&) const = default; };
    struct Ods { ods::OdsReadError error; bool operator==(const Ods&) const = default; };
    struct Xls { xls::XlsReadError error; bool operator==(const Xls&) const = default; };
    struct Xlsb { xlsb::XlsbReadError error; bool operator==(const Xlsb&) const = default; };
    struct Xlsx { xlsx::XlsxReadError error; bool operator==(const Xlsx&) const = default; };
    struct Vba { VbaReadError error; bool operator==(const Vba&) const = default; };
    struct Deserialize { SheetDeserializeError error; bool operator==(const Deserialize&) const = default; };
    // A text of the library itself, shown without a prefix.
    struct Message { std::string text; bool operator==(const Message&) const = default; };

    using Payload = std::variant<Io, Ods, Xls, Xlsb, Xlsx, Vba, Deserialize, Message>;
    // "Xlsx error: {}" and the like with the wrapped error's own message;
    // a Message's text as it is.
    static void write_message(std::string& out, const Payload& payload);

    // The one Message the dispatch produces: no format could open the input.
    static constexpr std::string_view cannot_detect_format_text = "Cannot detect file format";
    static platform::ErrorVariant<WorkbookErrorVariants> cannot_detect_format();
};

using WorkbookError = platform::ErrorVariant<WorkbookErrorVariants>;

inline WorkbookError WorkbookErrorVariants::cannot_detect_format() {
    return Message{std::string(cannot_detect_format_text)};
}

inline std::string workbook_error_message(const WorkbookError& error) { return error.message(); }
inline std::string deserialize_error_message(const SheetDeserializeError& error) { return error.message(); }

}  // namespace lorvane
