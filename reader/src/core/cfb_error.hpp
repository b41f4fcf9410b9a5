#pragma once
// The error of the compound-file reader (and of the code-page lookup that
// the XLS reader reports through it).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/io_error.hpp"

namespace lorvane {

enum class CfbReadErrorKind : std::uint8_t {
    Io,
    Ole,
    EmptyRootDir,
    StreamNotFound,
    Invalid,
    CodePageNotFound,
    SectorBeyondEof,
};

class CfbReadError {
public:
    struct Io {
        platform::IoError error;
        friend bool operator==(const Io&, const Io&) = default;
    };
    // Not a compound file: `len` header bytes were read (0 to 512);
    // `signature` holds the first eight bytes (zero where not read) when
    // they are not the compound-file signature.
    struct Ole {
        std::size_t len = 0;
        std::optional<std::array<std::uint8_t, 8>> signature;
        friend bool operator==(const Ole&, const Ole&) = default;
    };
    struct EmptyRootDir {
        friend bool operator==(const EmptyRootDir&, const EmptyRootDir&) = default;
    };
    struct StreamNotFound {
        std::string name;
        friend bool operator==(const StreamNotFound&, const StreamNotFound&) = default;
    };
    struct Invalid {
        std::string name;
        std::string expected;
        std::uint16_t found = 0;
        friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    struct CodePageNotFound {
        std::uint16_t codepage = 0;
        friend bool operator==(const CodePageNotFound&, const CodePageNotFound&) = default;
    };
    struct SectorBeyondEof {
        std::uint32_t id = 0;
        friend bool operator==(const SectorBeyondEof&, const SectorBeyondEof&) = default;
    };

    // Alternatives in the order of CfbReadErrorKind.
    using Payload =
        std::variant<Io, Ole, EmptyRootDir, StreamNotFound, Invalid, CodePageNotFound, SectorBeyondEof>;

    CfbReadError() = default;
    CfbReadError(platform::IoError e) : payload_(Io{std::move(e)}) {}
    CfbReadError(Io v) : payload_(std::move(v)) {}
    CfbReadError(Ole v) : payload_(std::move(v)) {}
    CfbReadError(EmptyRootDir v) : payload_(v) {}
    CfbReadError(StreamNotFound v) : payload_(std::move(v)) {}
    CfbReadError(Invalid v) : payload_(std::move(v)) {}
    CfbReadError(CodePageNotFound v) : payload_(v) {}
    CfbReadError(SectorBeyondEof v) : payload_(v) {}

    CfbReadErrorKind kind() const noexcept { return static_cast<CfbReadErrorKind>(payload_.index()); }
    const Payload& payload() const noexcept { return payload_; }
    // The payload when the error is of that variant, else null.
    template <class V>
    const V* get() const noexcept {
        return std::get_if<V>(&payload_);
    }

    std::string message() const;

    friend bool operator==(const CfbReadError&, const CfbReadError&) = default;

private:
    Payload payload_;
};

}  // namespace lorvane
