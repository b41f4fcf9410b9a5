#pragma once
// The error of the compound-file reader (and of the code-page lookup that
// the XLS reader reports through it).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/error_variant.hpp"
#include "platform/io_error.hpp"

namespace lorvane {

struct CfbReadErrorVariants {
    struct Io { platform::IoError error; bool operator==(const Io&) const = default; };
    // Not a compound file: `len` header bytes were read (0 to 512);
    // `signature` holds the first eight bytes (zero where not read) when
    // they are not the compound-file signature.
    struct Ole {
        std::size_t len = 0;
        std::optional<std::array<std::uint8_t, 8>> signature;
        bool operator==(const Ole&) const = default;
    };
    struct EmptyRootDir { bool operator==(const EmptyRootDir&) const = default; };
    struct StreamNotFound { std::string name; bool operator==(const StreamNotFound&) const = default; };
    struct Invalid {
        std::string name;
        std::string expected;
        std::uint16_t found = 0;
        bool operator==(const Invalid&) const = default;
    };
    struct CodePageNotFound { std::uint16_t codepage = 0; bool operator==(const CodePageNotFound&) const = default; };
    struct SectorBeyondEof { std::uint32_t id = 0; bool operator==(const SectorBeyondEof&) const = default; };

    using Payload = std::variant<Io, Ole, EmptyRootDir, StreamNotFound, Invalid, CodePageNotFound, SectorBeyondEof>;
    static void write_message(std::string& out, const Payload& payload);
};

using CfbReadError = platform::ErrorVariant<CfbReadErrorVariants>;

}  // namespace lorvane
