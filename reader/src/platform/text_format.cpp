/*
 * Turns numbers into decimal or hexadecimal digits and copies a pattern's literal text up to its
 * next placeholder, appending to the caller's string. The format_into templates alternate the two
 * kinds of work: copy_until_placeholder writes text and hands back the rest of the pattern, then
 * append_arg writes one argument.
 */
#include "platform/text_format.hpp"

#include <charconv>

#include "platform/numbers.hpp"

namespace lorvane::platform {

void append_decimal(std::string& out, std::uint64_t v) {
    // The longest 64-bit value takes 20 characters, so to_chars cannot run out of room and its
    // error code is not looked at.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void append_decimal(std::string& out, std::int64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

namespace {

void append_hex(std::string& out, std::uint64_t v, const char* digits) {
    char buf[16];
    int n = 0;
    // Digits come lowest first, so 485 is stored as 5, E, 1 and pushed back reversed; testing
    // after the first digit makes zero print as "0".
    do {
        buf[n++] = digits[v & 0x0F];
        v >>= 4;
    } while (v != 0);
    while (n > 0) out.push_back(buf[--n]);
}

}  // namespace

void append_upper_hex(std::string& out, std::uint64_t v) { append_hex(out, v, "0123456789ABCDEF"); }

void append_lower_hex(std::string& out, std::uint64_t v) { append_hex(out, v, "0123456789abcdef"); }

void append_double(std::string& out, double v) { append_shortest_decimal(out, v); }

namespace detail {

std::string_view copy_until_placeholder(std::string& out, std::string_view pattern, bool& found) {
    // found tells a pattern that ends in "{}" from one that is used up, since both return an empty
    // view.
    found = false;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '{' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == '}') {
                found = true;
                return pattern.substr(i + 2);
            }
            if (pattern[i + 1] == '{') {
                out.push_back('{');
                i += 2;
                continue;
            }
        } else if (c == '}' && i + 1 < pattern.size() && pattern[i + 1] == '}') {
            out.push_back('}');
            i += 2;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return {};
}

}  // namespace detail
}  // namespace lorvane::platform
