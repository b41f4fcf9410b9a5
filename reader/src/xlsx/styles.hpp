#pragma once
// The styles part: one number-format kind and one CellStyle per cell format
// (an xf of cellXfs), index = a cell's "s" attribute.  The kinds are what
// turns numbers into dates; the styles are kept for completeness.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "xlsx/error.hpp"
#include "xlsx/style_parser.hpp"

namespace lorvane::xlsx {

struct XlsxReader;

struct NumberFormat {
    std::string format_code;                 // custom code, else built-in text, else "General"
    std::optional<std::uint32_t> format_id;  // the numFmtId value

    friend bool operator==(const NumberFormat&, const NumberFormat&) = default;
};

struct CellStyle {
    std::optional<Font> font;
    std::optional<NumberFormat> number_format;
    std::optional<Border> border;
    std::optional<Alignment> alignment;
    std::optional<Protection> protection;
    std::optional<Fill> fill;

    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// The text of built-in format 0 to 49; absent for 5-8, 23-36 and above 49.
std::optional<std::string_view> builtin_number_format(std::uint32_t id) noexcept;

// The custom code when there is one, else a copy of the built-in text.
std::optional<std::string> number_format_for_id(std::optional<std::string> custom, std::uint32_t id);

// "General".
std::string general_number_format();

void set_font(CellStyle& style, Font font);
void set_number_format(CellStyle& style, NumberFormat format);

// Reads the theme colours, then the styles part into reader.formats and
// reader.styles (both left empty when the part is absent).  An unreadable
// theme is logged and replaced by the default colours.
Result<void, XlsxReadError> load_styles(XlsxReader& reader);

}  // namespace lorvane::xlsx
