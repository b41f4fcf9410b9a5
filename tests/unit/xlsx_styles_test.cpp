// Styles of xlsx packages: number formats and cell formats, the style
// element parsers, colours, tints and the theme.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/log.hpp"
#include "xlsx/colors.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/style_parser.hpp"
#include "xlsx/styles.hpp"
#include "xlsx_package_writer.hpp"
#include "xlsx_test_support.hpp"

namespace {

using namespace lorvane::testing;
using lorvane::NumberFormatKind;
using namespace lorvane::xlsx;
namespace platform = lorvane::platform;
using E = XlsxReadError;

// Takes the value as 0xAARRGGBB, so 0xFFFF0000 is opaque red and 0x80FF0000 is the same red at
// about half alpha.
Color argb(std::uint32_t v) { return Color::from_argb(v); }

// Puts the sections inside a well-formed styleSheet root without escaping them, so callers write
// entities such as &quot; themselves. Tests that need a broken or truncated root skip this helper
// and hand their raw text to with_styles.
std::string styles_xml(std::string_view inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
           std::string(inner) + "</styleSheet>";
}

// Builds a package around one styles part, given as raw text so that it may be malformed. Without
// a theme argument no theme part is set, which is how the tests reach the default colours.
ZipParts with_styles(std::string part, std::optional<std::string> theme = std::nullopt) {
    auto parts = minimal_xlsx_parts();
    set_part(parts, "xl/styles.xml", std::move(part));
    if (theme) set_part(parts, "xl/theme/theme1.xml", std::move(*theme));
    return parts;
}

// Opens the package once through each source, so a loop over the result checks that the ways of
// opening agree. Formats and styles are parallel lists: entry i of both comes from the same xf.
std::vector<XlsxReader> open_ok(const ZipParts& parts) {
    auto readers = open_all_ok(parts);
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one. A mismatch therefore lets the caller go on, and callers that index still
    // assert the size first.
    for (const auto& r : readers) EXPECT_EQ(r.formats.size(), r.styles.size());
    return readers;
}

// Collects the warnings sent while it lives.
class WarningCapture {
public:
    // The sink keeps a pointer to this object, so the object has to stay where it was built until
    // its destructor has run.
    WarningCapture() {
        platform::set_log_sink(
            [this](const platform::LogRecord& r) {
                // Target and message are copied into strings, so the entries can be read after the
                // logging call has returned.
                records.push_back({std::string(r.target), std::string(r.message)});
            },
            platform::LogLevel::Warn);
    }
    // Installs an empty sink and does not put back an earlier one, so captures must not be nested;
    // the tests give each its own block.
    ~WarningCapture() { platform::set_log_sink({}); }
    // Pairs of target and message, in the order they were logged.
    std::vector<std::pair<std::string, std::string>> records;
};

// --- built-in formats -------------------------------------------------------------

TEST(XlsxNumberFormats, BuiltinTable) {
    const std::vector<std::pair<std::uint32_t, std::optional<std::string_view>>> cases = {
        {0, "General"},
        {4, "#,##0.00"},
        {5, std::nullopt},
        {8, std::nullopt},
        {9, "0%"},
        {13, "# ?\?/?\?"},
        {14, "mm-dd-yy"},
        {22, "m/d/yy h:mm"},
        {23, std::nullopt},
        {36, std::nullopt},
        {37, "#,##0 ;(#,##0)"},
        {42, "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)"},
        {44, "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"},
        {46, "[h]:mm:ss"},
        {49, "@"},
        {50, std::nullopt},
        {UINT32_MAX, std::nullopt},
    };
    for (const auto& [id, text] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(builtin_number_format(id), text);
    }
    // A custom text wins even where a built-in one exists for the number. Without one the built-in
    // table is asked, and 164 is in neither place, so the result is empty and the caller has to
    // choose a fallback.
    EXPECT_EQ(number_format_for_id(std::string("0.0"), 14), "0.0");
    EXPECT_EQ(number_format_for_id(std::nullopt, 14), "mm-dd-yy");
    EXPECT_EQ(number_format_for_id(std::nullopt, 164), std::nullopt);
    EXPECT_EQ(general_number_format(), "General");
}

// --- cell formats --------------------------------------------------------------

struct XfCase {
    // Attribute text pasted as is into an xf element, so a case can leave numFmtId out or spell it
    // in an unusual way.
    std::string xf_attrs;
    NumberFormatKind kind;
    // Empty when numFmtId is missing or is not an unsigned 32-bit number. A readable number
    // without a known code still yields a record, with the text General.
    std::optional<NumberFormat> number_format;
};

TEST(XlsxStyles, KindAndNumberFormatOfEachCellFormat) {
    // The count says 4 while five elements follow, and two of them are incomplete: 167 has no code
    // and the last has no identifier. None of this fails the read; xf 167 below simply falls back
    // to General.
    const std::string num_fmts =
        "<numFmts count=\"4\">"
        "<numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"&quot;h&quot;0.00\"/>"
        "<numFmt numFmtId=\"166\" formatCode=\"[h]:mm\"/>"
        "<numFmt numFmtId=\"167\"/>"
        "<numFmt formatCode=\"yyyy\"/>"
        "</numFmts>";
    // The kind is looked up by the identifier as written, the number format by its numeric value.
    // So 014 gives the text of built-in 14 but the kind Other, while 14 gives DateTime. The h in
    // code 165 is quoted literal text and does not make it a time. 4294967295 is the largest
    // accepted number; 4294967296 no longer fits 32 bits and counts as no identifier, as do +14
    // and the empty text.
    const std::vector<XfCase> cases = {
        {"numFmtId=\"14\"", NumberFormatKind::DateTime, NumberFormat{"mm-dd-yy", 14}},
        {"numFmtId=\"46\"", NumberFormatKind::TimeDelta, NumberFormat{"[h]:mm:ss", 46}},
        {"numFmtId=\"164\"", NumberFormatKind::DateTime, NumberFormat{"yyyy-mm-dd", 164}},
        {"numFmtId=\"165\"", NumberFormatKind::Other, NumberFormat{"\"h\"0.00", 165}},
        {"numFmtId=\"166\"", NumberFormatKind::TimeDelta, NumberFormat{"[h]:mm", 166}},
        {"numFmtId=\"167\"", NumberFormatKind::Other, NumberFormat{"General", 167}},
        {"numFmtId=\"200\"", NumberFormatKind::Other, NumberFormat{"General", 200}},
        {"numFmtId=\"0\"", NumberFormatKind::Other, NumberFormat{"General", 0}},
        {"numFmtId=\"014\"", NumberFormatKind::Other, NumberFormat{"mm-dd-yy", 14}},
        {"numFmtId=\"+14\"", NumberFormatKind::Other, std::nullopt},
        {"numFmtId=\"\"", NumberFormatKind::Other, std::nullopt},
        {"numFmtId=\"4294967296\"", NumberFormatKind::Other, std::nullopt},
        {"numFmtId=\"4294967295\"", NumberFormatKind::Other, NumberFormat{"General", 4294967295u}},
        {"", NumberFormatKind::Other, std::nullopt},
        {"fontId=\"0\"", NumberFormatKind::Other, std::nullopt},
    };
    std::string xfs;
    // One xf per case in the same order, so index i of the lists read back belongs to cases[i].
    for (const auto& c : cases) xfs += "<xf " + c.xf_attrs + "/>";
    const auto parts = with_styles(styles_xml(num_fmts + "<cellXfs>" + xfs + "</cellXfs>"));
    for (const auto& r : open_ok(parts)) {
        ASSERT_EQ(r.formats.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].xf_attrs);
            EXPECT_EQ(r.formats[i], cases[i].kind);
            EXPECT_EQ(r.styles[i].number_format, cases[i].number_format);
        }
    }
}

