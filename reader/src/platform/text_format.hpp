#pragma once
// format("Cannot find {} stream", name): fills each "{}" of a fixed pattern,
// in one pass, with the next argument.  Arguments are never scanned for
// placeholders, so text from a file cannot act as a pattern.  "{{" and "}}"
// stand for single braces.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace lorvane::platform {

void append_decimal(std::string& out, std::uint64_t v);
void append_decimal(std::string& out, std::int64_t v);
// Hexadecimal digits without a prefix or leading zeros (485 -> "1E5", "1e5").
void append_upper_hex(std::string& out, std::uint64_t v);
void append_lower_hex(std::string& out, std::uint64_t v);
// Shortest text that reads back as the same double (no exponent form);
// append_shortest_decimal of platform/numbers.hpp.
void append_double(std::string& out, double v);

inline void append_arg(std::string& out, std::string_view v) { out.append(v); }
inline void append_arg(std::string& out, const std::string& v) { out.append(v); }
inline void append_arg(std::string& out, const char* v) { out.append(v); }
inline void append_arg(std::string& out, char v) { out.push_back(v); }
inline void append_arg(std::string& out, bool v) { out.append(v ? "true" : "false"); }
inline void append_arg(std::string& out, double v) { append_double(out, v); }

template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> &&
                                        !std::is_same_v<T, char>,
                                    int> = 0>
void append_arg(std::string& out, T v) {
    if constexpr (std::is_signed_v<T>)
        append_decimal(out, static_cast<std::int64_t>(v));
    else
        append_decimal(out, static_cast<std::uint64_t>(v));
}

namespace detail {
// Copies pattern up to and including the next placeholder; returns the rest,
// or an empty view when no placeholder is left.
std::string_view copy_until_placeholder(std::string& out, std::string_view pattern, bool& found);
}  // namespace detail

inline void format_into(std::string& out, std::string_view pattern) {
    bool found = false;
    while (!pattern.empty()) {
        pattern = detail::copy_until_placeholder(out, pattern, found);
        if (found) out.append("{}");  // more placeholders than arguments: kept as written
    }
}

template <class First, class... Rest>
void format_into(std::string& out, std::string_view pattern, const First& first,
                 const Rest&... rest) {
    bool found = false;
    pattern = detail::copy_until_placeholder(out, pattern, found);
    if (!found) return;
    append_arg(out, first);
    format_into(out, pattern, rest...);
}

template <class... Args>
std::string format(std::string_view pattern, const Args&... args) {
    std::string out;
    out.reserve(pattern.size() + 16 * sizeof...(Args));
    format_into(out, pattern, args...);
    return out;
}

}  // namespace lorvane::platform
