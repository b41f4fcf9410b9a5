#pragma once
// The top-level error of the library: a format reader's own error wrapped
// with the format's name, or a text of the dispatch itself.  The Python
// module tells the variants apart by kind() and get<V>() and maps them to
// its exceptions; message() is the whole text with the format's prefix.

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/cell.hpp"
#include "core/range.hpp"
#include "core/vba_error.hpp"
#include "ods/error.hpp"
#include "platform/io_error.hpp"
#include "xls/error.hpp"
#include "xlsb/error.hpp"
#include "xlsx/error.hpp"

namespace lorvane {

enum class SheetDeserializeErrorKind : std::uint8_t {
    CellOutOfRange,
    CellErrorAt,
    UnexpectedEndOfRow,
    HeaderNotFound,
    Message,
};

// The error of a row-to-record deserializer.  Nothing in the library
// deserializes rows, so it is never produced; it completes the vocabulary of
// WorkbookError.  Positions are shown as "(row, column)".
class SheetDeserializeError {
public:
    struct CellOutOfRange {
        CellPosition tried;
        CellPosition min;
        friend bool operator==(const CellOutOfRange&, const CellOutOfRange&) = default;
    };
    struct CellErrorAt {
        CellPosition position;
        CellErrorValue value = CellErrorValue::NotAvailable;
        friend bool operator==(const CellErrorAt&, const CellErrorAt&) = default;
    };
    struct UnexpectedEndOfRow {
        CellPosition position;
        friend bool operator==(const UnexpectedEndOfRow&, const UnexpectedEndOfRow&) = default;
    };
    struct HeaderNotFound {
        std::string name;
        friend bool operator==(const HeaderNotFound&, const HeaderNotFound&) = default;
    };
    struct Message {
        std::string text;
        friend bool operator==(const Message&, const Message&) = default;
    };

    // Alternatives in the order of SheetDeserializeErrorKind.
    using Payload = std::variant<CellOutOfRange, CellErrorAt, UnexpectedEndOfRow, HeaderNotFound, Message>;
    template <class V>
    static constexpr bool is_payload = []<class... Ts>(std::variant<Ts...>*) {
        return (std::is_same_v<V, Ts> || ...);
    }(static_cast<Payload*>(nullptr));

    SheetDeserializeError() = default;

    template <class V, std::enable_if_t<is_payload<std::decay_t<V>>, int> = 0>
    SheetDeserializeError(V&& v) : payload_(std::in_place_type<std::decay_t<V>>, std::forward<V>(v)) {}

    SheetDeserializeErrorKind kind() const noexcept {
        return static_cast<SheetDeserializeErrorKind>(payload_.index());
    }
    const Payload& payload() const noexcept { return payload_; }
    template <class V>
    const V* get() const noexcept {
        return std::get_if<V>(&payload_);
    }

    std::string message() const;

    friend bool operator==(const SheetDeserializeError&, const SheetDeserializeError&) = default;

private:
    Payload payload_{Message{}};
};

enum class WorkbookErrorKind : std::uint8_t {
    Io,
    Ods,
    Xls,
    Xlsb,
    Xlsx,
    Vba,
    Deserialize,
    Message,
};

class WorkbookError {
public:
    struct Io {
        platform::IoError error;
        friend bool operator==(const Io&, const Io&) = default;
    };
    struct Ods {
        ods::OdsReadError error;
        friend bool operator==(const Ods&, const Ods&) = default;
    };
    struct Xls {
        xls::XlsReadError error;
        friend bool operator==(const Xls&, const Xls&) = default;
    };
    struct Xlsb {
        xlsb::XlsbReadError error;
        friend bool operator==(const Xlsb&, const Xlsb&) = default;
    };
    struct Xlsx {
        xlsx::XlsxReadError error;
        friend bool operator==(const Xlsx&, const Xlsx&) = default;
    };
    struct Vba {
        VbaReadError error;
        friend bool operator==(const Vba&, const Vba&) = default;
    };
    struct Deserialize {
        SheetDeserializeError error;
        friend bool operator==(const Deserialize&, const Deserialize&) = default;
    };
    // A text of the library itself, shown without a prefix.
    struct Message {
        std::string text;
        friend bool operator==(const Message&, const Message&) = default;
    };

    // Alternatives in the order of WorkbookErrorKind.
    using Payload = std::variant<Io, Ods, Xls, Xlsb, Xlsx, Vba, Deserialize, Message>;
    template <class V>
    static constexpr bool is_payload = []<class... Ts>(std::variant<Ts...>*) {
        return (std::is_same_v<V, Ts> || ...);
    }(static_cast<Payload*>(nullptr));

    // The one Message the dispatch produces: no format could open the input.
    static constexpr std::string_view cannot_detect_format_text = "Cannot detect file format";
    static WorkbookError cannot_detect_format() { return Message{std::string(cannot_detect_format_text)}; }

    WorkbookError() = default;

    // Each component error becomes its format's variant, so a failure passes
    // up from a reader with LV_TRY.
    WorkbookError(platform::IoError e) : payload_(Io{std::move(e)}) {}
    WorkbookError(ods::OdsReadError e) : payload_(Ods{std::move(e)}) {}
    WorkbookError(xls::XlsReadError e) : payload_(Xls{std::move(e)}) {}
    WorkbookError(xlsb::XlsbReadError e) : payload_(Xlsb{std::move(e)}) {}
    WorkbookError(xlsx::XlsxReadError e) : payload_(Xlsx{std::move(e)}) {}
    WorkbookError(VbaReadError e) : payload_(Vba{std::move(e)}) {}
    WorkbookError(SheetDeserializeError e) : payload_(Deserialize{std::move(e)}) {}

    template <class V, std::enable_if_t<is_payload<std::decay_t<V>>, int> = 0>
    WorkbookError(V&& v) : payload_(std::in_place_type<std::decay_t<V>>, std::forward<V>(v)) {}

    WorkbookErrorKind kind() const noexcept { return static_cast<WorkbookErrorKind>(payload_.index()); }
    const Payload& payload() const noexcept { return payload_; }
    // The payload when the error is of that variant, else null.
    template <class V>
    const V* get() const noexcept {
        return std::get_if<V>(&payload_);
    }

    // "Xlsx error: {}" and the like with the wrapped error's own message;
    // a Message's text as it is.
    std::string message() const;

    friend bool operator==(const WorkbookError&, const WorkbookError&) = default;

private:
    Payload payload_{Message{}};
};

std::string workbook_error_message(const WorkbookError& error);
std::string deserialize_error_message(const SheetDeserializeError& error);

}  // namespace lorvane
