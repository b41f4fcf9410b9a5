#pragma once
// Helpers of the formula decoder tests: token bytes written field by field,
// and a recorder of the debug records the decoders send.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/log.hpp"

namespace lorvane::testing {

using Bytes = std::vector<std::uint8_t>;

// A run of token bytes built with <<: bytes as they are, and the wider
// fields little-endian through u16(), u32() and f64().
struct Tokens {
    Bytes bytes;

    Tokens() = default;
    Tokens(std::initializer_list<std::uint8_t> b) : bytes(b) {}

    Tokens& operator<<(std::uint8_t b) {
        bytes.push_back(b);
        return *this;
    }
    Tokens& operator<<(const Tokens& more) {
        bytes.insert(bytes.end(), more.bytes.begin(), more.bytes.end());
        return *this;
    }
    std::size_t size() const { return bytes.size(); }
};

inline Tokens le(std::uint64_t v, int width) {
    Tokens t;
    for (int i = 0; i < width; ++i) t << static_cast<std::uint8_t>(v >> (8 * i));
    return t;
}
inline Tokens u16(std::uint16_t v) { return le(v, 2); }
inline Tokens u32(std::uint32_t v) { return le(v, 4); }
inline Tokens f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return le(bits, 8);
}

// The tokens both layouts share.
constexpr std::uint16_t rel_col = 0x4000;  // column field flags of a cell reference
constexpr std::uint16_t rel_row = 0x8000;
inline Tokens Int(std::uint16_t v) { return Tokens{0x1E} << u16(v); }
inline Tokens Num(double v) { return Tokens{0x1F} << f64(v); }
inline Tokens Func(std::uint16_t iftab) { return Tokens{0x21} << u16(iftab); }
inline Tokens FuncVar(std::uint8_t argc, std::uint16_t iftab) { return Tokens{0x22, argc} << u16(iftab); }
inline Tokens Attr(std::uint8_t type, std::uint16_t data = 0) { return Tokens{0x19, type} << u16(data); }
inline Tokens Name(std::uint32_t index) { return Tokens{0x23} << u32(index); }
inline const Tokens add{0x03}, paren{0x15}, miss{0x16};

// Every debug record sent while the recorder lives, as "target: message".
class DebugLog {
public:
    DebugLog() {
        platform::set_log_sink([this](const platform::LogRecord& r) {
            if (r.level == platform::LogLevel::Debug)
                lines.push_back(std::string(r.target) + ": " + std::string(r.message));
        });
    }
    ~DebugLog() { platform::set_log_sink({}); }
    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    std::vector<std::string> lines;
};

}  // namespace lorvane::testing
