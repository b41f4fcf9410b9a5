/*
 * Turns the colour notations of styles and themes into ARGB values. parse_color_attributes picks a
 * base colour from hexadecimal digits, the caller's theme list or the palette, then hands it to
 * apply_tint, which goes through HSL and back to bytes. That theme list is built beforehand, by
 * read_theme_colors or default_theme_colors, and its order decides what a theme index means.
 * Nothing is kept between calls, and unusable values end as black or as no colour rather than as
 * errors.
 */
#include "xlsx/colors.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/numbers.hpp"
#include "xlsx/attr_scan.hpp"

namespace lorvane::xlsx {

namespace {

using platform::XmlEventKind;

// Already in theme-index order, light before dark in the first two pairs, so read_theme_colors
// returns it without the exchange it makes on a scheme it has read.
constexpr std::array<std::uint32_t, 12> default_theme = {
    0xFFFFFFFF, 0xFF000000, 0xFFEEECE1, 0xFF1F497D, 0xFF4F81BD, 0xFFC0504D,
    0xFF9BBB59, 0xFF8064A2, 0xFF4BACC6, 0xFFF79646, 0xFF0000FF, 0xFF800080,
};

// Entries hold RGB only; indexed_color adds the opaque alpha. Entries 8 to 15 repeat 0 to 7, so
// indexes 2 and 10 both give red.
constexpr std::array<std::uint32_t, 64> palette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

constexpr Color opaque_black = Color::from_argb(0xFF000000);
constexpr Color opaque_white = Color::from_argb(0xFFFFFFFF);

int hex_digit(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::uint8_t to_channel(double v) noexcept {
    const double r = platform::round_half_away_from_zero(v * 255.0);
    // Clamped before the cast, because converting a double outside the byte's range is undefined.
    // An input of 0.5 gives 127.5, which rounds to 128.
    return static_cast<std::uint8_t>(std::clamp(r, 0.0, 255.0));
}

double hue_to_channel(double p, double q, double h) noexcept {
    // Callers pass the hue shifted by a third of a turn either way. fmod keeps the sign, so -1/3
    // stays negative until the added 1 makes it 2/3.
    h = std::fmod(h, 1.0);
    if (h < 0) h += 1.0;
    if (h < 1.0 / 6.0) return p + (q - p) * 6.0 * h;
    if (h < 1.0 / 2.0) return q;
    if (h < 2.0 / 3.0) return p + (q - p) * (2.0 / 3.0 - h) * 6.0;
    return p;
}

bool is_scheme_entry(std::string_view name) noexcept {
    static constexpr std::string_view entries[] = {"dk1",     "lt1",     "dk2",     "lt2",
                                                   "accent1", "accent2", "accent3", "accent4",
                                                   "accent5", "accent6", "hlink",   "folHlink"};
    return std::find(std::begin(entries), std::end(entries), name) != std::end(entries);
}

}  // namespace

ThemeColors default_theme_colors() {
    ThemeColors colors;
    colors.reserve(default_theme.size());
    for (const std::uint32_t v : default_theme) colors.push_back(Color::from_argb(v));
    return colors;
}

std::optional<Color> parse_hex_color(std::string_view text) noexcept {
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    std::uint32_t v = 0;
    for (const char c : text) {
        const int d = hex_digit(c);
        if (d < 0) return std::nullopt;
        // Eight digits fill the 32 bits exactly; the length check above keeps the shift from
        // pushing digits out.
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    if (text.size() == 6) v |= 0xFF000000u;
    return Color::from_argb(v);
}

Color indexed_color(std::uint32_t index) noexcept {
    if (index < palette.size()) return Color::from_argb(0xFF000000u | palette[index]);
    if (index == 65) return opaque_white;
    return opaque_black;
}

Color apply_tint(Color color, double tint) noexcept {
    if (!std::isfinite(tint)) return Color{color.alpha, 0, 0, 0};
    const double r = color.red / 255.0;
    const double g = color.green / 255.0;
    const double b = color.blue / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    double l = (max + min) * 0.5;
    double h = 0;
    double s = 0;
    if (max != min) {
        const double d = max - min;
        // Since max is above min here, both divisors are greater than zero.
        s = l > 0.5 ? d / (2.0 - max - min) : d / (max + min);
        if (max == r) {
            // Hue is counted in sixths of a turn. With green below blue the quotient is negative,
            // and six more sixths bring it back into range.
            h = ((g - b) / d + (g < b ? 6.0 : 0.0)) / 6.0;
        } else if (max == g) {
            h = ((b - r) / d + 2.0) / 6.0;
        } else {
            h = ((r - g) / d + 4.0) / 6.0;
        }
    }
    // Darkening scales the lightness, lightening moves it towards 1. Pure red (l 0.5, s 1) with
    // tint 0.5 gets l 0.75, so q is 1 and p 0.5, giving FF8080.
    l = tint < 0 ? l * (1.0 + tint) : l * (1.0 - tint) + tint;
    l = std::clamp(l, 0.0, 1.0);
    // A grey has no hue, so its lightness goes to all three channels: black with tint 0.5 becomes
    // 808080.
    if (s == 0) {
        const std::uint8_t v = to_channel(l);
        return Color{color.alpha, v, v, v};
    }
    const double q = l < 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double p = 2.0 * l - q;
    return Color{color.alpha, to_channel(hue_to_channel(p, q, h + 1.0 / 3.0)),
                 to_channel(hue_to_channel(p, q, h)), to_channel(hue_to_channel(p, q, h - 1.0 / 3.0))};
}

Result<std::optional<Color>, XlsxReadError> parse_color_attributes(std::string_view attrs,
                                                                   const ThemeColors& theme) {
    static constexpr std::string_view names[] = {"rgb", "tint", "theme", "indexed"};
    std::optional<std::string_view> values[4];
    LV_TRY_VOID(scan_attributes(attrs, names, values));
    const auto& [rgb, tint, theme_index, indexed] = values;

    std::optional<Color> base;
    if (rgb) {
        // An rgb that does not parse leaves the colour absent; theme and indexed are not tried in
        // its place.
        base = parse_hex_color(*rgb);
    } else if (theme_index) {
        // An index past the end of the theme gives black, whereas one that parse_small_number
        // turns down gives no colour.
        if (const auto i = parse_small_number(*theme_index, 255)) base = *i < theme.size() ? theme[*i] : opaque_black;
    } else if (indexed) {
        if (const auto i = parse_small_number(*indexed, 255)) base = indexed_color(*i);
    }
    if (base && tint) {
        if (const auto t = platform::parse_float(*tint); t && t.value() != 0) base = apply_tint(*base, t.value());
    }
    return base;
}

Result<std::optional<Color>, XlsxReadError> parse_theme_color_value(std::string_view attrs) {
    static constexpr std::string_view names[] = {"lastClr", "val"};
    std::optional<std::string_view> values[2];
    LV_TRY_VOID(scan_attributes(attrs, names, values));
    // lastClr goes first because the val of a system colour is a name such as "windowText", which
    // has no hexadecimal reading. An unreadable lastClr still falls back to val.
    if (values[0]) {
        if (const auto c = parse_hex_color(*values[0])) return c;
    }
    if (values[1]) return parse_hex_color(*values[1]);
    return std::optional<Color>();
}

Result<ThemeColors, XlsxReadError> read_theme_colors(platform::XmlReader& xml) {
    ThemeColors colors;
    bool in_scheme = false;
    bool in_entry = false;
    // The scheme ends at its end tag or, cut short, at the end of the part.
    platform::XmlWalk scheme(xml, "clrScheme");
    while (const platform::XmlEvent* ev = LV_TRY(scheme.next())) {
        if (ev->kind == XmlEventKind::Start) {
            const std::string_view local = ev->local_name();
            if (local == "clrScheme") {
                in_scheme = true;
            } else if (!in_scheme) {
            } else if (is_scheme_entry(local)) {
                in_entry = true;
            } else if (in_entry && (local == "srgbClr" || local == "sysClr")) {
                // The first readable colour closes the entry, so later ones in it are ignored; an
                // unreadable one leaves it open for the next.
                if (const auto c = LV_TRY(parse_theme_color_value(ev->attrs))) {
                    colors.push_back(*c);
                    in_entry = false;
                }
            }
        } else if (ev->kind == XmlEventKind::End && in_entry && is_scheme_entry(ev->local_name())) {
            // An entry that gave no colour still takes a place, or every later colour would slip
            // to a lower theme index.
            colors.push_back(opaque_black);
            in_entry = false;
        }
    }
    if (colors.size() < 4) return default_theme_colors();
    // Colours were collected in document order, usually dk1, lt1, dk2, lt2, while theme index 0
    // means lt1 and 1 means dk1. The size check above guarantees these four elements exist.
    std::swap(colors[0], colors[1]);
    std::swap(colors[2], colors[3]);
    return colors;
}

}  // namespace lorvane::xlsx