TEST(XlsxStyles, CustomFormatOverridesTheBuiltinForTheSameText) {
    // Both numFmt elements use the key 14, so the second code, 0.00, is the one left when the cell
    // formats are read. The key 014 matches neither of them.
    const auto parts = with_styles(styles_xml(
        "<numFmts><numFmt numFmtId=\"14\" formatCode=\"yyyy\"/><numFmt numFmtId=\"14\" formatCode=\"0.00\"/>"
        "</numFmts><cellXfs><xf numFmtId=\"14\"/><xf numFmtId=\"014\"/></cellXfs>"));
    for (const auto& r : open_ok(parts)) {
        ASSERT_EQ(r.formats.size(), 2u);
        // The later numFmt replaced the earlier; ids are compared as written.
        EXPECT_EQ(r.formats[0], NumberFormatKind::Other);
        // A custom code takes the place of the built-in date, so the kind is no longer DateTime
        // either.
        EXPECT_EQ(r.styles[0].number_format, (NumberFormat{"0.00", 14}));
        EXPECT_EQ(r.formats[1], NumberFormatKind::Other);
        // The text 014 finds no custom code, but its value 14 still leads to the built-in text.
        EXPECT_EQ(r.styles[1].number_format, (NumberFormat{"mm-dd-yy", 14}));
    }
}

TEST(XlsxStyles, OnlyCellXfsCount) {
    // Three xf elements count, in document order: 0, 46 and the 14 of the second cellXfs, since a
    // repeated section appends to the list. The prefixed x:xf is matched by its local name. If the
    // xf in cellStyleXfs counted there would be four entries, and if the dxf code 0 counted the
    // last kind would be Other instead of DateTime.
    const auto parts = with_styles(styles_xml(
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><x:xf numFmtId=\"46\"/></cellXfs>"
        "<cellStyles><cellStyle name=\"Normal\" xfId=\"0\"/></cellStyles>"
        "<dxfs><dxf><numFmt numFmtId=\"14\" formatCode=\"0\"/></dxf></dxfs>"
        "<cellXfs><xf numFmtId=\"14\"/></cellXfs>"));
    for (const auto& r : open_ok(parts)) {
        // The dxf's numFmt sits outside numFmts and is not a custom format.
        EXPECT_EQ(r.formats, (std::vector<NumberFormatKind>{NumberFormatKind::Other, NumberFormatKind::TimeDelta,
                                                             NumberFormatKind::DateTime}));
    }
}

// A package without a styles part opens normally and yields empty lists, not a single default
// format, so code that looks up a cell's style index must cope with an empty list.
TEST(XlsxStyles, NoStylesPart) {
    for (const auto& r : open_ok(minimal_xlsx_parts())) {
        EXPECT_TRUE(r.formats.empty());
        EXPECT_TRUE(r.styles.empty());
    }
}

TEST(XlsxStyles, FontsFillsBordersByIndex) {
    // The second xf names indexes just past or beyond the lists: 5 of three fonts, 2 of two fills,
    // 1 of one border. The third uses a negative, an empty and a space-led index. In the fourth,
    // 002 is read as 2, while +1 and a number too large to hold name nothing. A bad index leaves
    // its own field unset and the rest of the xf still counts.
    const auto parts = with_styles(styles_xml(
        "<fonts count=\"3\">"
        "<font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
        "<font><b/><sz val=\"14\"/><color rgb=\"FFFF0000\"/><name val=\"Arial\"/><family val=\"2\"/></font>"
        "<font><i/></font>"
        "</fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor indexed=\"10\"/><bgColor indexed=\"64\"/></patternFill></fill>"
        "</fills>"
        "<borders count=\"1\"><border><left style=\"thin\"><color auto=\"1\"/></left><right/><top/><bottom/>"
        "<diagonal/></border></borders>"
        "<cellXfs>"
        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"1\" borderId=\"0\"/>"
        "<xf fontId=\"5\" fillId=\"2\" borderId=\"1\"/>"
        "<xf fontId=\"-1\" fillId=\"\" borderId=\" 0\"/>"
        "<xf fontId=\"002\" fillId=\"+1\" borderId=\"99999999999999999999\"/>"
        "<xf fontId=\"0\" applyAlignment=\"1\"><alignment horizontal=\"center\" wrapText=\"1\"/>"
        "<protection locked=\"0\" hidden=\"1\"/><extLst/></xf>"
        "</cellXfs>"));
    Font bold;
    bold.bold = true;
    bold.size = 14;
    bold.color = argb(0xFFFF0000);
    bold.name = "Arial";
    bold.family = 2;
    Font italic;
    italic.italic = true;
    Font calibri;
    calibri.size = 11;
    calibri.name = "Calibri";
    // Indexed colour 10 is opaque red and 64 is black, so the fill comes back with plain colours
    // and no trace of the indexes.
    const Fill solid{PatternType::Solid, argb(0xFFFF0000), argb(0xFF000000)};
    // The colour of the left side is auto, which yields no colour, so only the style is set. The
    // empty sides equal default ones.
    Border thin_left;
    thin_left.left.style = BorderStyle::Thin;
    for (const auto& r : open_ok(parts)) {
        ASSERT_EQ(r.styles.size(), 5u);
        EXPECT_EQ(r.styles[0].font, bold);
        EXPECT_EQ(r.styles[0].fill, solid);
        EXPECT_EQ(r.styles[0].border, thin_left);
        EXPECT_EQ(r.styles[0].number_format, (NumberFormat{"General", 0}));
        // Equal to a default style also because these two xf elements carry no numFmtId, so no
        // number format is recorded.
        EXPECT_EQ(r.styles[1], CellStyle{});
        EXPECT_EQ(r.styles[2], CellStyle{});
        EXPECT_EQ(r.styles[3].font, italic);
        EXPECT_EQ(r.styles[3].fill, std::nullopt);
        EXPECT_EQ(r.styles[3].border, std::nullopt);
        EXPECT_EQ(r.styles[4].font, calibri);
        // Only the two fields named in the xf are set; comparing whole records shows that the
        // others keep their defaults.
        Alignment centered;
        centered.horizontal = HorizontalAlignment::Center;
        centered.wrap_text = true;
        EXPECT_EQ(r.styles[4].alignment, centered);
        // The fields are locked, then hidden: locked="0" clears the one that is on by default and
        // hidden="1" sets the other.
        EXPECT_EQ(r.styles[4].protection, (Protection{false, true}));
    }
}

