#include "platform/text_format.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace lorvane::platform {

void append_decimal(std::string& out, std::uint64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void append_decimal(std::string& out, std::int64_t v) {
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

void append_double(std::string& out, double v) {
    if (std::isnan(v)) { out.append("NaN"); return; }
    if (std::isinf(v)) { out.append(v < 0 ? "-inf" : "inf"); return; }
    // Fixed notation with the shortest digits that round-trip; a whole
    // number keeps no fraction (1.0 prints as "1").  Fixed shortest can be
    // long (1e300 has 301 digits), so the buffer is sized for the worst case.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    out.append(buf, res.ptr);
}

namespace detail {

std::string_view copy_until_placeholder(std::string& out, std::string_view pattern, bool& found) {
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
