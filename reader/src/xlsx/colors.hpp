#pragma once
// Colours of the styles part, resolved to final ARGB values as they are read:
// explicit values, theme colours and the fixed 64-colour indexed palette,
// each optionally lightened or darkened by a tint.  Also the colour scheme of
// the theme part and the default theme colours used without one.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/result.hpp"
#include "platform/xml.hpp"
#include "xlsx/error.hpp"

namespace lorvane::xlsx {

struct Color {
    std::uint8_t alpha = 0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    // From eight hexadecimal digits AARRGGBB written as a number.
    static constexpr Color from_argb(std::uint32_t v) noexcept {
        return Color{static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                     static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    }
    constexpr std::uint32_t argb() const noexcept {
        return std::uint32_t{alpha} << 24 | std::uint32_t{red} << 16 | std::uint32_t{green} << 8 | blue;
    }

    friend bool operator==(const Color&, const Color&) = default;
};

// Indexed by the "theme" attribute of a colour element.
using ThemeColors = std::vector<Color>;

// The twelve colours used when a workbook has no readable theme.
ThemeColors default_theme_colors();

// "RRGGBB" (opaque) or "AARRGGBB", hexadecimal digits in either case.
std::optional<Color> parse_hex_color(std::string_view text) noexcept;

// Entry 0 to 63 of the fixed palette, 65 opaque white, anything else opaque
// black.
Color indexed_color(std::uint32_t index) noexcept;

// The colour lightened (tint > 0) or darkened (tint < 0) in HSL space; a
// tint that is not finite gives black with the colour's alpha.
Color apply_tint(Color color, double tint) noexcept;

// A colour element (color, fgColor, bgColor) by the attributes of its start
// tag: rgb, else theme, else indexed, then tint.  Absent when none of them
// gives a colour; fails only on a malformed attribute.
Result<std::optional<Color>, XlsxReadError> parse_color_attributes(std::string_view attrs,
                                                                   const ThemeColors& theme);

// A colour of the theme's scheme (srgbClr, sysClr): lastClr, else val.
Result<std::optional<Color>, XlsxReadError> parse_theme_color_value(std::string_view attrs);

// The colours of the first colour scheme of a theme part, in theme-index
// order (the first two and the next two exchanged); the defaults when the
// part holds fewer than four.
Result<ThemeColors, XlsxReadError> read_theme_colors(platform::XmlReader& xml);

}  // namespace lorvane::xlsx