// Cell formats that name one font, fill, border or number format hold that
// one record, texts included: a long font name or format code named by many
// cell formats is kept once.
TEST(XlsxStyles, CellFormatsShareTheRecordsTheyName) {
    // Texts this long make copies costly: fifty copies of both would come to ten million
    // characters for each reader.
    const std::string name(100000, 'N');
    const std::string code(100000, '0');
    std::string xfs;
    // Fifty equal xf elements name the same four records. Two more follow below with other
    // identifiers, which makes 52 styles.
    for (int i = 0; i < 50; ++i) xfs += "<xf fontId=\"0\" fillId=\"0\" borderId=\"0\" numFmtId=\"164\"/>";
    const auto parts = with_styles(styles_xml(
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"" + code + "\"/></numFmts>"
        "<fonts><font><name val=\"" + name + "\"/></font></fonts>"
        "<fills><fill><patternFill patternType=\"solid\"/></fill></fills>"
        "<borders><border><left style=\"thin\"/></border></borders>"
        "<cellXfs>" + xfs + "<xf numFmtId=\"14\"/><xf numFmtId=\"0164\"/></cellXfs>"));
    for (const auto& r : open_ok(parts)) {
        ASSERT_EQ(r.styles.size(), 52u);
        EXPECT_EQ(r.styles[0].font->name, name);
        EXPECT_EQ(r.styles[0].number_format, (NumberFormat{code, 164}));
        // The addresses of the held records are compared, not their values. Equal copies would
        // pass a comparison by value, while this fails as soon as a cell format gets a record of
        // its own.
        for (std::size_t i = 1; i < 50; ++i) {
            EXPECT_EQ(&*r.styles[i].font, &*r.styles[0].font);
            EXPECT_EQ(&*r.styles[i].fill, &*r.styles[0].fill);
            EXPECT_EQ(&*r.styles[i].border, &*r.styles[0].border);
            EXPECT_EQ(&*r.styles[i].number_format, &*r.styles[0].number_format);
        }
        // Uses the built-in text of 14 and so does not touch the long custom code.
        EXPECT_EQ(r.styles[50].number_format, (NumberFormat{"mm-dd-yy", 14}));
        // Another text of the same identifier has no custom code.
        EXPECT_EQ(r.styles[51].number_format, (NumberFormat{"General", 164}));
    }
}

// Sections are read in order: a cell format takes the custom code that
// stands when it is read, also when a later numFmt replaces it.
TEST(XlsxStyles, ACellFormatTakesTheCustomCodeReadBeforeIt) {
    // Both cell formats name 164, but the code changes between the two cellXfs sections. Reading
    // all numFmts first and the cell formats afterwards would give 0.00 to both.
    const auto parts = with_styles(styles_xml(
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"164\"/></cellXfs>"
        "<numFmts><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></numFmts>"
        "<cellXfs><xf numFmtId=\"164\"/></cellXfs>"));
    for (const auto& r : open_ok(parts)) {
        ASSERT_EQ(r.styles.size(), 2u);
        // The kind is settled together with the text when the xf is read, so yyyy stays DateTime
        // although the code of 164 is 0.00 at the end.
        EXPECT_EQ(r.formats[0], NumberFormatKind::DateTime);
        EXPECT_EQ(r.styles[0].number_format, (NumberFormat{"yyyy", 164}));
        EXPECT_EQ(r.formats[1], NumberFormatKind::Other);
        EXPECT_EQ(r.styles[1].number_format, (NumberFormat{"0.00", 164}));
    }
}

TEST(XlsxStyles, ThemeColoursResolveStyleColours) {
    // The scheme lists dk1, lt1, dk2, lt2, accent1. After reading, the first two change places and
    // so do the next two, giving lt1, dk1, lt2, dk2, accent1. Index 1 is thus dk1 with 111111 and
    // index 4 is accent1. System colours supply their lastClr value, not their name.
    const std::string theme =
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
        "<a:clrScheme name=\"Custom\">"
        "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"111111\"/></a:dk1>"
        "<a:lt1><a:sysClr val=\"window\" lastClr=\"EEEEEE\"/></a:lt1>"
        "<a:dk2><a:srgbClr val=\"222222\"/></a:dk2>"
        "<a:lt2><a:srgbClr val=\"DDDDDD\"/></a:lt2>"
        "<a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1>"
        "</a:clrScheme></a:themeElements></a:theme>";
    const auto parts = with_styles(
        styles_xml("<fonts><font><color theme=\"1\"/></font><font><color theme=\"4\"/></font>"
                   "<font><color theme=\"5\"/></font></fonts>"
                   "<cellXfs><xf fontId=\"0\"/><xf fontId=\"1\"/><xf fontId=\"2\"/></cellXfs>"),
        theme);
    for (const auto& r : open_ok(parts)) {
        ASSERT_EQ(r.styles.size(), 3u);
        EXPECT_EQ(r.styles[0].font->color, argb(0xFF111111));  // dk1 after the exchange
        EXPECT_EQ(r.styles[1].font->color, argb(0xFF4472C4));
        // Index 5 is the first one past the list. It yields opaque black, not an unset colour.
        EXPECT_EQ(r.styles[2].font->color, argb(0xFF000000));  // beyond the five colours
    }
}

TEST(XlsxStyles, UnreadableThemeWarnsAndUsesDefaults) {
    // The font takes theme colour 3, which is 1F497D in the default theme, so the colour read back
    // tells whether the defaults were used.
    const std::string styles = styles_xml("<fonts><font><color theme=\"3\"/></font></fonts><cellXfs><xf fontId=\"0\"/></cellXfs>");
    {
        // The capture has to exist before the package is opened, since the warning is sent while
        // the theme is read.
        WarningCapture capture;
        const auto parts = with_styles(styles, "<a:theme><a:clrScheme></a:theme></oops></more>");
        for (const auto& r : open_ok(parts)) EXPECT_EQ(r.styles[0].font->color, argb(0xFF1F497D));
        // Asserted before records[0] is used. The exact count also shows that nothing else was
        // logged on the way.
        ASSERT_EQ(capture.records.size(), std::size(all_sources));  // one per source
        EXPECT_EQ(capture.records[0].first, "lorvane::xlsx");
        EXPECT_TRUE(capture.records[0].second.starts_with(
            "using the default theme colors, 'xl/theme/theme1.xml' could not be read: Xml error: "))
            << capture.records[0].second;
    }
    {
        WarningCapture capture;
        // The key val has no equals sign. The part also stops before the scheme is closed, but
        // that alone is accepted by the theme reader, so the attribute is what causes the warning.
        const auto parts = with_styles(styles, "<a:theme><a:clrScheme><a:dk1><a:srgbClr val/></a:dk1>");
        for (const auto& r : open_ok(parts)) EXPECT_EQ(r.styles[0].font->color, argb(0xFF1F497D));
        ASSERT_EQ(capture.records.size(), std::size(all_sources));
        EXPECT_EQ(capture.records[0].second,
                  "using the default theme colors, 'xl/theme/theme1.xml' could not be read: Xml attribute error: "
                  "position 1: attribute key must be directly followed by `=` or space");
    }
    {
        // An absent theme is no oddity.
        WarningCapture capture;
        // The default colour is the same as in the two cases above; the difference is that no
        // message is sent.
        for (const auto& r : open_ok(with_styles(styles))) EXPECT_EQ(r.styles[0].font->color, argb(0xFF1F497D));
        EXPECT_TRUE(capture.records.empty());
    }
}

