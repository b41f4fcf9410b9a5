#pragma once
// The error of a VBA project reader.  Nothing in the library reads VBA
// projects, so it is never produced; it completes the vocabulary of the
// errors that wrap it.

#include <cstdint>
#include <string>
#include <variant>

#include "core/cfb_error.hpp"
#include "platform/error_variant.hpp"
#include "platform/io_error.hpp"

namespace lorvane {

struct VbaReadErrorVariants {
    struct Cfb { CfbReadError error; bool operator==(const Cfb&) const = default; };
    struct Io { platform::IoError error; bool operator==(const Io&) const = default; };
    struct ModuleNotFound { std::string name; bool operator==(const ModuleNotFound&) const = default; };
    struct Unknown { std::string typ; std::uint16_t val = 0; bool operator==(const Unknown&) const = default; };
    struct LibId { bool operator==(const LibId&) const = default; };
    struct InvalidRecordId {
        std::uint16_t expected = 0;
        std::uint16_t found = 0;
        bool operator==(const InvalidRecordId&) const = default;
    };

    using Payload = std::variant<Cfb, Io, ModuleNotFound, Unknown, LibId, InvalidRecordId>;
    static void write_message(std::string& out, const Payload& payload);
};

using VbaReadError = platform::ErrorVariant<VbaReadErrorVariants>;

// The error's message; a wrapped compound-file or I/O error is shown by its
// own message.
inline std::string vba_error_message(const VbaReadError& error) { return error.message(); }

}  // namespace lorvane
