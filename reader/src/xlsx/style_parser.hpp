#pragma once
// The records of the styles part's fonts, fills, borders and of a cell
// format's alignment and protection, and their parsers.  Colours inside them
// are resolved while parsing, so no record refers to the theme.  Unknown
// keywords and unusable numbers give the defaults; malformed attributes and
// truncated elements are errors.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "platform/xml.hpp"
#include "xlsx/colors.hpp"
#include "xlsx/error.hpp"

namespace lorvane::xlsx {

enum class Underline : std::uint8_t { None = 0, Single, Double, SingleAccounting, DoubleAccounting };

struct Font {
    std::optional<std::string> name;
    std::optional<double> size;
    bool bold = false;
    bool italic = false;
    Underline underline = Underline::None;
    bool strikethrough = false;
    std::optional<Color> color;
    std::optional<std::uint8_t> family;

    friend bool operator==(const Font&, const Font&) = default;
};

enum class PatternType : std::uint8_t {
    None = 0,
    Solid,
    DarkGray,
    MediumGray,
    LightGray,
    Gray125,
    Gray0625,
    DarkHorizontal,
    DarkVertical,
    DarkDown,
    DarkUp,
    DarkGrid,
    DarkTrellis,
    LightHorizontal,
    LightVertical,
    LightDown,
    LightUp,
    LightGrid,
    LightTrellis,
};

struct Fill {
    PatternType pattern = PatternType::None;
    std::optional<Color> foreground;
    std::optional<Color> background;

    friend bool operator==(const Fill&, const Fill&) = default;
};

enum class BorderStyle : std::uint8_t {
    None = 0,
    Thin,
    Medium,
    Thick,
    Double,
    Hair,
    Dashed,
    Dotted,
    MediumDashed,
    DashDot,
    MediumDashDot,
    DashDotDot,
    MediumDashDotDot,
    SlantDashDot,
};

struct BorderSide {
    BorderStyle style = BorderStyle::None;
    std::optional<Color> color;

    friend bool operator==(const BorderSide&, const BorderSide&) = default;
};

struct Border {
    BorderSide left;
    BorderSide right;
    BorderSide top;
    BorderSide bottom;
    BorderSide diagonal_down;
    BorderSide diagonal_up;

    friend bool operator==(const Border&, const Border&) = default;
};

enum class HorizontalAlignment : std::uint8_t {
    Left = 0,
    Center,
    CenterContinuous,
    Right,
    Justify,
    Distributed,
    Fill,
    General,
};

enum class VerticalAlignment : std::uint8_t { Top = 0, Center, Bottom, Justify, Distributed };

// A text rotation in degrees, or text stacked vertically (the value 255).
struct TextRotation {
    enum class Kind : std::uint8_t { Degrees, Stacked };
    Kind kind = Kind::Degrees;
    std::uint16_t degrees = 0;  // Degrees only

    static constexpr TextRotation of_degrees(std::uint16_t d) noexcept { return {Kind::Degrees, d}; }
    static constexpr TextRotation stacked() noexcept { return {Kind::Stacked, 0}; }

    friend bool operator==(const TextRotation&, const TextRotation&) = default;
};

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::General;
    VerticalAlignment vertical = VerticalAlignment::Bottom;
    bool wrap_text = false;
    bool shrink_to_fit = false;
    std::optional<TextRotation> text_rotation;
    std::optional<std::uint8_t> indent;

    friend bool operator==(const Alignment&, const Alignment&) = default;
};

struct Protection {
    bool locked = true;
    bool hidden = false;

    friend bool operator==(const Protection&, const Protection&) = default;
};

// Called with the reader just after the element's start tag; each reads up
// to and including the matching end tag.
Result<Font, XlsxReadError> read_font(platform::XmlReader& xml, const ThemeColors& theme);
Result<Fill, XlsxReadError> read_fill(platform::XmlReader& xml, const ThemeColors& theme);
// border_attrs: the attribute bytes of the border's start tag.
Result<Border, XlsxReadError> read_border(platform::XmlReader& xml, std::string_view border_attrs,
                                          const ThemeColors& theme);

// From the attribute bytes of an alignment or protection start tag.
Result<Alignment, XlsxReadError> parse_alignment(std::string_view attrs);
Result<Protection, XlsxReadError> parse_protection(std::string_view attrs);

// The val of a "b" element: "1", "700", "bold", "true" and any digit run
// above 599 (at most 65535) are bold.
bool parse_bold_value(std::string_view val) noexcept;
// Keywords, exact case; anything else is None.
BorderStyle parse_border_style(std::string_view value) noexcept;
PatternType parse_fill_pattern(std::string_view value) noexcept;

void set_font_name(Font& font, std::string name);

}  // namespace lorvane::xlsx
