#include "platform/numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

namespace lorvane::platform {

std::string ParseFloatError::message() const {
    switch (kind) {
        case FloatErrorKind::Empty: return "cannot parse float from empty string";
        case FloatErrorKind::Invalid: return "invalid float literal";
    }
    return {};
}

std::string ParseIntError::message() const {
    switch (kind) {
        case IntErrorKind::Empty: return "cannot parse integer from empty string";
        case IntErrorKind::InvalidDigit: return "invalid digit found in string";
        case IntErrorKind::PosOverflow: return "number too large to fit in target type";
        case IntErrorKind::NegOverflow: return "number too small to fit in target type";
    }
    return {};
}

std::string ParseBoolError::message() const {
    return "provided string was not `true` or `false`";
}

namespace {

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// When from_chars reports a value out of range, the decimal text stood for a
// number too large or too small for a double.  The magnitude's decimal
// exponent tells which; it is far from 0 either way (above 308 or below
// -323), so a rough count that saturates is enough.
bool decimal_overflows(std::string_view digits) noexcept {
    // The scientific exponent of the digits: the count of integer digits
    // after the first significant one, or minus the position of the first
    // significant digit after the point.
    std::int64_t later_integer_digits = 0, leading_fraction_zeros = 0;
    bool seen_point = false, seen_significant = false, significant_in_fraction = false;
    std::size_t i = 0;
    for (; i < digits.size(); ++i) {
        const char c = digits[i];
        if (c == '.') { seen_point = true; continue; }
        if (!is_digit(c)) break;
        if (!seen_significant) {
            if (c != '0') {
                seen_significant = true;
                significant_in_fraction = seen_point;
            } else if (seen_point) {
                ++leading_fraction_zeros;
            }
        } else if (!seen_point) {
            ++later_integer_digits;
        }
    }
    const std::int64_t magnitude =
        significant_in_fraction ? -(leading_fraction_zeros + 1) : later_integer_digits;
    std::int64_t exponent = 0;
    if (i < digits.size()) {  // 'e' or 'E'
        ++i;
        bool negative = false;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
        for (; i < digits.size(); ++i) {
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (digits[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

template <class T>
Result<T, ParseIntError> parse_unsigned(std::string_view text, bool allow_plus) noexcept {
    if (text.empty()) return fail(ParseIntError{IntErrorKind::Empty});
    std::size_t i = 0;
    if (allow_plus && text[0] == '+') {
        if (text.size() == 1) return fail(ParseIntError{IntErrorKind::InvalidDigit});
        i = 1;
    }
    T value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (!is_digit(c)) return fail(ParseIntError{IntErrorKind::InvalidDigit});
        const T digit = static_cast<T>(c - '0');
        if (value > (std::numeric_limits<T>::max() - digit) / 10)
            return fail(ParseIntError{IntErrorKind::PosOverflow});
        value = static_cast<T>(value * 10 + digit);
    }
    return value;
}

}  // namespace

Result<double, ParseFloatError> parse_float(std::string_view text) noexcept {
    if (double v; parse_plain_decimal(text, v)) return v;
    return parse_float_general(text);
}

Result<double, ParseFloatError> parse_float_general(std::string_view text) noexcept {
    if (text.empty()) return fail(ParseFloatError{FloatErrorKind::Empty});
    // from_chars takes a "-" but no "+"; after a "+" only a digit, a point
    // or a letter may follow, never a second sign.
    std::string_view body = text;
    if (body[0] == '+') {
        body.remove_prefix(1);
        if (body.empty() || body[0] == '-' || body[0] == '+')
            return fail(ParseFloatError{FloatErrorKind::Invalid});
    }
    const char* first = body.data();
    const char* last = first + body.size();
    double value = 0;
    const auto res = std::from_chars(first, last, value, std::chars_format::general);
    if (res.ptr != last) return fail(ParseFloatError{FloatErrorKind::Invalid});
    if (res.ec == std::errc::result_out_of_range) {
        std::string_view magnitude = body;
        const bool negative = magnitude[0] == '-';
        if (negative) magnitude.remove_prefix(1);
        value = decimal_overflows(magnitude) ? std::numeric_limits<double>::infinity() : 0.0;
        if (negative) value = -value;
        return value;
    }
    if (res.ec != std::errc()) return fail(ParseFloatError{FloatErrorKind::Invalid});
    // from_chars also reads "nan(chars)", which is no float literal here.
    if (body.back() == ')') return fail(ParseFloatError{FloatErrorKind::Invalid});
    return value;
}

Result<std::uint64_t, ParseIntError> parse_u64_digits(std::string_view text) noexcept {
    return parse_unsigned<std::uint64_t>(text, false);
}

Result<std::uint64_t, ParseIntError> parse_u64(std::string_view text) noexcept {
    return parse_unsigned<std::uint64_t>(text, true);
}

Result<std::uint32_t, ParseIntError> parse_u32_digits(std::string_view text) noexcept {
    return parse_unsigned<std::uint32_t>(text, false);
}

Result<std::uint32_t, ParseIntError> parse_u32(std::string_view text) noexcept {
    return parse_unsigned<std::uint32_t>(text, true);
}

Result<std::int32_t, ParseIntError> parse_i32(std::string_view text) noexcept {
    if (text.empty()) return fail(ParseIntError{IntErrorKind::Empty});
    const bool negative = text[0] == '-';
    if (negative || text[0] == '+') {
        text.remove_prefix(1);
        if (text.empty()) return fail(ParseIntError{IntErrorKind::InvalidDigit});
    }
    // Accumulate toward the sign so that -2147483648 fits.
    constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
    std::int32_t value = 0;
    for (const char c : text) {
        if (!is_digit(c)) return fail(ParseIntError{IntErrorKind::InvalidDigit});
        const std::int32_t digit = c - '0';
        if (negative) {
            if (value < (min + digit) / 10) return fail(ParseIntError{IntErrorKind::NegOverflow});
            value = value * 10 - digit;
        } else {
            if (value > (max - digit) / 10) return fail(ParseIntError{IntErrorKind::PosOverflow});
            value = value * 10 + digit;
        }
    }
    return value;
}

Result<bool, ParseBoolError> parse_bool(std::string_view text) noexcept {
    if (text == "true") return true;
    if (text == "false") return false;
    return fail(ParseBoolError{});
}

double round_half_away_from_zero(double v) noexcept { return std::round(v); }

std::int64_t saturating_to_i64(double v) noexcept {
    if (std::isnan(v)) return 0;
    // 2^63 is exact as a double; every double below it and above -2^63
    // truncates into range.
    constexpr double limit = 9223372036854775808.0;
    if (v >= limit) return std::numeric_limits<std::int64_t>::max();
    if (v <= -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::uint64_t saturating_to_u64(double v) noexcept {
    if (std::isnan(v) || v <= 0) return 0;
    constexpr double limit = 18446744073709551616.0;  // 2^64
    if (v >= limit) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

void append_shortest_decimal(std::string& out, double v) {
    if (std::isnan(v)) { out.append("NaN"); return; }
    if (std::isinf(v)) { out.append(v < 0 ? "-inf" : "inf"); return; }
    // The shortest round-trip digits come from the scientific form; they are
    // then laid out without exponent, padded with zeros.  (The fixed form of
    // to_chars prints a large whole double exactly, 1e23 as
    // 99999999999999991611392, which is longer than needed.)
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = sci.find('e');
    std::string_view mantissa = sci.substr(0, e);
    if (!mantissa.empty() && mantissa[0] == '-') {
        out.push_back('-');
        mantissa.remove_prefix(1);
    }
    char digits[24];
    std::size_t n = 0;
    for (const char c : mantissa)
        if (c != '.') digits[n++] = c;
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    const std::string_view all(digits, n);
    if (exponent < 0) {
        out.append("0.");
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out.append(all);
    } else if (static_cast<std::size_t>(exponent) + 1 >= n) {
        out.append(all);
        out.append(static_cast<std::size_t>(exponent) + 1 - n, '0');
    } else {
        const auto point = static_cast<std::size_t>(exponent) + 1;
        out.append(all.substr(0, point));
        out.push_back('.');
        out.append(all.substr(point));
    }
}

std::string shortest_decimal(double v) {
    std::string out;
    append_shortest_decimal(out, v);
    return out;
}

}  // namespace lorvane::platform