// Unlike the theme, a broken styles part makes opening the package fail. Each case fixes the kind
// of error and, where given, its whole text.
TEST(XlsxStyles, Errors) {
    struct Case {
        std::string part;
        // Index of the expected alternative within the error, compared with what index() returns.
        std::size_t kind;
        // An empty text means that only the kind is compared.
        std::string message;
    };
    // The name that follows is that of the element whose reader ran out of input, not always the
    // innermost open tag: an unclosed patternFill is reported as fill, and any side of a border as
    // border side.
    const std::string eof = "Unexpected end of xml, expecting '</";
    // Positions count from the space after the element name. In " a=1" the space is 0, a is 1, the
    // equals sign is 2 and the unquoted value is 3. With numFmtId="1" in front, the same value
    // stands at 16.
    const std::string bad_value = "Xml attribute error: position 3: attribute value must be enclosed in `\"` or `'`";
    // A malformed attribute is an error even when its name is of no interest, before or after the
    // wanted ones, because the scan has to pass over it. Entity errors give a range within the
    // value instead: &bad; has five characters, hence 0..5, and &x; gives 0..3. The last case has
    // stray end tags and leaves its message open.
    const std::vector<Case> cases = {
        {"", E::index_of<E::XmlEof>, eof + "styleSheet>'"},
        {"<styleSheet>", E::index_of<E::XmlEof>, eof + "styleSheet>'"},
        {"<styleSheet><numFmts>", E::index_of<E::XmlEof>, eof + "numFmts>'"},
        {"<styleSheet><fonts><font/>", E::index_of<E::XmlEof>, eof + "fonts>'"},
        {"<styleSheet><fonts><font><b/>", E::index_of<E::XmlEof>, eof + "font>'"},
        {"<styleSheet><fills>", E::index_of<E::XmlEof>, eof + "fills>'"},
        {"<styleSheet><fills><fill><patternFill>", E::index_of<E::XmlEof>, eof + "fill>'"},
        {"<styleSheet><borders>", E::index_of<E::XmlEof>, eof + "borders>'"},
        {"<styleSheet><borders><border><left/>", E::index_of<E::XmlEof>, eof + "border>'"},
        {"<styleSheet><borders><border><left style=\"thin\"><color rgb=\"FF000000\"/>", E::index_of<E::XmlEof>,
         eof + "border side>'"},
        {"<styleSheet><cellXfs count=\"2\"><xf/>", E::index_of<E::XmlEof>, eof + "cellXfs>'"},
        {"<styleSheet><cellXfs><xf numFmtId=\"0\"><alignment/>", E::index_of<E::XmlEof>, eof + "xf>'"},
        {"<styleSheet><numFmts><numFmt a=1 numFmtId=\"1\" formatCode=\"0\"/></numFmts></styleSheet>",
         E::index_of<E::XmlAttribute>, bad_value},
        {"<styleSheet><numFmts><numFmt numFmtId=\"1\" formatCode=\"&bad;\"/></numFmts></styleSheet>",
         E::index_of<E::Xml>, "Xml error: at 0..5: unrecognized entity `&bad;`"},
        {"<styleSheet><cellXfs><xf a=1 numFmtId=\"1\"/></cellXfs></styleSheet>", E::index_of<E::XmlAttribute>,
         bad_value},
        {"<styleSheet><cellXfs><xf numFmtId=\"1\" a=1/></cellXfs></styleSheet>", E::index_of<E::XmlAttribute>,
         "Xml attribute error: position 16: attribute value must be enclosed in `\"` or `'`"},
        {"<styleSheet><cellXfs><xf><alignment a=1/></xf></cellXfs></styleSheet>", E::index_of<E::XmlAttribute>,
         bad_value},
        {"<styleSheet><cellXfs><xf><protection a=1/></xf></cellXfs></styleSheet>", E::index_of<E::XmlAttribute>,
         bad_value},
        {"<styleSheet><fonts><font><b a=1/></font></fonts></styleSheet>", E::index_of<E::XmlAttribute>, bad_value},
        {"<styleSheet><fonts><font><color a=1/></font></fonts></styleSheet>", E::index_of<E::XmlAttribute>,
         bad_value},
        {"<styleSheet><fonts><font><name val=\"&x;\"/></font></fonts></styleSheet>", E::index_of<E::Xml>,
         "Xml error: at 0..3: unrecognized entity `&x;`"},
        {"<styleSheet><fills><fill><patternFill a=1/></fill></fills></styleSheet>", E::index_of<E::XmlAttribute>,
         bad_value},
        {"<styleSheet><borders><border a=1/></borders></styleSheet>", E::index_of<E::XmlAttribute>, bad_value},
        {"<styleSheet><borders><border><top a=1/></border></borders></styleSheet>", E::index_of<E::XmlAttribute>,
         bad_value},
        {"<styleSheet></x></y>", E::index_of<E::Xml>, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const auto parts = with_styles(c.part);
        // The shared helper compares a message, so cases without one are opened here through each
        // source and only their kind is checked.
        if (c.message.empty()) {
            for (const auto source : all_sources) {
                auto r = open_xlsx_via(source, parts);
                // Has to stop on success, since error() may only be asked of a failed result.
                ASSERT_FALSE(r.has_value());
                EXPECT_EQ(r.error().index(), c.kind);
            }
        } else {
            expect_open_error(parts, c.kind, c.message);
        }
    }
}

TEST(XlsxStyles, UnusedSectionsAreOnlyWalked) {
    // Malformed attributes outside the parsed elements do not matter.
    const auto parts = with_styles(styles_xml(
        "<colors><indexedColors><rgbColor rgb=FF000000/></indexedColors></colors>"
        "<cellStyleXfs><xf numFmtId=1 broken/></cellStyleXfs>"
        "<cellXfs><xf numFmtId=\"14\"/></cellXfs>"));
    // One entry also shows that the xf in cellStyleXfs was passed over, not just that its broken
    // attribute was tolerated.
    for (const auto& r : open_ok(parts)) EXPECT_EQ(r.formats, std::vector<NumberFormatKind>{NumberFormatKind::DateTime});
}

// --- style element parsers -----------------------------------------------------------

// An XML reader over `xml` standing just after its first start tag, whose
// attributes are kept in `attrs`.
struct AfterStart {
    // The view is taken over the member and not the parameter, whose text has been moved away by
    // then. The object must not be copied or moved afterwards, because the reader would still
    // refer to the bytes of the first object.
    explicit AfterStart(std::string text) : bytes(std::move(text)), xml(std::string_view(bytes)) {
        auto ev = xml.next();
        // A constructor cannot use the ASSERT macros, which return from a void function, so bad
        // input throws; googletest reports an exception that leaves a test as a failure.
        if (!ev || !ev.value()->is_start()) throw std::runtime_error("no start tag");
        // Copied because the later calls to the reader move on, while border_of still needs the
        // attributes.
        attrs = std::string(ev.value()->attrs);
    }
    // Must stay declared before xml: members are initialised in the order of declaration, and xml
    // is built over a view of these bytes.
    std::string bytes;
    platform::XmlReader xml;
    std::string attrs;
};

// The extra next element is a marker. If read_font stopped early or read too far, the event after
// it would not be next.
Font font_of(const std::string& children, const ThemeColors& theme = default_theme_colors()) {
    AfterStart at("<font>" + children + "</font><next/>");
    auto f = read_font(at.xml, theme);
    if (!f) throw std::runtime_error(f.error().message());
    // Reads one event past the font; its name proves that the end tag of the font was consumed and
    // nothing more.
    auto next = at.xml.next();
    EXPECT_TRUE(next && next.value()->name == "next");  // positioned after </font>
    return std::move(f).value();
}

TEST(XlsxStyleParser, FontChildren) {
    EXPECT_TRUE(font_of("<b/>").bold);
    // A missing val means bold, while a present one is judged as a word or a weight: 400 is not
    // bold and 800 is.
    EXPECT_FALSE(font_of("<b val=\"0\"/>").bold);
    EXPECT_FALSE(font_of("<b val=\"400\"/>").bold);
    EXPECT_TRUE(font_of("<b val=\"800\"/>").bold);
    EXPECT_TRUE(font_of("<i/>").italic);
    // Italic and strike do not share their words: yes turns strike on but not italic, and oblique
    // turns italic on.
    EXPECT_FALSE(font_of("<i val=\"yes\"/>").italic);
    EXPECT_TRUE(font_of("<i val=\"oblique\"/>").italic);
    EXPECT_TRUE(font_of("<strike val=\"yes\"/>").strikethrough);
    EXPECT_TRUE(font_of("<strike/>").strikethrough);
    EXPECT_FALSE(font_of("<strike val=\"false\"/>").strikethrough);
    EXPECT_EQ(font_of("<u/>").underline, Underline::Single);
    EXPECT_EQ(font_of("<u val=\"none\"/>").underline, Underline::None);
    EXPECT_EQ(font_of("<u val=\"doubleAccounting\"/>").underline, Underline::DoubleAccounting);
    // Keywords are compared with their case, so Double is unknown and gives None, although an
    // element without val means Single.
    EXPECT_EQ(font_of("<u val=\"Double\"/>").underline, Underline::None);
    EXPECT_EQ(font_of("<sz val=\"11.5\"/>").size, 11.5);
    // The whole text has to be a number; 11pt is not cut down to 11.
    EXPECT_EQ(font_of("<sz val=\"11pt\"/>").size, std::nullopt);
    EXPECT_EQ(font_of("<sz val=\"10\"/><sz val=\"big\"/>").size, 10.0);  // an unusable later value is ignored
    // The family has to fit in 8 bits, so 255 is the largest one kept and 300 leaves the field
    // unset.
    EXPECT_EQ(font_of("<family val=\"300\"/>").family, std::nullopt);
    EXPECT_EQ(font_of("<family val=\"255\"/>").family, 255);
    // As with the size, an unusable later value leaves the earlier one standing.
    EXPECT_EQ(font_of("<family val=\"2\"/><family val=\"-1\"/>").family, 2);
    EXPECT_EQ(font_of("<name val=\"A &amp; B\"/>").name, "A & B");
    EXPECT_EQ(font_of("<name val=\"A\"/><name/>").name, "A");
    // An automatic colour yields no colour, and that does not clear the one already read.
    EXPECT_EQ(font_of("<color rgb=\"FF00FF00\"/><color auto=\"1\"/>").color, argb(0xFF00FF00));
    // Prefixes are ignored when matching. Theme colour 1 is black, and a tint of 0.5 lifts its
    // lightness from 0 to 0.5; 0.5 times 255 is 127.5, rounded to 128 or 0x80.
    EXPECT_EQ(font_of("<x:b/><x:color theme=\"1\" tint=\"0.5\"/>").color, argb(0xFF808080));
    // These elements have no field in the font, so the result equals an untouched one.
    EXPECT_EQ(font_of("<scheme val=\"minor\"/><charset val=\"1\"/><vertAlign val=\"superscript\"/>"), Font{});
}

TEST(XlsxStyleParser, BoldValues) {
    // Besides the words 1, true and bold, a number from 600 to 65535 counts. Leading zeros are
    // allowed, so 0900 is read as 900.
    for (const std::string_view v : {"1", "700", "bold", "true", "600", "0900", "65535", "1000"})
        EXPECT_TRUE(parse_bold_value(v)) << v;
    // 599 lies just below the limit, and 65536 no longer fits 16 bits. Signs, trailing spaces and
    // other letter case make the text unusable, which means not bold and is no error.
    for (const std::string_view v : {"0", "400", "false", "normal", "", "x", "9", "599", "70000", "65536", "TRUE",
                                     "Bold", "+700", "700 ", "-800", "99999999999999999999"})
        EXPECT_FALSE(parse_bold_value(v)) << v;
}

TEST(XlsxStyleParser, Fills) {
    // Returns what read_fill collects from the children. Unlike font_of, it does not check where
    // the reader stands afterwards.
    auto fill_of = [](const std::string& children) {
        AfterStart at("<fill>" + children + "</fill>");
        auto f = read_fill(at.xml, default_theme_colors());
        if (!f) throw std::runtime_error(f.error().message());
        return std::move(f).value();
    };
    EXPECT_EQ(fill_of("<patternFill patternType=\"gray125\"/>").pattern, PatternType::Gray125);
    // The keyword is case-sensitive, and an unknown one gives None.
    EXPECT_EQ(fill_of("<patternFill patternType=\"Solid\"/>").pattern, PatternType::None);
    // The second patternFill has no patternType and so leaves the pattern of the first in place.
    EXPECT_EQ(fill_of("<patternFill patternType=\"lightTrellis\"/><patternFill/>").pattern, PatternType::LightTrellis);
    // A gradient sets no pattern. Its plain color element is passed over, but an fgColor is picked
    // up even inside a stop, so theme colour 4 becomes the foreground.
    const Fill gradient = fill_of(
        "<gradientFill degree=\"90\"><stop position=\"0\"><color theme=\"0\"/></stop>"
        "<stop position=\"1\"><fgColor theme=\"4\"/></stop></gradientFill>");
    EXPECT_EQ(gradient.pattern, PatternType::None);
    EXPECT_EQ(gradient.foreground, argb(0xFF4F81BD));
    EXPECT_EQ(gradient.background, std::nullopt);
    // The unreadable background stays unset without an error and does not disturb the foreground.
    const Fill two = fill_of("<patternFill><fgColor rgb=\"FF112233\"/><bgColor rgb=\"bad\"/></patternFill>");
    EXPECT_EQ(two.foreground, argb(0xFF112233));
    EXPECT_EQ(two.background, std::nullopt);

    // Covers the keywords in their exact spelling. None is also the answer to an unknown word, so
    // the none row alone would not show that the keyword is recognised.
    const std::vector<std::pair<std::string_view, PatternType>> keywords = {
        {"none", PatternType::None},          {"solid", PatternType::Solid},
        {"darkGray", PatternType::DarkGray},  {"mediumGray", PatternType::MediumGray},
        {"lightGray", PatternType::LightGray}, {"gray125", PatternType::Gray125},
        {"gray0625", PatternType::Gray0625},  {"darkHorizontal", PatternType::DarkHorizontal},
        {"darkVertical", PatternType::DarkVertical}, {"darkDown", PatternType::DarkDown},
        {"darkUp", PatternType::DarkUp},      {"darkGrid", PatternType::DarkGrid},
        {"darkTrellis", PatternType::DarkTrellis}, {"lightHorizontal", PatternType::LightHorizontal},
        {"lightVertical", PatternType::LightVertical}, {"lightDown", PatternType::LightDown},
        {"lightUp", PatternType::LightUp},    {"lightGrid", PatternType::LightGrid},
        {"lightTrellis", PatternType::LightTrellis},
    };
    for (const auto& [k, v] : keywords) EXPECT_EQ(parse_fill_pattern(k), v) << k;
}

Border border_of(const std::string& element) {
    AfterStart at(element);
    // The diagonal flags stand on the border element itself, whose start tag has already been
    // consumed, so its attributes are passed in separately.
    auto b = read_border(at.xml, at.attrs, default_theme_colors());
    if (!b) throw std::runtime_error(b.error().message());
    return std::move(b).value();
}

TEST(XlsxStyleParser, Borders) {
    const BorderSide thin{BorderStyle::Thin, std::nullopt};
    // A border has one diagonal child but two flags. The side read from the child goes to
    // diagonal_up, diagonal_down or both, as the flags say.
    const Border up = border_of("<border diagonalUp=\"1\"><diagonal style=\"thin\"/></border>");
    EXPECT_EQ(up.diagonal_up, thin);
    EXPECT_EQ(up.diagonal_down, BorderSide{});
    // An empty flag value counts as true, so diagonalDown="" switches that direction on.
    const Border both = border_of("<border diagonalUp=\"true\" diagonalDown=\"\"><diagonal style=\"thin\"/></border>");
    EXPECT_EQ(both.diagonal_up, thin);
    EXPECT_EQ(both.diagonal_down, thin);
    // Without a flag that is on, the diagonal is read and then dropped, and the border equals a
    // default one.
    EXPECT_EQ(border_of("<border><diagonal style=\"thin\"/></border>"), Border{});
    EXPECT_EQ(border_of("<border diagonalUp=\"0\" diagonalDown=\"false\"><diagonal style=\"thin\"/></border>"),
              Border{});

    // Style and colour of a side are independent. Thin with a capital is unknown and gives None,
    // yet the blue colour is kept, also after the unreadable nope. The top side has a colour and
    // no style at all. The start element comes last and must not overwrite the left side.
    const Border sides = border_of(
        "<border><left style=\"medium\"><color indexed=\"10\"/></left>"
        "<right style=\"Thin\"><color rgb=\"FF0000FF\"/><color rgb=\"nope\"/></right>"
        "<top><color theme=\"1\"/></top><bottom style=\"slantDashDot\"/><start style=\"thick\"/></border>");
    EXPECT_EQ(sides.left, (BorderSide{BorderStyle::Medium, argb(0xFFFF0000)}));
    EXPECT_EQ(sides.right, (BorderSide{BorderStyle::None, argb(0xFF0000FF)}));
    EXPECT_EQ(sides.top, (BorderSide{BorderStyle::None, argb(0xFF000000)}));
    EXPECT_EQ(sides.bottom, (BorderSide{BorderStyle::SlantDashDot, std::nullopt}));

    // The exact spellings. An unknown word gives None too, as the right side above shows.
    const std::vector<std::pair<std::string_view, BorderStyle>> keywords = {
        {"none", BorderStyle::None},       {"thin", BorderStyle::Thin},
        {"medium", BorderStyle::Medium},   {"thick", BorderStyle::Thick},
        {"double", BorderStyle::Double},   {"hair", BorderStyle::Hair},
        {"dashed", BorderStyle::Dashed},   {"dotted", BorderStyle::Dotted},
        {"mediumDashed", BorderStyle::MediumDashed}, {"dashDot", BorderStyle::DashDot},
        {"mediumDashDot", BorderStyle::MediumDashDot}, {"dashDotDot", BorderStyle::DashDotDot},
        {"mediumDashDotDot", BorderStyle::MediumDashDotDot}, {"slantDashDot", BorderStyle::SlantDashDot},
    };
    for (const auto& [k, v] : keywords) EXPECT_EQ(parse_border_style(k), v) << k;
}

TEST(XlsxStyleParser, Alignment) {
    // Takes bare attribute text, without an element around it, and turns a parse error into an
    // exception so that the checks below can read fields directly.
    auto align = [](std::string_view attrs) {
        auto a = parse_alignment(attrs);
        if (!a) throw std::runtime_error(a.error().message());
        return a.value();
    };
    EXPECT_EQ(align(""), Alignment{});
    EXPECT_EQ(align("horizontal=\"general\"").horizontal, HorizontalAlignment::General);
    // Unknown words fall back to the default of the field: General here, Bottom for the vertical
    // alignment.
    EXPECT_EQ(align("horizontal=\"sideways\"").horizontal, HorizontalAlignment::General);
    EXPECT_EQ(align("horizontal=\"centerContinuous\"").horizontal, HorizontalAlignment::CenterContinuous);
    EXPECT_EQ(align("horizontal=\"fill\"").horizontal, HorizontalAlignment::Fill);
    EXPECT_EQ(align("horizontal=\"Left\"").horizontal, HorizontalAlignment::General);
    EXPECT_EQ(align("horizontal=\"right\"").vertical, VerticalAlignment::Bottom);
    EXPECT_EQ(align("vertical=\"top\"").vertical, VerticalAlignment::Top);
    EXPECT_EQ(align("vertical=\"distributed\"").vertical, VerticalAlignment::Distributed);
    EXPECT_EQ(align("vertical=\"middle\"").vertical, VerticalAlignment::Bottom);
    // 255 is not an angle but the mark for stacked text. Other numbers up to 65535 are kept as
    // degrees without a check that such an angle makes sense.
    EXPECT_EQ(align("textRotation=\"255\"").text_rotation, TextRotation::stacked());
    EXPECT_EQ(align("textRotation=\"90\"").text_rotation, TextRotation::of_degrees(90));
    EXPECT_EQ(align("textRotation=\"65535\"").text_rotation, TextRotation::of_degrees(65535));
    // One more than 16 bits can hold, so the rotation is unset, as it is for a negative number.
    EXPECT_EQ(align("textRotation=\"65536\"").text_rotation, std::nullopt);
    EXPECT_EQ(align("textRotation=\"-45\"").text_rotation, std::nullopt);
    EXPECT_EQ(align("indent=\"3\"").indent, 3);
    // The indent has to fit in 8 bits; 256 is dropped, not cut to 0.
    EXPECT_EQ(align("indent=\"256\"").indent, std::nullopt);
    EXPECT_TRUE(align("wrapText=\"yes\"").wrap_text);
    EXPECT_FALSE(align("wrapText=\"0\"").wrap_text);
    // An empty value switches the flag on, as with the diagonal flags of a border.
    EXPECT_TRUE(align("shrinkToFit=\"\"").shrink_to_fit);
    // The scan stops after six matching attributes.
    EXPECT_EQ(align("indent=\"1\" indent=\"2\" indent=\"3\" indent=\"4\" indent=\"5\" indent=\"6\" indent=\"7\" x=1")
                  .indent,
              6);
    // Here the malformed attribute comes first, so the scan meets it and fails. In the check above
    // it stands behind the sixth match and is not reached.
    EXPECT_FALSE(parse_alignment("x=1 horizontal=\"left\"").has_value());
}

TEST(XlsxStyleParser, Protection) {
    // Cells are locked and not hidden when nothing is said, so an empty element does not unlock
    // them.
    EXPECT_EQ(parse_protection("").value(), (Protection{true, false}));
    // The word no is not among the values that mean false, so the cell stays locked.
    EXPECT_EQ(parse_protection("locked=\"no\"").value(), (Protection{true, false}));
    EXPECT_EQ(parse_protection("locked=\"false\" hidden=\"1\"").value(), (Protection{false, true}));
    EXPECT_EQ(parse_protection("hidden=\"0\"").value(), (Protection{true, false}));
    // A bare key without a value is an attribute error, not a flag that is on.
    const auto bad = parse_protection("locked");
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().holds<E::XmlAttribute>());
}

