#pragma once
// The error of the whole XLS reader.  The top-level workbook error wraps it,
// and the Python module maps its variants to exception classes with
// message() as the argument.  Its debug form goes into the text of a cell
// formula that cannot be decoded.
//
// Payloads that the reader fixes (record and field names, what was being
// read) are static texts held as views; callers pass string literals only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/cfb_error.hpp"
#include "core/vba_error.hpp"
#include "platform/io_error.hpp"

namespace lorvane::xls {

enum class XlsReadErrorKind : std::uint8_t {
    Io,
    Cfb,
    Vba,
    StackLen,
    Unrecognized,
    Password,
    Len,
    ContinueRecordTooShort,
    EoStream,
    InvalidFormula,
    IfTab,
    Etpg,
    NoVba,
    WorksheetNotFound,
    InvalidFormat,
};

class XlsReadError {
public:
    struct Io {
        platform::IoError error;
        friend bool operator==(const Io&, const Io&) = default;
    };
    struct Cfb {
        CfbReadError error;
        friend bool operator==(const Cfb&, const Cfb&) = default;
    };
    struct Vba {
        VbaReadError error;
        friend bool operator==(const Vba&, const Vba&) = default;
    };
    struct StackLen {
        friend bool operator==(const StackLen&, const StackLen&) = default;
    };
    struct Unrecognized {
        std::string_view typ;  // static text
        std::uint8_t val = 0;
        friend bool operator==(const Unrecognized&, const Unrecognized&) = default;
    };
    struct Password {
        friend bool operator==(const Password&, const Password&) = default;
    };
    struct Len {
        std::size_t expected = 0;
        std::size_t found = 0;
        std::string_view typ;  // static text
        friend bool operator==(const Len&, const Len&) = default;
    };
    struct ContinueRecordTooShort {
        friend bool operator==(const ContinueRecordTooShort&, const ContinueRecordTooShort&) = default;
    };
    // The stream ended while this was being read (static text).
    struct EoStream {
        std::string_view what;
        friend bool operator==(const EoStream&, const EoStream&) = default;
    };
    struct InvalidFormula {
        std::size_t stack_size = 0;
        friend bool operator==(const InvalidFormula&, const InvalidFormula&) = default;
    };
    // A function index outside the function table.
    struct IfTab {
        std::size_t index = 0;
        friend bool operator==(const IfTab&, const IfTab&) = default;
    };
    // An attribute token of an unknown type.
    struct Etpg {
        std::uint8_t typ = 0;
        friend bool operator==(const Etpg&, const Etpg&) = default;
    };
    struct NoVba {
        friend bool operator==(const NoVba&, const NoVba&) = default;
    };
    struct WorksheetNotFound {
        std::string name;
        friend bool operator==(const WorksheetNotFound&, const WorksheetNotFound&) = default;
    };
    struct InvalidFormat {
        std::uint16_t ifmt = 0;
        friend bool operator==(const InvalidFormat&, const InvalidFormat&) = default;
    };

    // Alternatives in the order of XlsReadErrorKind.
    using Payload = std::variant<Io, Cfb, Vba, StackLen, Unrecognized, Password, Len, ContinueRecordTooShort,
                                 EoStream, InvalidFormula, IfTab, Etpg, NoVba, WorksheetNotFound, InvalidFormat>;
    template <class V>
    static constexpr bool is_payload = []<class... Ts>(std::variant<Ts...>*) {
        return (std::is_same_v<V, Ts> || ...);
    }(static_cast<Payload*>(nullptr));

    XlsReadError() = default;

    // Conversions from the errors of the layers below.
    XlsReadError(platform::IoError e) : payload_(Io{std::move(e)}) {}
    XlsReadError(CfbReadError e) : payload_(Cfb{std::move(e)}) {}
    XlsReadError(VbaReadError e) : payload_(Vba{std::move(e)}) {}

    // Any payload: XlsReadError(XlsReadError::IfTab{485}).
    template <class V, std::enable_if_t<is_payload<std::decay_t<V>>, int> = 0>
    XlsReadError(V&& v) : payload_(std::in_place_type<std::decay_t<V>>, std::forward<V>(v)) {}

    XlsReadErrorKind kind() const noexcept { return static_cast<XlsReadErrorKind>(payload_.index()); }
    const Payload& payload() const noexcept { return payload_; }
    // The payload when the error is of that variant, else null.
    template <class V>
    const V* get() const noexcept {
        return std::get_if<V>(&payload_);
    }

    std::string message() const;
    // The variant's name and its fields in declaration order, numbers in
    // decimal: `Unrecognized { typ: "ptg", val: 38 }`, `IfTab(485)`,
    // `StackLen`.  A wrapped error is shown by its message.
    std::string debug_string() const;

    friend bool operator==(const XlsReadError&, const XlsReadError&) = default;

private:
    Payload payload_{Password{}};
};

// The error's message; a wrapped error is shown by its own message.
std::string xls_error_message(const XlsReadError& error);

}  // namespace lorvane::xls
