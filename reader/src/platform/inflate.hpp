#pragma once
// Raw deflate decoding (RFC 1951, no zlib or gzip wrapper) and CRC-32, behind
// one streaming interface.  Two backends: Intel's ISA-L (igzip), several
// times faster, and zlib.  The build chooses the default (meson option
// `inflate`); a build with ISA-L also carries zlib when it is installed, so
// tests and benchmarks can run both in one process.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace lorvane::platform {

enum class InflateBackend : unsigned char { Isal, Zlib };

// The backend the build chose; what every Inflater uses unless told otherwise.
InflateBackend default_inflate_backend() noexcept;
bool inflate_backend_available(InflateBackend backend) noexcept;
std::string_view inflate_backend_name(InflateBackend backend) noexcept;

// Corrupt deflate data; the text says what the decoder met.
struct InflateError {
    std::string message;
};

struct InflateStep {
    std::size_t consumed = 0;  // input bytes taken
    std::size_t produced = 0;  // output bytes written
    bool finished = false;     // the final block has ended; nothing more will come
};

class Inflater {
public:
    // Throws InternalFault for a backend the build does not carry (ask
    // inflate_backend_available first).
    explicit Inflater(InflateBackend backend = default_inflate_backend());
    ~Inflater();
    Inflater(Inflater&&) noexcept;
    Inflater& operator=(Inflater&&) noexcept;

    // Starts a new stream (keeps the allocated state).
    void reset();

    // Decodes from in into out.  Stops when out is full, in is used up or the
    // stream ends.  A step with nothing consumed and nothing produced means
    // the decoder needs more input (or more room) than it was given.
    Result<InflateStep, InflateError> inflate(std::span<const std::uint8_t> in,
                                              std::span<std::uint8_t> out);

    // CRC-32 (ISO 3309, as ZIP uses it) of everything produced since reset().
    std::uint32_t crc32() const noexcept;
    // Total bytes produced since reset().
    std::uint64_t total_out() const noexcept;

    InflateBackend backend() const noexcept { return backend_; }

    struct Impl;

private:
    InflateBackend backend_;
    std::unique_ptr<Impl> impl_;
};

// CRC-32 of bytes, continuing from crc (0 for a fresh checksum).
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) noexcept;

}  // namespace lorvane::platform