// A second call leaves only its own value: the setters replace the name or the number format as a
// whole and do not append or merge.
TEST(XlsxStyleParser, SettersReplaceTheField) {
    Font f;
    set_font_name(f, "A");
    set_font_name(f, "B");
    EXPECT_EQ(f.name, "B");
    CellStyle s;
    set_font(s, f);
    set_number_format(s, NumberFormat{"0", 1});
    set_number_format(s, NumberFormat{"0.00", 2});
    EXPECT_EQ(s.font, f);
    EXPECT_EQ(s.number_format, (NumberFormat{"0.00", 2}));
}

// --- colours -------------------------------------------------------------------

TEST(XlsxColors, HexColors) {
    // Six digits get the alpha FF, eight bring their own alpha first. Other lengths fail, and so
    // does a sign or space inside a text of the right length, as in +F0000 and FF 000.
    const std::vector<std::pair<std::string_view, std::optional<std::uint32_t>>> cases = {
        {"FF0000", 0xFFFF0000}, {"80FF0000", 0x80FF0000}, {"00ff00", 0xFF00FF00}, {"aBcDeF12", 0xABCDEF12},
        {"F00", std::nullopt},  {"GG0000", std::nullopt},  {"", std::nullopt},      {"FF00000", std::nullopt},
        {"FF0000000", std::nullopt}, {"+F0000", std::nullopt}, {"FF 000", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        const auto c = parse_hex_color(text);
        // Stops the test when only one side holds a colour, so the comparison below reads two real
        // values.
        ASSERT_EQ(c.has_value(), value.has_value());
        if (c) {
            EXPECT_EQ(c->argb(), *value);
        }
    }
}

TEST(XlsxColors, ColorAttributes) {
    const ThemeColors theme = default_theme_colors();
    // The first kind present decides, in the order rgb, theme, indexed, even if its value is
    // unusable: rgb="nope" theme="1" gives no colour instead of theme black. Theme indexes 12 to
    // 255 lie past the twelve colours and give black; 256 does not fit 8 bits and gives none. A
    // tint without a base colour gives nothing, and an unreadable tint is ignored. For FF808080 a
    // tint of -0.5 halves 128 to 64, or 0x40. An infinite or NaN tint gives black with the alpha
    // kept.
    const std::vector<std::pair<std::string_view, std::optional<std::uint32_t>>> cases = {
        {"rgb=\"FF0000\"", 0xFFFF0000},
        {"rgb=\"00FF00\" theme=\"1\"", 0xFF00FF00},
        {"rgb=\"nope\" theme=\"1\"", std::nullopt},
        {"theme=\"1\"", 0xFF000000},
        {"theme=\"0\"", 0xFFFFFFFF},
        {"theme=\"11\"", 0xFF800080},
        {"theme=\"12\"", 0xFF000000},
        {"theme=\"255\"", 0xFF000000},
        {"theme=\"256\"", std::nullopt},
        {"theme=\"\" indexed=\"10\"", std::nullopt},
        {"theme=\"+1\"", std::nullopt},
        {"indexed=\"10\"", 0xFFFF0000},
        {"indexed=\"0\"", 0xFF000000},
        {"indexed=\"24\"", 0xFF9999FF},
        {"indexed=\"63\"", 0xFF333333},
        {"indexed=\"64\"", 0xFF000000},
        {"indexed=\"65\"", 0xFFFFFFFF},
        {"indexed=\"80\"", 0xFF000000},
        {"indexed=\"256\"", std::nullopt},
        {"auto=\"1\"", std::nullopt},
        {"", std::nullopt},
        {"tint=\"0.5\"", std::nullopt},
        {"theme=\"0\" tint=\"0.5\"", 0xFFFFFFFF},
        {"theme=\"1\" tint=\"0.5\"", 0xFF808080},
        {"rgb=\"FF808080\" tint=\"-0.5\"", 0xFF404040},
        {"rgb=\"80808080\" tint=\"0\"", 0x80808080},
        {"rgb=\"FF808080\" tint=\"abc\"", 0xFF808080},
        {"rgb=\"FF808080\" tint=\"\"", 0xFF808080},
        {"rgb=\"7F123456\" tint=\"inf\"", 0x7F000000},
        {"rgb=\"7F123456\" tint=\"NaN\"", 0x7F000000},
        {"rgb=\"FF4F81BD\" tint=\"0.39997558519241921\"", 0xFF95B3D7},
        {"rgb=\"FF4F81BD\" tint=\"-0.249977111117893\"", 0xFF376092},
        {"theme='4' tint='0.79998168889431442'", 0xFFDCE6F2},
        {"rgb=\"FFFF0000\" tint=\"2\"", 0xFFFFFFFF},
        {"rgb=\"FFFF0000\" tint=\"-1\"", 0xFF000000},
    };
    for (const auto& [attrs, value] : cases) {
        SCOPED_TRACE(attrs);
        // The result has two layers: the outer one says whether the attributes could be parsed,
        // the inner one whether they name a colour. Naming none is a success.
        const auto c = parse_color_attributes(attrs, theme);
        ASSERT_TRUE(c.has_value()) << c.error().message();
        ASSERT_EQ(c.value().has_value(), value.has_value());
        if (c.value()) {
            EXPECT_EQ(c.value()->argb(), *value);
        }
    }
    // The missing quotes make the text malformed, which is an error in the outer layer, unlike an
    // unreadable colour within quotes.
    const auto bad = parse_color_attributes("rgb=FF0000", theme);
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().holds<E::XmlAttribute>());
    // The scan stops after four matching attributes.
    EXPECT_EQ(parse_color_attributes("rgb=\"FF0000\" tint=\"0\" theme=\"1\" indexed=\"1\" broken", theme)
                  .value()
                  ->argb(),
              0xFFFF0000u);
}

