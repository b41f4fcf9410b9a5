/*
 * Loads the workbook's styles part into the reader: each xf of cellXfs that is read to its end
 * adds a number format kind to reader.formats and a CellStyle to reader.styles. load_styles gets
 * the theme colours first, then hands the opened part to StylesLoader, which collects fonts,
 * fills, borders and custom number formats as it meets them. An xf refers to these by index or
 * identifier, so it sees only what came earlier in the part. The free functions near the end map
 * number format identifiers to codes, and the loader relies on them too.
 */
#include "xlsx/styles.hpp"

#include <array>
#include <utility>
#include <vector>

#include "core/number_format.hpp"
#include "opc/part_reader.hpp"
#include "platform/hash.hpp"
#include "platform/log.hpp"
#include "platform/numbers.hpp"
#include "platform/text_format.hpp"
#include "xlsx/attr_scan.hpp"
#include "xlsx/colors.hpp"
#include "xlsx/reader.hpp"

namespace lorvane::xlsx {

namespace {

using platform::XmlReader;
using platform::XmlWalk;

// The position is the numFmtId, so entries must not be inserted or removed: "mm-dd-yy" is at 14
// and "@" at 49. Empty entries, 5 to 8 and 23 to 36, mark identifiers without a code here. The
// backslashes in entry 13 keep two question marks and a slash from forming a trigraph; the string
// itself has none.
constexpr std::array<std::string_view, 50> builtin_formats = {
    "General",
    "0",
    "0.00",
    "#,##0",
    "#,##0.00",
    {},
    {},
    {},
    {},
    "0%",
    "0.00%",
    "0.00E+00",
    "# ?/?",
    "# ?\?/?\?",
    "mm-dd-yy",
    "d-mmm-yy",
    "d-mmm",
    "mmm-yy",
    "h:mm AM/PM",
    "h:mm:ss AM/PM",
    "h:mm",
    "h:mm:ss",
    "m/d/yy h:mm",
    {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
    "#,##0 ;(#,##0)",
    "#,##0 ;[Red](#,##0)",
    "#,##0.00;(#,##0.00)",
    "#,##0.00;[Red](#,##0.00)",
    "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
    "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)",
    "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)",
    "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)",
    "mm:ss",
    "[h]:mm:ss",
    "mmss.0",
    "##0.0E+0",
    "@",
};

// Custom number formats: the raw numFmtId text to the unescaped code.
using CustomFormats = platform::TextMap<std::string>;

// The index of a fontId, fillId or borderId into a list of `size` entries:
// a digit run (leading zeros allowed) below the size.
std::optional<std::size_t> list_index(std::optional<std::string_view> text, std::size_t size) noexcept {
    if (!text) return std::nullopt;
    const auto v = platform::parse_u64_digits(*text);
    // The comparison is made on the 64-bit value, before the cast could narrow it. With three
    // entries "2" and "002" give 2, while "3" gives none; an empty list gives none for every text.
    if (!v || v.value() >= size) return std::nullopt;
    return static_cast<std::size_t>(v.value());
}

// Never fails: a missing theme part gives the default colours silently, an unreadable one gives
// them with a warning, so a bad theme does not stop the styles from loading.
ThemeColors load_theme(XlsxReader& reader) {
    const std::string part = platform::format("{}theme/theme1.xml", reader.workbook_folder);
    // The lambda gives LV_TRY something to return from, so that an error ends up in colors below
    // instead of leaving load_theme.
    auto read = [&]() -> Result<ThemeColors, XlsxReadError> {
        auto opened = LV_TRY(opc::open_part_reader(reader.zip, part, reader.part_names));
        if (!opened) return default_theme_colors();
        return read_theme_colors(*opened);
    };
    auto colors = read();
    if (colors) return std::move(colors).value();
    platform::log_warn("lorvane::xlsx", "using the default theme colors, '{}' could not be read: {}", part,
                       xlsx_error_message(colors.error()));
    return default_theme_colors();
}

// The state of one styles part while it is read.
class StylesLoader {
public:
    StylesLoader(XlsxReader& reader, XmlReader& xml, ThemeColors theme)
        : reader_(reader), xml_(xml), theme_(std::move(theme)) {}

    // Handles the sections in the order the part has them. Each section reader consumes its
    // section up to the end tag. Elements outside the named sections match nothing here, so an xf
    // under cellStyleXfs or a font under dxfs does not enter the lists and cannot shift their
    // indexes.
    Result<void, XlsxReadError> run() {
        XmlWalk sheet(xml_, "styleSheet");
        while (const platform::XmlEvent* ev = LV_TRY(sheet.next_start())) {
            const std::string_view local = ev->local_name();
            if (local == "numFmts") {
                LV_TRY_VOID(read_custom_formats());
            } else if (local == "fonts") {
                LV_TRY_VOID(read_list("fonts", "font", &StylesLoader::read_font_item));
            } else if (local == "fills") {
                LV_TRY_VOID(read_list("fills", "fill", &StylesLoader::read_fill_item));
            } else if (local == "borders") {
                LV_TRY_VOID(read_list("borders", "border", &StylesLoader::read_border_item));
            } else if (local == "cellXfs") {
                LV_TRY_VOID(read_cell_formats());
            }
        }
        if (sheet.at_eof()) return fail(XlsxReadError::XmlEof{"styleSheet"});
        return platform::ok;
    }

private:
    using ItemReader = Result<void, XlsxReadError> (StylesLoader::*)(std::string_view attrs);

    // The font's position in fonts_ is the fontId that xf elements use, so every font element of
    // the section must add exactly one entry, even one that holds only defaults. Fills and borders
    // follow the same rule.
    Result<void, XlsxReadError> read_font_item(std::string_view) {
        fonts_.emplace_back(LV_TRY(read_font(xml_, theme_)));
        return platform::ok;
    }
    Result<void, XlsxReadError> read_fill_item(std::string_view) {
        fills_.emplace_back(LV_TRY(read_fill(xml_, theme_)));
        return platform::ok;
    }
    Result<void, XlsxReadError> read_border_item(std::string_view attrs) {
        borders_.emplace_back(LV_TRY(read_border(xml_, attrs, theme_)));
        return platform::ok;
    }

    // Calls read_item(start tag attributes) for each `item` start until the
    // end of `section`.
    Result<void, XlsxReadError> read_list(std::string_view section, std::string_view item, ItemReader read_item) {
        XmlWalk list(xml_, section);
        // The item reader advances the same XML reader to the item's end tag, after which this
        // walk goes on with the next sibling.
        while (const platform::XmlEvent* ev = LV_TRY(list.next_start()))
            if (ev->local_name() == item) LV_TRY_VOID((this->*read_item)(ev->attrs));
        if (list.at_eof()) return fail(XlsxReadError::XmlEof{section});
        return platform::ok;
    }

    Result<void, XlsxReadError> read_custom_formats() {
        XmlWalk formats(xml_, "numFmts");
        while (const platform::XmlEvent* ev = LV_TRY(formats.next_start())) {
            if (ev->local_name() != "numFmt") continue;
            static constexpr std::string_view names[] = {"numFmtId", "formatCode"};
            std::optional<std::string_view> values[2];
            LV_TRY_VOID(scan_attributes(ev->attrs, names, values));
            // An entry lacking either attribute is skipped without an error. For a repeated
            // identifier the last code wins.
            if (values[0] && values[1]) {
                std::string code;
                LV_TRY_VOID(platform::unescape_into(*values[1], code));
                // The key is the text as written, so "164" and "0164" are separate entries.
                custom_.insert_or_assign(std::string(*values[0]), std::move(code));
                // A cell format read from here on names the new code.
                if (const auto made = number_formats_.find(*values[0]); made != number_formats_.end())
                    number_formats_.erase(made);
            }
        }
        if (formats.at_eof()) return fail(XlsxReadError::XmlEof{"numFmts"});
        return platform::ok;
    }

    // The number format of a numFmtId as written, made once per text (its
    // code is the custom one for that text, else the built-in one); null
    // for a text that is no identifier.
    const SharedRecord<NumberFormat>* number_format(std::string_view raw_id) {
        // A stored empty record is an answer too: it marks a text already found to be no
        // identifier, so the parse is not repeated.
        const auto found = number_formats_.find(raw_id);
        if (found != number_formats_.end()) return found->second ? &found->second : nullptr;
        SharedRecord<NumberFormat> format;
        if (const auto id = platform::parse_u32_digits(raw_id)) {
            std::optional<std::string> custom;
            if (const std::string* code = custom_code(raw_id)) custom = *code;
            auto code = number_format_for_id(std::move(custom), id.value());
            // An identifier with neither a custom nor a built-in code still gets a record, with
            // the General code and its own number: "5" gives "General" and 5. "014" gives
            // "mm-dd-yy" and 14, since the built-in table is asked by value.
            format = NumberFormat{code ? std::move(*code) : general_number_format(), id.value()};
        }
        const auto it = number_formats_.emplace(std::string(raw_id), std::move(format)).first;
        return it->second ? &it->second : nullptr;
    }

    // The result points into custom_, so it must be used before that entry is replaced.
    const std::string* custom_code(std::string_view id) const {
        if (custom_.empty()) return nullptr;
        const auto it = custom_.find(id);
        return it == custom_.end() ? nullptr : &it->second;
    }

    Result<void, XlsxReadError> read_cell_formats() {
        XmlWalk formats(xml_, "cellXfs");
        while (const platform::XmlEvent* ev = LV_TRY(formats.next_start()))
            if (ev->local_name() == "xf") LV_TRY_VOID(read_cell_format(ev->attrs));
        if (formats.at_eof()) return fail(XlsxReadError::XmlEof{"cellXfs"});
        return platform::ok;
    }

    // One xf of cellXfs, the reader just after its start tag.
    Result<void, XlsxReadError> read_cell_format(std::string_view attrs) {
        // The kind follows the identifier as written ("014" is no date);
        // the style's number format follows its value.
        const auto first_id = LV_TRY(find_attribute(attrs, "numFmtId"));
        NumberFormatKind kind = NumberFormatKind::Other;
        if (first_id) {
            const std::string* code = custom_code(*first_id);
            // A custom code is classified by its text; without one, the identifier alone decides.
            // Without a numFmtId the kind stays Other.
            kind = code ? classify_number_format(*code) : is_builtin_date_format_id(*first_id);
        }
        // The kind is added here and the style at the end of the element, one of each per xf,
        // which keeps the two lists in step. Skipping one of them for an unusual xf would shift
        // later entries against each other.
        reader_.formats.push_back(kind);

        static constexpr std::string_view names[] = {"fontId", "fillId", "numFmtId", "borderId"};
        std::optional<std::string_view> values[4];
        LV_TRY_VOID(scan_attributes(attrs, names, values));
        const auto& [font_id, fill_id, num_fmt_id, border_id] = values;
        CellStyle style;
        // An index that is absent, not a number or out of range leaves the field at its default
        // and is no error; the same goes for fill and border.
        if (const auto i = list_index(font_id, fonts_.size())) set_font(style, fonts_[*i]);
        if (const auto i = list_index(fill_id, fills_.size())) style.fill = fills_[*i];
        if (const auto i = list_index(border_id, borders_.size())) style.border = borders_[*i];
        if (num_fmt_id) {
            // For numFmtId "164" with the custom code "yyyy-mm-dd" the style gets that code and
            // 164, and a later xf with the same text shares the record.
            if (const SharedRecord<NumberFormat>* format = number_format(*num_fmt_id))
                set_number_format(style, *format);
        }

        // Needed even for an xf without children, since the walk also consumes its end tag. All
        // uses of attrs come before it, as the reader moves on from the start tag here.
        XmlWalk children(xml_, "xf");
        while (const platform::XmlEvent* ev = LV_TRY(children.next_start())) {
            const std::string_view local = ev->local_name();
            if (local == "alignment") {
                style.alignment = LV_TRY(parse_alignment(ev->attrs));
            } else if (local == "protection") {
                style.protection = LV_TRY(parse_protection(ev->attrs));
            }
        }
        if (children.at_eof()) return fail(XlsxReadError::XmlEof{"xf"});
        reader_.styles.push_back(std::move(style));
        return platform::ok;
    }

    // Receives the results; the loader borrows both the reader and the XML source, which must
    // outlive it.
    XlsxReader& reader_;
    XmlReader& xml_;
    ThemeColors theme_;
    // Filled by numFmts sections and consulted before the built-in table.
    CustomFormats custom_;
    // Shared by every style that names them (see SharedRecord).
    std::vector<SharedRecord<Font>> fonts_;
    std::vector<SharedRecord<Fill>> fills_;
    std::vector<SharedRecord<Border>> borders_;
    platform::TextMap<SharedRecord<NumberFormat>> number_formats_;  // by numFmtId as written
};

}  // namespace

// None for an identifier past the table, such as 164, and for an empty entry, such as 5. The view
// points to static text and does not expire.
std::optional<std::string_view> builtin_number_format(std::uint32_t id) noexcept {
    if (id >= builtin_formats.size() || builtin_formats[id].empty()) return std::nullopt;
    return builtin_formats[id];
}

// A custom code wins even over a built-in identifier: "0.0" with 14 gives "0.0", not "mm-dd-yy".
// The caller chooses what to use when there is neither.
std::optional<std::string> number_format_for_id(std::optional<std::string> custom, std::uint32_t id) {
    if (custom) return custom;
    if (const auto text = builtin_number_format(id)) return std::string(*text);
    return std::nullopt;
}

std::string general_number_format() { return "General"; }

void set_font(CellStyle& style, SharedRecord<Font> font) { style.font = std::move(font); }

void set_number_format(CellStyle& style, SharedRecord<NumberFormat> format) {
    style.number_format = std::move(format);
}

Result<void, XlsxReadError> load_styles(XlsxReader& reader) {
    // The theme has to come first, because colours are resolved to their final values while fonts,
    // fills and borders are parsed.
    ThemeColors theme = load_theme(reader);
    const std::string part = platform::format("{}styles.xml", reader.workbook_folder);
    auto opened = LV_TRY(opc::open_part_reader(reader.zip, part, reader.part_names));
    // A workbook without a styles part is accepted: nothing is added to the reader's formats and
    // styles.
    if (!opened) return platform::ok;
    return StylesLoader(reader, *opened, std::move(theme)).run();
}

}  // namespace lorvane::xlsx
