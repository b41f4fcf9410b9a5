#pragma once
// Number parsing and formatting shared by every reader: decimal floats with
// correct rounding, decimal integers of the widths the formats use, the
// boolean words, rounding half away from zero, saturating double-to-integer
// conversions, and the shortest decimal text of a double.
//
// Every parser takes the whole text: no white space is skipped and nothing
// may follow the number.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace lorvane::platform {

enum class FloatErrorKind : unsigned char {
    Empty,    // "cannot parse float from empty string"
    Invalid,  // "invalid float literal"
};

struct ParseFloatError {
    FloatErrorKind kind;

    std::string message() const;
    friend bool operator==(const ParseFloatError&, const ParseFloatError&) = default;
};

enum class IntErrorKind : unsigned char {
    Empty,         // "cannot parse integer from empty string"
    InvalidDigit,  // "invalid digit found in string" (a lone sign too)
    PosOverflow,   // "number too large to fit in target type"
    NegOverflow,   // "number too small to fit in target type"
};

struct ParseIntError {
    IntErrorKind kind;

    std::string message() const;
    friend bool operator==(const ParseIntError&, const ParseIntError&) = default;
};

struct ParseBoolError {
    std::string message() const;  // "provided string was not `true` or `false`"
    friend bool operator==(const ParseBoolError&, const ParseBoolError&) = default;
};

// Decimal floating-point text, correctly rounded: an optional "+" or "-",
// then digits with an optional "." (at least one digit before or after it)
// and an optional exponent ("e" or "E", an optional sign, digits); or the
// words inf, infinity and nan in any letter case, with an optional sign.
// A value too large for a double is an infinity of its sign, one too small
// is a zero of its sign (never an error).  Hexadecimal forms and "nan(...)"
// are refused.
Result<double, ParseFloatError> parse_float(std::string_view text) noexcept;

// parse_float by its general road alone: what parse_float gives on every
// text, for the tests and fuzz targets that check the quick road below
// against it, and for a caller that has tried that road already.
Result<double, ParseFloatError> parse_float_general(std::string_view text) noexcept;

// The quick road of parse_float, inline for the cell readers: true with the
// value for a plain decimal (an optional "-", digits, optionally "." and
// more digits) whose digits, point aside, make an integer of at most 2^53
// with at most 22 after the point; false, for the general road, otherwise.
inline bool parse_plain_decimal(std::string_view text, double& out) noexcept;

// Unsigned 64-bit decimal: ASCII digits only (no sign).
Result<std::uint64_t, ParseIntError> parse_u64_digits(std::string_view text) noexcept;
// Unsigned 64-bit decimal with an optional leading "+".
Result<std::uint64_t, ParseIntError> parse_u64(std::string_view text) noexcept;
// Unsigned 32-bit decimal: ASCII digits only (no sign).
Result<std::uint32_t, ParseIntError> parse_u32_digits(std::string_view text) noexcept;
// Unsigned 32-bit decimal with an optional leading "+".
Result<std::uint32_t, ParseIntError> parse_u32(std::string_view text) noexcept;
// Signed 32-bit decimal with an optional leading "+" or "-".
Result<std::int32_t, ParseIntError> parse_i32(std::string_view text) noexcept;

// The integer parsers read the digits from left to right and report the
// first fault met: "9999999999x" as a u32 is too large, "1x99999999999" has
// an invalid digit.  A "-" before an unsigned number is an invalid digit,
// so "-0" fails there.

// Exactly "true" or "false".
Result<bool, ParseBoolError> parse_bool(std::string_view text) noexcept;

// The nearest integer, halves rounded away from zero (2.5 -> 3, -2.5 -> -3).
// NaN and infinities come back unchanged.
double round_half_away_from_zero(double v) noexcept;

// Converts toward zero, saturating instead of overflowing: NaN gives 0,
// values beyond the type's range give its smallest or largest value.
std::int64_t saturating_to_i64(double v) noexcept;
std::uint64_t saturating_to_u64(double v) noexcept;

// The shortest decimal text that reads back as the same double, never in
// exponent form and without a trailing ".0": 2.0 -> "2", 0.1 -> "0.1",
// 1e21 -> "1000000000000000000000", -0.0 -> "-0".  NaN is "NaN" and the
// infinities are "inf" and "-inf".
void append_shortest_decimal(std::string& out, double v);
std::string shortest_decimal(double v);

// --- the quick road of parse_float ----------------------------------------------

namespace numbers_detail {

// The value of eight ASCII digits at p, or false when they are not all
// digits (the eight bytes must be readable).
inline bool eight_digits(const char* p, std::uint64_t& value) noexcept {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if (((v & 0xF0F0F0F0F0F0F0F0ull) | (((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) !=
        0x3333333333333333ull)
        return false;
    v -= 0x3030303030303030ull;
    v = (v * 10) + (v >> 8);
    value = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
             (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
            32;
    return true;
}

// Digits from p on, added to m: eight at a time while they last, and no
// more than 20 in all (so m cannot wrap before the caller refuses it).
inline const char* take_digits(const char* p, const char* end, std::uint64_t& m, int& digits) noexcept {
    std::uint64_t eight = 0;
    while (end - p >= 8 && digits <= 11 && eight_digits(p, eight)) {
        m = m * 100000000ull + eight;
        digits += 8;
        p += 8;
    }
    for (; p != end && static_cast<unsigned>(*p - '0') <= 9u && digits < 20; ++p, ++digits)
        m = m * 10 + static_cast<unsigned>(*p - '0');
    return p;
}

}  // namespace numbers_detail

// PERF: the digits, point aside, and the power of ten of the point are both
// exact doubles, and one IEEE division rounds correctly, so this is the value
// the general road gives, for a tenth of its work; a whole number (most
// cells) needs no division at all.
inline bool parse_plain_decimal(std::string_view text, double& out) noexcept {
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    std::uint64_t m = 0;
    int digits = 0;
    const char* const int_start = p;
    p = numbers_detail::take_digits(p, end, m, digits);
    if (p == int_start || digits > 19) return false;
    double v;
    if (p == end) {
        if (m > (std::uint64_t{1} << 53)) return false;
        v = static_cast<double>(m);
    } else {
        if (*p != '.') return false;
        const char* const frac_start = ++p;
        p = numbers_detail::take_digits(p, end, m, digits);
        const auto fraction = p - frac_start;
        if (p != end || fraction == 0 || digits > 19 || fraction > 22 || m > (std::uint64_t{1} << 53))
            return false;
        v = static_cast<double>(m) / powers[fraction];
    }
    out = negative ? -v : v;
    return true;
}

}  // namespace lorvane::platform
