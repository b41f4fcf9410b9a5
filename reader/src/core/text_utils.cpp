/*
 * Writes column letters, decodes character escapes and trims white space, keeping no state between
 * calls. Decoding is layered: parse_x_escape_at judges one exact position, find_x_escape tries it
 * at successive underscores, and decode_x_escapes copies the text between hits and joins surrogate
 * pairs. Trimming also rests on one test, leading_space, which trailing_space applies to short
 * suffixes. Positions and lengths are in bytes, not characters.
 */
#include "core/text_utils.hpp"

#include <algorithm>

#include "platform/utf8.hpp"

namespace lorvane {

void write_column_letters(std::uint32_t column, std::string& out) {
    // Bijective base 26 of column + 1, computed in 64 bits so that the
    // largest column does not wrap; at most 7 letters.
    char letters[8];
    std::size_t n = 0;
    // Letters come out last first, hence the reversal below. Column 27 gives v = 28: 27 % 26 = 1
    // is 'B', then v = 27 / 26 = 1 gives 'A', so the result is "AB".
    for (std::uint64_t v = std::uint64_t{column} + 1; v > 0; v = (v - 1) / 26)
        letters[n++] = static_cast<char>('A' + (v - 1) % 26);
    std::reverse(letters, letters + n);
    out.append(letters, n);
}

namespace {

int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::size_t ESCAPE_LEN = 7;  // "_x" + four digits + "_"

}  // namespace

std::optional<std::uint16_t> parse_x_escape_at(std::string_view text, std::size_t position) noexcept {
    // The position is compared first because the unsigned subtraction would wrap for one past the
    // end.
    if (position > text.size() || text.size() - position < ESCAPE_LEN) return std::nullopt;
    const char* p = text.data() + position;
    if (p[0] != '_' || p[1] != 'x' || p[6] != '_') return std::nullopt;
    unsigned value = 0;
    for (int k = 2; k < 6; ++k) {
        const int d = hex_digit(p[k]);
        if (d < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return static_cast<std::uint16_t>(value);
}

std::optional<XEscape> find_x_escape(std::string_view text, std::size_t from) noexcept {
    // A failed underscore moves the search on by one byte only, so "__x0041_" still matches at
    // position 1.
    for (std::size_t p = text.find('_', from); p != std::string_view::npos; p = text.find('_', p + 1))
        if (auto v = parse_x_escape_at(text, p)) return XEscape{p, *v};
    return std::nullopt;
}

MaybeOwnedText decode_x_escapes(std::string_view text) {
    auto next = find_x_escape(text, 0);
    if (!next) return MaybeOwnedText(text);
    std::string out;
    // An escape of 7 bytes becomes at most 3 bytes of UTF-8, and a pair of 14 becomes 4, so the
    // output never outgrows the input's size.
    out.reserve(text.size());
    std::size_t copied = 0;
    while (next) {
        out.append(text, copied, next->position - copied);
        const std::uint16_t v = next->value;
        std::size_t consumed = ESCAPE_LEN;
        char32_t ch = v;
        if (v >= 0xD800 && v <= 0xDBFF) {
            const auto w = parse_x_escape_at(text, next->position + ESCAPE_LEN);
            if (w && *w >= 0xDC00 && *w <= 0xDFFF) {
                // For D83D then DE00: 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
                ch = 0x10000 + (char32_t{v} - 0xD800) * 0x400 + (char32_t{*w} - 0xDC00);
                consumed = 2 * ESCAPE_LEN;
            } else {
                // Only the high half is consumed; an escape right after it is decoded on its own
                // in the next round.
                ch = 0xFFFD;
            }
        } else if (v >= 0xDC00 && v <= 0xDFFF) {
            ch = 0xFFFD;
        }
        platform::append_utf8(out, ch);
        // Decoded characters are not scanned again: "_x005F_x0041_" yields the literal text
        // "_x0041_", since the search resumes after the first escape's closing underscore.
        copied = next->position + consumed;
        next = find_x_escape(text, copied);
    }
    out.append(text, copied);
    return MaybeOwnedText(std::move(out));
}

namespace {

// Length of the Unicode White_Space character that text starts (ends) with.
std::size_t leading_space(std::string_view s) noexcept {
    if (s.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
    if (b0 == 0xC2 && s.size() >= 2)
        return (static_cast<unsigned char>(s[1]) == 0x85 || static_cast<unsigned char>(s[1]) == 0xA0) ? 2 : 0;
    if (s.size() < 3) return 0;
    const auto b1 = static_cast<unsigned char>(s[1]);
    const auto b2 = static_cast<unsigned char>(s[2]);
    if (b0 == 0xE1) return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;
    if (b0 == 0xE2 && b1 == 0x80)
        return ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) ? 3 : 0;
    if (b0 == 0xE2 && b1 == 0x81) return b2 == 0x9F ? 3 : 0;
    if (b0 == 0xE3) return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;
    return 0;
}

std::size_t trailing_space(std::string_view s) noexcept {
    // The white space must fill the whole suffix. For a text ending in C2 A0, the lone A0 gives 0
    // and the two bytes give 2.
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
        if (leading_space(s.substr(s.size() - n)) == n) return n;
    return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view s) noexcept {
    while (const std::size_t n = leading_space(s)) s.remove_prefix(n);
    while (const std::size_t n = trailing_space(s)) s.remove_suffix(n);
    return s;
}

}  // namespace lorvane
