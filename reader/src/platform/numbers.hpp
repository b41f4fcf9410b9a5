#pragma once
// Number parsing and formatting shared by every reader: decimal floats with
// correct rounding, decimal integers of the widths the formats use, the
// boolean words, rounding half away from zero, saturating double-to-integer
// conversions, and the shortest decimal text of a double.
//
// Every parser takes the whole text: no white space is skipped and nothing
// may follow the number.

#include <cstdint>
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

}  // namespace lorvane::platform