TEST(XlsxColors, TintKeepsAlphaAndHue) {
    // Red has lightness 0.5. A tint t above zero moves lightness L to L * (1 - t) + t, here 0.75,
    // so red stays at 255 while green and blue rise to 127.5, rounded to 0x80. The alpha 12 passes
    // through.
    EXPECT_EQ(apply_tint(argb(0x12FF0000), 0.5).argb(), 0x12FF8080u);
    // A negative tint scales lightness by 1 + t: 0.5 becomes 0.25, which takes green from 255 to
    // 0x80 and leaves the others at 0.
    EXPECT_EQ(apply_tint(argb(0xFF00FF00), -0.5).argb(), 0xFF008000u);
    // Infinity of either sign ends in black. A merely large tint behaves otherwise: 2 gives white
    // in the table above.
    EXPECT_EQ(apply_tint(argb(0xFF0000FF), std::numeric_limits<double>::infinity()).argb(), 0xFF000000u);
    EXPECT_EQ(apply_tint(argb(0xFF0000FF), -std::numeric_limits<double>::infinity()).argb(), 0xFF000000u);
}

TEST(XlsxColors, DefaultTheme) {
    const ThemeColors d = default_theme_colors();
    // The list can have other lengths when read from a part, so the size is asserted before entry
    // 11 is used.
    ASSERT_EQ(d.size(), 12u);
    // White stands first because the list is in the order that theme indexes use, light before
    // dark, and not in the order of a scheme.
    EXPECT_EQ(d[0].argb(), 0xFFFFFFFFu);
    EXPECT_EQ(d[3].argb(), 0xFF1F497Du);
    EXPECT_EQ(d[11].argb(), 0xFF800080u);
}

