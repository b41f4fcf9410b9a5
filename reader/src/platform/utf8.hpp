#pragma once
// UTF-8 helpers shared by every layer that turns bytes into text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lorvane::platform {

// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes) noexcept;

// How far bytes are well-formed UTF-8: the length of the longest valid
// prefix, and whether what follows it is a sequence cut short by the end of
// bytes (which more bytes could complete) rather than an invalid one.
struct Utf8Prefix {
    std::size_t valid;
    bool truncated;
};
Utf8Prefix utf8_valid_prefix(std::string_view bytes) noexcept;

// Appends the UTF-8 form of a Unicode scalar value; surrogates and values
// above U+10FFFF are written as U+FFFD.
void append_utf8(std::string& out, char32_t cp);

}  // namespace lorvane::platform
