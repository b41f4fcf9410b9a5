#pragma once
// The error of a VBA project reader.  Nothing in the library reads VBA
// projects, so it is never produced; it completes the vocabulary of the
// errors that wrap it.

#include <cstdint>
#include <string>
#include <variant>

#include "core/cfb_error.hpp"
#include "platform/io_error.hpp"

namespace lorvane {

enum class VbaReadErrorKind : std::uint8_t { Cfb, Io, ModuleNotFound, Unknown, LibId, InvalidRecordId };

class VbaReadError {
public:
    struct Cfb {
        CfbReadError error;
        friend bool operator==(const Cfb&, const Cfb&) = default;
    };
    struct Io {
        platform::IoError error;
        friend bool operator==(const Io&, const Io&) = default;
    };
    struct ModuleNotFound {
        std::string name;
        friend bool operator==(const ModuleNotFound&, const ModuleNotFound&) = default;
    };
    struct Unknown {
        std::string typ;
        std::uint16_t val = 0;
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };
    struct LibId {
        friend bool operator==(const LibId&, const LibId&) = default;
    };
    struct InvalidRecordId {
        std::uint16_t expected = 0;
        std::uint16_t found = 0;
        friend bool operator==(const InvalidRecordId&, const InvalidRecordId&) = default;
    };

    // Alternatives in the order of VbaReadErrorKind.
    using Payload = std::variant<Cfb, Io, ModuleNotFound, Unknown, LibId, InvalidRecordId>;

    VbaReadError() = default;
    VbaReadError(CfbReadError e) : payload_(Cfb{std::move(e)}) {}
    VbaReadError(platform::IoError e) : payload_(Io{std::move(e)}) {}
    VbaReadError(Cfb v) : payload_(std::move(v)) {}
    VbaReadError(Io v) : payload_(std::move(v)) {}
    VbaReadError(ModuleNotFound v) : payload_(std::move(v)) {}
    VbaReadError(Unknown v) : payload_(std::move(v)) {}
    VbaReadError(LibId v) : payload_(v) {}
    VbaReadError(InvalidRecordId v) : payload_(v) {}

    VbaReadErrorKind kind() const noexcept { return static_cast<VbaReadErrorKind>(payload_.index()); }
    const Payload& payload() const noexcept { return payload_; }
    template <class V>
    const V* get() const noexcept {
        return std::get_if<V>(&payload_);
    }

    std::string message() const;

    friend bool operator==(const VbaReadError&, const VbaReadError&) = default;

private:
    Payload payload_;
};

// The error's message; a wrapped compound-file or I/O error is shown by its
// own message.
std::string vba_error_message(const VbaReadError& error);

}  // namespace lorvane
