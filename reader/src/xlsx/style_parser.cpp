/*
 * Turns the font, fill, border, alignment and protection elements of a styles part into plain
 * records. The element readers start with the XML reader just past a start tag and walk to the
 * matching end, while the attribute parsers need only the tag's text. Keywords go through small
 * tables whose numbers are enumerator values, and numbers through checked parses, so unrecognised
 * text leaves a default. Attribute errors and input that ends inside an element travel up as
 * results. Nested walks share one reader, so attribute text is used before the reader moves on.
 */
#include "xlsx/style_parser.hpp"

#include <utility>

#include "platform/numbers.hpp"
#include "xlsx/attr_scan.hpp"

namespace lorvane::xlsx {

namespace {

using platform::XmlEvent;
using platform::XmlReader;
using platform::XmlWalk;

// "false" and "0" are false; any other text, the empty one included, true.
bool attribute_flag(std::string_view value) noexcept { return value != "false" && value != "0"; }

// One row of a keyword table. The value is the enumerator's number in the enum that the
// keyword_value call works with, so reordering such an enum means renumbering its table.
struct Keyword {
    std::string_view text;
    std::uint8_t value;
};

// Takes the first exact match in the table. The cast is unchecked, so table and Enum must belong
// together: "hair" in border_styles holds 5, which is BorderStyle::Hair.
template <class Enum, std::size_t N>
Enum keyword_value(std::string_view text, const Keyword (&table)[N], Enum fallback) noexcept {
    for (const auto& k : table)
        if (k.text == text) return static_cast<Enum>(k.value);
    return fallback;
}

constexpr Keyword border_styles[] = {
    {"thin", 1},         {"medium", 2},         {"thick", 3},         {"double", 4},
    {"hair", 5},         {"dashed", 6},         {"dotted", 7},        {"mediumDashed", 8},
    {"dashDot", 9},      {"mediumDashDot", 10}, {"dashDotDot", 11},   {"mediumDashDotDot", 12},
    {"slantDashDot", 13},
};

constexpr Keyword fill_patterns[] = {
    {"solid", 1},            {"darkGray", 2},        {"mediumGray", 3},     {"lightGray", 4},
    {"gray125", 5},          {"gray0625", 6},        {"darkHorizontal", 7}, {"darkVertical", 8},
    {"darkDown", 9},         {"darkUp", 10},         {"darkGrid", 11},      {"darkTrellis", 12},
    {"lightHorizontal", 13}, {"lightVertical", 14},  {"lightDown", 15},     {"lightUp", 16},
    {"lightGrid", 17},       {"lightTrellis", 18},
};

// General has no row: "general" and unknown words alike reach it through the fallback in
// parse_alignment.
constexpr Keyword horizontal_alignments[] = {
    {"left", 0}, {"center", 1}, {"centerContinuous", 2}, {"right", 3},
    {"justify", 4}, {"distributed", 5}, {"fill", 6},
};

// Value 2, Bottom, has no row; "bottom" gets there as the fallback, like a word that is not
// listed.
constexpr Keyword vertical_alignments[] = {
    {"top", 0}, {"center", 1}, {"justify", 3}, {"distributed", 4},
};

constexpr Keyword underlines[] = {
    {"single", 1}, {"double", 2}, {"singleAccounting", 3}, {"doubleAccounting", 4},
};

Result<std::optional<std::string_view>, platform::XmlAttrError> val_of(std::string_view attrs) {
    return find_attribute(attrs, "val");
}

// Applies one child element to the font. Names that match no branch are ignored, and a repeated
// child can overwrite what an earlier one set.
Result<void, XlsxReadError> apply_font_child(Font& font, std::string_view local, std::string_view attrs,
                                             const ThemeColors& theme) {
    if (local == "b") {
        const auto v = LV_TRY(val_of(attrs));
        // An element without val means bold; "0" turns bold off again.
        font.bold = v ? parse_bold_value(*v) : true;
    } else if (local == "i") {
        const auto v = LV_TRY(val_of(attrs));
        // Italic accepts a fixed list of words, unlike strike below: "yes" sets strikethrough but
        // not italic.
        font.italic = !v || *v == "1" || *v == "true" || *v == "italic" || *v == "oblique";
    } else if (local == "u") {
        const auto v = LV_TRY(val_of(attrs));
        // No val gives Single, a listed word its own style, and other text, "none" included, None.
        font.underline = v ? keyword_value(*v, underlines, Underline::None) : Underline::Single;
    } else if (local == "strike") {
        const auto v = LV_TRY(val_of(attrs));
        font.strikethrough = !v || attribute_flag(*v);
    } else if (local == "sz") {
        if (const auto v = LV_TRY(val_of(attrs))) {
            // A size that does not parse leaves the field as it was and is no error.
            if (const auto size = platform::parse_float(*v)) font.size = size.value();
        }
    } else if (local == "name") {
        if (const auto v = LV_TRY(val_of(attrs))) {
            std::string name;
            // The attribute text is still escaped here; a failed unescape ends the font with an
            // error, unlike an unusable size.
            LV_TRY_VOID(platform::unescape_into(*v, name));
            set_font_name(font, std::move(name));
        }
    } else if (local == "color") {
        if (const auto c = LV_TRY(parse_color_attributes(attrs, theme))) font.color = *c;
    } else if (local == "family") {
        if (const auto v = LV_TRY(val_of(attrs))) {
            if (const auto n = parse_small_number(*v, 255)) font.family = static_cast<std::uint8_t>(*n);
        }
    }
    return platform::ok;
}

// One side of a border, the reader just after the side's start tag.
Result<BorderSide, XlsxReadError> read_border_side(XmlReader& xml, std::string_view local_name,
                                                   std::string_view attrs, const ThemeColors& theme) {
    BorderSide side;
    if (const auto style = LV_TRY(find_attribute(attrs, "style"))) side.style = parse_border_style(*style);
    // The end test needs the name for as long as the walk runs, so it gets its own copy instead of
    // the view taken from the start event.
    const std::string closing(local_name);
    XmlWalk content(xml, platform::LocalNameEnd(closing));
    while (const XmlEvent* ev = LV_TRY(content.next_start())) {
        if (ev->local_name() == "color") {
            if (const auto c = LV_TRY(parse_color_attributes(ev->attrs, theme))) side.color = *c;
        }
    }
    // The walk stops at the closing tag and at the end of input alike; this check tells a complete
    // side from a truncated one.
    if (content.at_eof()) return fail(XlsxReadError::XmlEof{"border side"});
    return side;
}

}  // namespace

// The exact words come first, so that "1" is accepted before the length test rejects other single
// characters and the empty text. The rest is read as a weight: "600" is bold, "599" is not, and
// "70000" is beyond the limit and so not bold.
bool parse_bold_value(std::string_view val) noexcept {
    if (val == "1" || val == "700" || val == "bold" || val == "true") return true;
    if (val.size() <= 1 || val == "400" || val == "false" || val == "normal") return false;
    const auto weight = parse_small_number(val, 65535);
    return weight && *weight > 599;
}

BorderStyle parse_border_style(std::string_view value) noexcept {
    return keyword_value(value, border_styles, BorderStyle::None);
}

PatternType parse_fill_pattern(std::string_view value) noexcept {
    return keyword_value(value, fill_patterns, PatternType::None);
}

void set_font_name(Font& font, std::string name) { font.name = std::move(name); }

Result<Font, XlsxReadError> read_font(XmlReader& xml, const ThemeColors& theme) {
    Font font;
    XmlWalk children(xml, "font");
    while (const XmlEvent* ev = LV_TRY(children.next_start()))
        LV_TRY_VOID(apply_font_child(font, ev->local_name(), ev->attrs, theme));
    if (children.at_eof()) return fail(XlsxReadError::XmlEof{"font"});
    return font;
}

Result<Fill, XlsxReadError> read_fill(XmlReader& xml, const ThemeColors& theme) {
    Fill fill;
    XmlWalk children(xml, "fill");
    // The colours sit inside patternFill, yet this one walk meets them as well, so patternFill
    // needs no walk of its own.
    while (const XmlEvent* ev = LV_TRY(children.next_start())) {
        const std::string_view local = ev->local_name();
        if (local == "patternFill") {
            if (const auto p = LV_TRY(find_attribute(ev->attrs, "patternType")))
                fill.pattern = parse_fill_pattern(*p);
        } else if (local == "fgColor") {
            if (const auto c = LV_TRY(parse_color_attributes(ev->attrs, theme))) fill.foreground = *c;
        } else if (local == "bgColor") {
            if (const auto c = LV_TRY(parse_color_attributes(ev->attrs, theme))) fill.background = *c;
        }
    }
    if (children.at_eof()) return fail(XlsxReadError::XmlEof{"fill"});
    return fill;
}

Result<Border, XlsxReadError> read_border(XmlReader& xml, std::string_view border_attrs,
                                          const ThemeColors& theme) {
    static constexpr std::string_view names[] = {"diagonalUp", "diagonalDown"};
    std::optional<std::string_view> values[2];
    // These attributes must be scanned before the children are walked, because they belong to the
    // start tag the reader has just delivered.
    LV_TRY_VOID(scan_attributes(border_attrs, names, values));
    const bool diagonal_up = values[0] && attribute_flag(*values[0]);
    const bool diagonal_down = values[1] && attribute_flag(*values[1]);

    Border border;
    XmlWalk children(xml, "border");
    while (const XmlEvent* ev = LV_TRY(children.next_start())) {
        const std::string_view local = ev->local_name();
        // Stays null for the diagonal, whose destination depends on the two flags instead of on
        // the element name.
        BorderSide* target = nullptr;
        if (local == "left") {
            target = &border.left;
        } else if (local == "right") {
            target = &border.right;
        } else if (local == "top") {
            target = &border.top;
        } else if (local == "bottom") {
            target = &border.bottom;
        } else if (local != "diagonal") {
            continue;
        }
        // Runs even when neither diagonal flag is set, so that the side's content and end tag are
        // consumed here and the outer walk resumes after them.
        const BorderSide side = LV_TRY(read_border_side(xml, local, ev->attrs, theme));
        if (target) {
            *target = side;
        } else {
            // One diagonal element serves both directions: with both flags set the two fields get
            // equal sides, with none the side is dropped.
            if (diagonal_down) border.diagonal_down = side;
            if (diagonal_up) border.diagonal_up = side;
        }
    }
    if (children.at_eof()) return fail(XlsxReadError::XmlEof{"border"});
    return border;
}

Result<Alignment, XlsxReadError> parse_alignment(std::string_view attrs) {
    static constexpr std::string_view names[] = {"horizontal",  "vertical",     "wrapText",
                                                 "shrinkToFit", "textRotation", "indent"};
    std::optional<std::string_view> values[6];
    LV_TRY_VOID(scan_attributes(attrs, names, values));
    // The bindings go by position, so their order must stay that of the names array.
    const auto& [horizontal, vertical, wrap, shrink, rotation, indent] = values;

    Alignment a;
    if (horizontal) a.horizontal = keyword_value(*horizontal, horizontal_alignments, HorizontalAlignment::General);
    if (vertical) a.vertical = keyword_value(*vertical, vertical_alignments, VerticalAlignment::Bottom);
    a.wrap_text = wrap && attribute_flag(*wrap);
    a.shrink_to_fit = shrink && attribute_flag(*shrink);
    if (indent) {
        // An indent above 255 does not fit the field and leaves it unset.
        if (const auto n = parse_small_number(*indent, 255)) a.indent = static_cast<std::uint8_t>(*n);
    }
    if (rotation) {
        if (const auto n = parse_small_number(*rotation, 65535)) {
            // 255 is a marker and not an angle. Other values are stored as written: "45" gives 45
            // degrees, while "70000" fails the parse and leaves the rotation unset.
            a.text_rotation = *n == 255 ? TextRotation::stacked()
                                        : TextRotation::of_degrees(static_cast<std::uint16_t>(*n));
        }
    }
    return a;
}

Result<Protection, XlsxReadError> parse_protection(std::string_view attrs) {
    static constexpr std::string_view names[] = {"locked", "hidden"};
    std::optional<std::string_view> values[2];
    LV_TRY_VOID(scan_attributes(attrs, names, values));
    // Starts from locked and not hidden; an absent attribute keeps that default, so a cell is
    // unlocked only by an explicit "0" or "false".
    Protection p;
    if (values[0]) p.locked = attribute_flag(*values[0]);
    if (values[1]) p.hidden = attribute_flag(*values[1]);
    return p;
}

}  // namespace lorvane::xlsx
