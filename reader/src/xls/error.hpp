#pragma once
// The error of the whole XLS reader.  The top-level workbook error wraps it,
// and the Python module maps its variants to exception classes with
// message() as the argument.  Its debug form (debug_string()) goes into the
// text of a cell formula that cannot be decoded.
//
// Payloads that the reader fixes (record and field names, what was being
// read) are static texts held as views; callers pass string literals only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "core/cfb_error.hpp"
#include "core/vba_error.hpp"
#include "platform/error_variant.hpp"
#include "platform/io_error.hpp"

namespace lorvane::xls {

struct XlsReadErrorVariants {
    struct Io { platform::IoError error; bool operator==(const Io&) const = default; };
    struct Cfb { CfbReadError error; bool operator==(const Cfb&) const = default; };
    struct Vba { VbaReadError error; bool operator==(const Vba&) const = default; };
    struct StackLen { bool operator==(const StackLen&) const = default; };
    struct Unrecognized {
        std::string_view typ;  // static text
        std::uint8_t val = 0;
        bool operator==(const Unrecognized&) const = default;
    };
    struct Password { bool operator==(const Password&) const = default; };
    struct Len {
        std::size_t expected = 0;
        std::size_t found = 0;
        std::string_view typ;  // static text
        bool operator==(const Len&) const = default;
    };
    struct ContinueRecordTooShort { bool operator==(const ContinueRecordTooShort&) const = default; };
    // The stream ended while this was being read (static text).
    struct EoStream { std::string_view what; bool operator==(const EoStream&) const = default; };
    struct InvalidFormula { std::size_t stack_size = 0; bool operator==(const InvalidFormula&) const = default; };
    // A function index outside the function table.
    struct IfTab { std::size_t index = 0; bool operator==(const IfTab&) const = default; };
    // An attribute token of an unknown type.
    struct Etpg { std::uint8_t typ = 0; bool operator==(const Etpg&) const = default; };
    struct NoVba { bool operator==(const NoVba&) const = default; };
    struct WorksheetNotFound { std::string name; bool operator==(const WorksheetNotFound&) const = default; };
    struct InvalidFormat { std::uint16_t ifmt = 0; bool operator==(const InvalidFormat&) const = default; };

    using Payload = std::variant<Io, Cfb, Vba, StackLen, Unrecognized, Password, Len, ContinueRecordTooShort,
                                 EoStream, InvalidFormula, IfTab, Etpg, NoVba, WorksheetNotFound, InvalidFormat>;
    static void write_message(std::string& out, const Payload& payload);
    // The variant's name and its fields in declaration order, numbers in
    // decimal: `Unrecognized { typ: "ptg", val: 38 }`, `IfTab(485)`,
    // `StackLen`.  A wrapped error is shown by its message.
    static void write_debug(std::string& out, const Payload& payload);
};

using XlsReadError = platform::ErrorVariant<XlsReadErrorVariants>;

// The error's message; a wrapped error is shown by its own message.
inline std::string xls_error_message(const XlsReadError& error) { return error.message(); }

}  // namespace lorvane::xls
