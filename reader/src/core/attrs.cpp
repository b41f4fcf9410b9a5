/*
 * Cuts one attribute per call out of the text, resuming at the offset the previous call left in
 * the scanner. A call that returns no attribute, or an error, moves that offset to the end, so a
 * further call on the same scanner yields none.
 */
#include "core/attrs.hpp"

namespace lorvane {

namespace {

constexpr bool is_xml_space(char c) noexcept {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::size_t skip_space(std::string_view s, std::size_t i) noexcept {
    while (i < s.size() && is_xml_space(s[i])) ++i;
    return i;
}

}  // namespace

Result<std::optional<Attribute>, platform::XmlAttrError> next_attribute(AttrScanner& state) noexcept {
    using platform::XmlAttrError;
    using platform::XmlAttrErrorKind;
    const std::string_view s = state.text;
    const std::size_t name_start = skip_space(s, state.position);
    if (name_start >= s.size()) {
        state.position = s.size();
        return std::optional<Attribute>();
    }
    const std::size_t eq = s.find('=', name_start);
    if (eq == std::string_view::npos) {
        state.position = s.size();
        return fail(XmlAttrError{XmlAttrErrorKind::ExpectedEq, name_start});
    }
    // Drops white space before the equals sign: in ` r = "A1"` the name starts at 1, "=" is at 3
    // and name_end falls back to 2.
    std::size_t name_end = eq;
    while (name_end > name_start && is_xml_space(s[name_end - 1])) --name_end;
    const std::size_t quote_at = skip_space(s, eq + 1);
    if (quote_at >= s.size() || (s[quote_at] != '"' && s[quote_at] != '\'')) {
        state.position = s.size();
        return fail(XmlAttrError{XmlAttrErrorKind::UnquotedValue, quote_at});
    }
    const std::size_t value_start = quote_at + 1;
    // Only the quote character that opened the value closes it, so the other kind may stand
    // inside.
    std::size_t value_end = s.find(s[quote_at], value_start);
    if (value_end == std::string_view::npos) {
        value_end = s.size();
        state.position = s.size();
    } else {
        // Steps past the closing quote; the next name may follow without white space.
        state.position = value_end + 1;
    }
    return std::optional<Attribute>(Attribute{s.substr(name_start, name_end - name_start),
                                              s.substr(value_start, value_end - value_start)});
}

}  // namespace lorvane