// The reader works over a view of part, so the text has to live until the colours have been read;
// a temporary argument does, as it lasts to the end of the calling expression.
ThemeColors theme_of(const std::string& part) {
    platform::XmlReader xml{std::string_view(part)};
    auto t = read_theme_colors(xml);
    if (!t) throw std::runtime_error(t.error().message());
    return std::move(t).value();
}

// With closed set to false the scheme, themeElements and theme tags all stay open, which gives a
// part that is cut off right after its entries.
std::string scheme(std::string_view entries, bool closed = true) {
    return "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
           "<a:clrScheme name=\"Office\">" +
           std::string(entries) + (closed ? "</a:clrScheme></a:themeElements></a:theme>" : "");
}

// An unreadable srgbClr does not end its entry: in the lt2 that holds xyz and then ABCDEF, the
// second value is taken. The last package part is put together by cutting the opening theme tag
// off a full scheme, so that a stray colour can stand in front of it.
TEST(XlsxColors, ThemeParts) {
    const std::string office =
        "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
        "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>"
        "<a:dk2><a:srgbClr val=\"44546A\"/></a:dk2><a:lt2><a:srgbClr val=\"E7E6E6\"/></a:lt2>"
        "<a:accent1><a:srgbClr val=\"4472C4\"/></a:accent1><a:accent2><a:srgbClr val=\"ED7D31\"/></a:accent2>"
        "<a:accent3><a:srgbClr val=\"A5A5A5\"/></a:accent3><a:accent4><a:srgbClr val=\"FFC000\"/></a:accent4>"
        "<a:accent5><a:srgbClr val=\"5B9BD5\"/></a:accent5><a:accent6><a:srgbClr val=\"70AD47\"/></a:accent6>"
        "<a:hlink><a:srgbClr val=\"0563C1\"/></a:hlink><a:folHlink><a:srgbClr val=\"954F72\"/></a:folHlink>";
    // The order of the part with the first two and the next two entries exchanged: FFFFFF of lt1
    // comes before 000000 of dk1, and E7E6E6 of lt2 before 44546A of dk2. From accent1 on the
    // order is unchanged.
    const std::vector<std::uint32_t> expected = {0xFFFFFFFF, 0xFF000000, 0xFFE7E6E6, 0xFF44546A,
                                                 0xFF4472C4, 0xFFED7D31, 0xFFA5A5A5, 0xFFFFC000,
                                                 0xFF5B9BD5, 0xFF70AD47, 0xFF0563C1, 0xFF954F72};
    auto argbs = [](const ThemeColors& t) {
        std::vector<std::uint32_t> v;
        for (const auto& c : t) v.push_back(c.argb());
        return v;
    };
    EXPECT_EQ(argbs(theme_of(scheme(office))), expected);
    // Unclosed scheme: the colours read so far, exchanged.
    EXPECT_EQ(argbs(theme_of(scheme(office, false))), expected);
    // Fewer than four colours: the defaults.
    EXPECT_EQ(theme_of(scheme("<a:dk1><a:srgbClr val=\"123456\"/></a:dk1><a:lt1><a:srgbClr val=\"654321\"/></a:lt1>")),
              default_theme_colors());
    // A part without a scheme, or with no content at all, counts as having too few colours and is
    // no error, so opening such a package sends no warning about the theme.
    EXPECT_EQ(theme_of("<a:theme/>"), default_theme_colors());
    EXPECT_EQ(theme_of(""), default_theme_colors());
    // A named system colour without lastClr, or another kind of colour,
    // ends its entry as black.
    EXPECT_EQ(argbs(theme_of(scheme("<a:dk1><a:sysClr val=\"windowText\"/></a:dk1>"
                                    "<a:lt1><a:schemeClr val=\"bg1\"/></a:lt1>"
                                    "<a:dk2><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk2>"
                                    "<a:lt2><a:srgbClr val=\"xyz\"/><a:srgbClr val=\"ABCDEF\"/></a:lt2>"))),
              (std::vector<std::uint32_t>{0xFF000000, 0xFF000000, 0xFFABCDEF, 0xFF000000}));
    // Colours outside the first scheme, and after it, are not read.
    EXPECT_EQ(argbs(theme_of("<a:theme><a:srgbClr val=\"111111\"/>" +
                             scheme(office).substr(std::string_view("<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">").size()) +
                             "<a:clrScheme><a:dk1><a:srgbClr val=\"222222\"/></a:dk1></a:clrScheme>")),
              expected);
    // lastClr wins over val when it is a colour.
    EXPECT_EQ(parse_theme_color_value("val=\"FF0000\" lastClr=\"00FF00\"").value()->argb(), 0xFF00FF00u);
    // An unreadable lastClr does not spoil the entry; the value in val is used instead.
    EXPECT_EQ(parse_theme_color_value("val=\"FF0000\" lastClr=\"x\"").value()->argb(), 0xFFFF0000u);
    // Neither attribute is present, so parsing succeeds with no colour.
    EXPECT_EQ(parse_theme_color_value("").value(), std::nullopt);
}

}  // namespace
