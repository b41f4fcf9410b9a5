/*
 * Sorts number formats into dates, durations and the rest, from either a built-in identifier or a
 * format code. An identifier is matched against fixed ranges; a code is scanned once from the
 * left, character by character, and the first one that settles the matter ends the scan. The scan
 * keeps its state in locals, so calls are independent of each other.
 */
#include "core/number_format.hpp"

namespace lorvane {

// Exactly two digits are accepted, so "9" and "014" are both Other; "46" gives n = 46, the one
// duration.
NumberFormatKind is_builtin_date_format_id(std::string_view id) noexcept {
    if (id.size() != 2 || id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9')
        return NumberFormatKind::Other;
    const int n = (id[0] - '0') * 10 + (id[1] - '0');
    if ((n >= 14 && n <= 22) || (n >= 27 && n <= 36) || n == 45 || n == 47 ||
        (n >= 50 && n <= 58))
        return NumberFormatKind::DateTime;
    if (n == 46) return NumberFormatKind::TimeDelta;
    return NumberFormatKind::Other;
}

namespace {

// The next character of UTF-8 text as a scalar value, advancing i.  A byte
// that does not start a well-formed sequence is one character on its own;
// only ASCII characters decide anything here, so its value is U+FFFD.
char32_t next_char(std::string_view s, std::size_t& i) noexcept {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    // Bounds for the second byte only: the narrowed values refuse overlong forms, surrogates and
    // anything above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    }
    if (len == 0 || s.size() - i < len) {
        ++i;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) {
            // Only the lead byte is consumed, so the bytes after it are read afresh: in E2 22 the
            // quote still toggles in_quotes.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += len;
    return cp;
}

constexpr char32_t ascii_lower(char32_t c) noexcept {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

constexpr bool is_elapsed_letter(char32_t c) noexcept {
    c = ascii_lower(c);
    return c == 'h' || c == 'm' || c == 's';
}

constexpr bool is_date_letter(char32_t c) noexcept {
    c = ascii_lower(c);
    return c == 'd' || c == 'h' || c == 'm' || c == 's' || c == 'y';
}

}  // namespace

NumberFormatKind classify_number_format(std::string_view code) noexcept {
    bool skip_next = false;
    bool in_quotes = false;
    std::uint64_t depth = 0;
    bool am_pm = false;
    bool elapsed = false;
    char32_t prev = ' ';
    for (std::size_t i = 0; i < code.size();) {
        const char32_t c = next_char(code, i);
        const char32_t before = prev;
        prev = c;
        if (skip_next) {
            skip_next = false;
            continue;
        }
        if (c == '"') {
            in_quotes = !in_quotes;
            continue;
        }
        // Fill, escape and spacing characters hide the character after them,
        // inside quotes too.
        if (c == '*' || c == '\\' || c == '_') {
            skip_next = true;
            continue;
        }
        if (in_quotes) continue;
        if (c == '[') {
            ++depth;
            continue;
        }
        if (c == ']') {
            // For "[h]" the bracket makes depth 1, the h after it sets elapsed, and this returns;
            // "[Red]" never sets elapsed and merely closes.
            if (depth == 1 && elapsed) return NumberFormatKind::TimeDelta;
            if (depth > 0) --depth;
            continue;
        }
        if (c == ';') return NumberFormatKind::Other;
        if (depth == 0) {
            // Once an A is seen, only the characters tested here can give DateTime: "General" sets
            // am_pm at its a, and the l after it changes nothing.
            if (am_pm) {
                // The rest of "AM/PM" or of its one-letter form "A/P".
                if (c == 'M' || c == 'P' || c == 'm' || c == 'p' || c == '/')
                    return NumberFormatKind::DateTime;
            } else if (c == 'A' || c == 'a') {
                am_pm = true;
                continue;
            } else if (is_date_letter(c)) {
                return NumberFormatKind::DateTime;
            }
        }
        // A repeat of the letter keeps elapsed, so "[hh]" counts like "[h]"; a different character
        // clears it, as in "[hm]".
        if (elapsed && ascii_lower(c) == ascii_lower(before)) continue;
        elapsed = before == '[' && is_elapsed_letter(c);
    }
    return NumberFormatKind::Other;
}

}  // namespace lorvane
