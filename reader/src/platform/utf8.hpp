#pragma once
// UTF-8 helpers shared by every layer that turns bytes into text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lorvane::platform {

// What a UTF-8 sequence that starts with byte `c` must look like: its length
// (0 when no sequence starts with it; 1 for ASCII) and the range of its second
// byte (the later ones are 80 to BF).
struct Utf8Lead {
    std::size_t len;
    unsigned char lo, hi;
};
constexpr Utf8Lead utf8_lead(unsigned char c) noexcept {
    using u8 = unsigned char;
    if (c < 0x80) return {1, 0, 0};
    if (c >= 0xC2 && c <= 0xDF) return {2, 0x80, 0xBF};
    if (c >= 0xE0 && c <= 0xEF) return {3, u8(c == 0xE0 ? 0xA0 : 0x80), u8(c == 0xED ? 0x9F : 0xBF)};
    if (c >= 0xF0 && c <= 0xF4) return {4, u8(c == 0xF0 ? 0x90 : 0x80), u8(c == 0xF4 ? 0x8F : 0xBF)};
    return {0, 0, 0};
}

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

// The widest character of a text, as the code unit that holds every one of
// its characters: what a consumer needs to lay the text out as fixed-width
// code units in one step.  Unknown when the bytes are not well-formed UTF-8.
enum class TextWidth : std::uint8_t {
    Unknown,
    Ascii,   // every character below U+0080 (the empty text too)
    Latin1,  // the widest from U+0080 to U+00FF
    Bmp,     // the widest from U+0100 to U+FFFF
    Astral,  // one at U+10000 or above
};
TextWidth utf8_width(std::string_view bytes) noexcept;

// Appends the UTF-8 form of a Unicode scalar value; surrogates and values
// above U+10FFFF are written as U+FFFD.
void append_utf8(std::string& out, char32_t cp);

}  // namespace lorvane::platform
