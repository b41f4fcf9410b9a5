// The worksheet cell reader: value conversion by cell type, positions with
// and without references, the children of "c", both "v" paths, and the
// failures of opening and reading.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/numbers.hpp"
#include "test_support.hpp"
#include "xlsx/cells_reader.hpp"

namespace lorvane::xlsx {
namespace {

using E = XlsxReadError;
using K = NumberFormatKind;

// Turns a value into one line of text so that the tables below can state results as strings. The
// prefix keeps apart variants that may hold the same characters, such as Text, Shared and
// DateText, and the quotes make blanks at the ends visible. A cell holding an error value starts
// with "Error", while a failed read is written by the callers as "error: ".
std::string describe(const CellDataRef& v) {
    using T = CellDataRefTag;
    // There is no default label, so a compiler that checks enum switches can point out a tag added
    // later; a value outside the listed tags falls through to "?".
    switch (v.tag()) {
        case T::Empty: return "Empty";
        case T::Int: return "Int " + std::to_string(v.as_int());
        case T::Float: return "Float " + platform::shortest_decimal(v.as_float());
        case T::Text: return "Text '" + std::string(v.as_text().view()) + "'";
        case T::SharedText: return "Shared '" + std::string(v.as_text().view()) + "'";
        case T::Bool: return v.as_bool() ? "Bool true" : "Bool false";
        case T::SerialDateTime: {
            // Kind, number and date system all go into the text, so a mix-up of any of the three
            // changes the line.
            const ExcelSerialDate d = v.as_serial_date();
            return std::string(d.kind == SerialDateKind::DateTime ? "DateTime " : "TimeDelta ") +
                   platform::shortest_decimal(d.value) + (d.is_1904 ? " 1904" : " 1900");
        }
        case T::DateTimeText: return "DateText '" + std::string(v.as_text().view()) + "'";
        case T::DurationText: return "DurationText '" + std::string(v.as_text().view()) + "'";
        case T::Error: return "Error " + std::string(cell_error_text(v.as_error()));
    }
    return "?";
}

// A workbook's shared strings and format kinds for the cases below: format
// 3 is a date format, 4 a duration format.
struct Book {
    // Indexes 0 to 2 exist, so 3 is the first one that fails the lookup. Shared text values point
    // into this table, so the Book has to outlive the values read with it.
    SharedStrings strings{SharedString("zero"), SharedString("one"), SharedString("two")};
    // The position in this list is what a cell's "s" names. Entries 0 to 2 have no date meaning,
    // and 5 or more lies past the end, which reads as a plain number.
    std::vector<NumberFormatKind> formats{K::Other, K::Other, K::Other, K::DateTime, K::TimeDelta};
    bool is_1904 = false;

    // Every cell of a sheet part as "row,column Value", then "end", or the
    // error's message as the last line.
    std::vector<std::string> read(std::string part) const {
        // The parser gets a view of the parameter. That holds because read_from finishes the
        // reading and returns lines that own their text before the parameter goes away.
        return read_from(platform::XmlReader(std::string_view(part)));
    }

    // The same through a stream that yields `step` bytes a read into the
    // smallest buffer, so that tokens meet the buffer's end at every offset.
    std::vector<std::string> read_trickled(const std::string& part, std::size_t step) const {
        return read_from(platform::XmlReader(std::make_unique<test::TrickleReader>(part, step),
                                             platform::XmlReader::min_buffer_size));
    }

    // The same by the parser's general road alone.
    std::vector<std::string> read_general(const std::string& part) const {
        // Braces are needed: with parentheses this line would declare a function taking a
        // string_view named part.
        platform::XmlReader xml{std::string_view(part)};
        // Has to be set before the parser is moved into read_from, which starts parsing at once.
        xml.use_general_path_only();
        return read_from(std::move(xml));
    }

    // The same by the cell reader's general roads, over the parser's quick
    // and general roads: both must give what read gives.
    std::vector<std::string> read_checked(const std::string& part) const {
        // Three readings in all: this one with both quick roads on, then the cell reader's general
        // road over each of the parser's two. The fourth pairing, quick cell roads over the
        // parser's general road, is what read_general covers. A mismatch is recorded without
        // stopping, and the lines of the first reading are returned for the caller to compare.
        const auto lines = read(part);
        EXPECT_EQ(read_from(platform::XmlReader(std::string_view(part)), false), lines) << part;
        platform::XmlReader xml{std::string_view(part)};
        xml.use_general_path_only();
        EXPECT_EQ(read_from(std::move(xml), false), lines) << part;
        return lines;
    }

    // Opens the part and drains it into lines. A failure to open leaves a single "error: " line; a
    // failure while reading comes after the cells already handed out, so callers look at the last
    // line for it. The parser is taken by value because the cell reader takes it over.
    std::vector<std::string> read_from(platform::XmlReader xml, bool quick_roads = true) const {
        std::vector<std::string> out;
        auto opened = open_xlsx_cell_reader(std::move(xml), strings, formats, is_1904);
        if (!opened) {
            out.push_back("error: " + opened.error().message());
            return out;
        }
        XlsxCellReader& reader = opened.value();
        // The switch sits on the opened reader, so opening has already run by the time it is set;
        // only the reading of cells differs between the two settings.
        reader.quick_roads = quick_roads;
        // Bounds a reader that fails to reach its end: after 1000 calls the lines finish with "no
        // end" and the test fails instead of hanging. A test part may therefore hold at most 999
        // cells, the last call being the one that reports the end.
        for (int guard = 0; guard < 1000; ++guard) {
            auto cell = next_xlsx_cell(reader);
            if (!cell) {
                out.push_back("error: " + cell.error().message());
                return out;
            }
            // A successful result without a cell means the end of the sheet data, as distinct from
            // the failed result above.
            if (!cell.value()) {
                out.push_back("end");
                return out;
            }
            out.push_back(std::to_string(cell.value()->row) + "," + std::to_string(cell.value()->column) + " " +
                          describe(cell.value()->value));
        }
        out.push_back("no end");
        return out;
    }

    // The one cell of a sheet whose sheetData holds `cells` in one row; the
    // same with a long comment after the row, which lets the parser's fast
    // path see the whole cell.
    std::string one(const std::string& cells) const {
        // The filler adds 200 dots after the row, so plenty of input follows the cell. In the
        // plain form the part ends soon after it, which exercises the reading near the end of the
        // input. Both must give the same text.
        const std::string padded = one_in("<worksheet><sheetData><row>" + cells + "</row><!--" + std::string(200, '.') +
                                          "--></sheetData></worksheet>");
        const std::string plain = one_in("<worksheet><sheetData><row>" + cells + "</row></sheetData></worksheet>");
        EXPECT_EQ(padded, plain) << cells;
        return plain;
    }

    // Reduces the lines to what a table states. For "0,0 Float 12" and "end" the result is "Float
    // 12": the cut is at the first blank, so blanks inside a text survive. A lone line, such as an
    // error on opening or in the first cell, is returned whole. Anything else is joined with " | "
    // after each line, so two cells give a string ending in "end | ".
    std::string one_in(const std::string& part) const {
        const auto lines = read_checked(part);
        if (lines.size() == 2 && lines[1] == "end") return lines[0].substr(lines[0].find(' ') + 1);
        if (lines.size() == 1) return lines[0];
        std::string all;
        for (const auto& l : lines) all += l + " | ";
        return all;
    }
};

// Adds an XML declaration and a default namespace, which the bare frames in Book::one leave out.
std::string sheet(const std::string& data) {
    return "<?xml version=\"1.0\"?><worksheet xmlns=\"x\"><sheetData>" + data + "</sheetData></worksheet>";
}

// Calls the conversion directly, without any XML around it; s and t are the attribute values as
// written, and an absent one is nullopt.
TEST(ConvertCellText, ByType) {
    Book book;
    struct Case {
        std::string text;
        std::optional<std::string> s, t;
        std::string result;
    };
    using O = std::optional<std::string>;
    const O none;
    // What an unusable text does depends on the type. Without "t" a text that is no number stays a
    // text, while under "n" it is an error. An empty text is Empty without a type and for n, s and
    // b, but an empty string for str and d. A string index must not wrap: 18446744073709551616 is
    // 2^64 and would otherwise land on "zero", whereas leading zeros are harmless however many
    // there are. Some literals are split so that a following hex digit does not join the escape.
    const std::vector<Case> cases = {
        {"", none, none, "Empty"},
        {"1.5", none, none, "Float 1.5"},
        {"-2e3", none, none, "Float -2000"},
        {"12345678901234567890", none, none, "Float 12345678901234567000"},
        {"inf", none, none, "Float inf"},
        {"abc", none, none, "Text 'abc'"},
        // XML white space around a number is dropped; a text stays as written.
        {" 1", none, none, "Float 1"},
        {"\n0.7", none, none, "Float 0.7"},
        {"\r\n1.5e1\t ", none, O("n"), "Float 15"},
        {"\t-2\n", O("3"), O("n"), "DateTime -2 1900"},
        {"  ", none, none, "Text '  '"},
        {" 1 2 ", none, none, "Text ' 1 2 '"},
        {"\xC2\xA0" "1", none, none, "Text '\xC2\xA0" "1'"},  // no XML white space
        {"  ", none, O("n"), "error: Parse float error: invalid float literal"},
        {"\f1", none, O("n"), "error: Parse float error: invalid float literal"},
        {"0x10", none, none, "Text '0x10'"},
        {"", none, O("n"), "Empty"},
        {"7", none, O("n"), "Float 7"},
        {"abc", none, O("n"), "error: Parse float error: invalid float literal"},
        {"44000", O("3"), none, "DateTime 44000 1900"},
        {"0.5", O("4"), O("n"), "TimeDelta 0.5 1900"},
        {"44000", O("9"), none, "Float 44000"},          // index past the formats: no kind
        {"44000", O("x"), none, "Float 44000"},          // unparsable index: format 0
        {"44000", O("+3"), none, "Float 44000"},         // a sign is not a digit
        {"44000", O("99999999999999999999"), none, "Float 44000"},  // overflow: format 0
        {"", O("3"), none, "Empty"},
        {"1", none, O("s"), "Shared 'one'"},
        {"", none, O("s"), "Empty"},
        {"\n2\r\n", none, O("s"), "Shared 'two'"},
        {"3", none, O("s"), "error: Cell string index not found in shared strings table"},
        // An index that is no unsigned decimal number points at no string.
        {"x", none, O("s"), "error: Cell string index not found in shared strings table"},
        {"-1", none, O("s"), "error: Cell string index not found in shared strings table"},
        {"+1", none, O("s"), "error: Cell string index not found in shared strings table"},
        {"1.0", none, O("s"), "error: Cell string index not found in shared strings table"},
        {"1 1", none, O("s"), "error: Cell string index not found in shared strings table"},
        {" ", none, O("s"), "error: Cell string index not found in shared strings table"},
        {"18446744073709551616", none, O("s"), "error: Cell string index not found in shared strings table"},
        {"00000000000000000000001", none, O("s"), "Shared 'one'"},
        {"10000000000000000000001", none, O("s"), "error: Cell string index not found in shared strings table"},
        {"1", none, O("b"), "Bool true"},
        {"0", none, O("b"), "Bool false"},
        {" TRUE ", none, O("b"), "Bool true"},
        {"\xC2\xA0" "fAlSe\xE3\x80\x80", none, O("b"), "Bool false"},  // Unicode blanks trimmed
        {"  ", none, O("b"), "Empty"},
        {"yes", none, O("b"), "error: Unrecognized boolean cell value: yes"},
        {" 2 ", none, O("b"), "error: Unrecognized boolean cell value:  2 "},
        {"#N/A", none, O("e"), "Error #N/A"},
        {"#DIV/0!", none, O("e"), "Error #DIV/0!"},
        {"#n/a", none, O("e"), "error: Unsupported cell error value '#n/a'"},
        {"#DATA!", none, O("e"), "error: Unsupported cell error value '#DATA!'"},
        {"", none, O("str"), "Text ''"},
        {"a_x0041_b", none, O("str"), "Text 'aAb'"},
        {"2024-01-02T03:04:05", none, O("d"), "DateText '2024-01-02T03:04:05'"},
        {"not a date", none, O("d"), "DateText 'not a date'"},
        {"", none, O("d"), "DateText ''"},
        {"1", none, O("x"), "error: Unknown cell 't' attribute: \"x\""},
        {"1", none, O(""), "error: Unknown cell 't' attribute: \"\""},
        {"1", none, O("S"), "error: Unknown cell 't' attribute: \"S\""},
        {"1", none, O("inlineStr"), "error: Unknown cell 't' attribute: \"inlineStr\""},
    };
    for (const auto& c : cases) {
        // Absent and empty attributes must stay apart: no "t" means a number or text, while an
        // empty "t" is an unknown type. The views point into the table's own strings, which
        // outlive the call.
        std::optional<std::string_view> s, t;
        if (c.s) s = *c.s;
        if (c.t) t = *c.t;
        auto r = convert_cell_text(book.strings, book.formats, book.is_1904, c.text, s, t);
        const std::string got = r ? describe(r.value()) : "error: " + r.error().message();
        EXPECT_EQ(got, c.result) << "text '" << c.text << "' s=" << c.s.value_or("-") << " t=" << c.t.value_or("-");
    }
}

TEST(ConvertCellText, SharedTextBorrowsTheTableEntry) {
    Book book;
    auto r = convert_cell_text(book.strings, book.formats, false, "2", std::nullopt, "s");
    ASSERT_TRUE(r.has_value());
    // Comparing addresses, not characters, is what shows that the text was not copied. The value
    // is thus usable only while the table lives.
    EXPECT_EQ(&r.value().as_text(), &book.strings[2]);
    EXPECT_EQ(book.strings[2].use_count(), 1u) << "borrowing takes no reference";
}

TEST(ConvertCellText, DateSystemIsCopied) {
    Book book;
    // The flag is passed as true while the Book's own stays false, so the 1904 in the result can
    // only come from the argument. The serial number itself stays 1; no days are added to move
    // between the two date systems.
    auto r = convert_cell_text(book.strings, book.formats, true, "1", std::string_view("3"), std::nullopt);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(describe(r.value()), "DateTime 1 1904");
}

TEST(ParseErrorLiteral, Literals) {
    const std::vector<std::pair<std::string, CellErrorValue>> good = {
        {"#DIV/0!", CellErrorValue::DivisionByZero}, {"#N/A", CellErrorValue::NotAvailable},
        {"#NAME?", CellErrorValue::BadName},         {"#NULL!", CellErrorValue::NullIntersection},
        {"#NUM!", CellErrorValue::BadNumber},        {"#REF!", CellErrorValue::BadReference},
        {"#VALUE!", CellErrorValue::BadValue},
    };
    for (const auto& [text, value] : good) EXPECT_EQ(parse_error_literal(text).value(), value) << text;
    // Matching is exact: lower case, a blank on either side and the empty text are all refused,
    // and the error carries the text just as it was given.
    for (const std::string bad : {"#n/a", " #N/A", "#N/A ", "#DATA!", "", "#GETTING_DATA"}) {
        auto r = parse_error_literal(bad);
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(r.error(), E(E::UnsupportedCellError{bad}));
    }
}

TEST(ResolveXmlEntity, PredefinedAndCharacterReferences) {
    // Starting from "x" shows that each call appends to the text and does not replace it. The
    // names come without '&' and ';'. Decimal 65 is A, hex 42 is B, and hex 20AC becomes the three
    // UTF-8 bytes E2 82 AC.
    std::string text = "x";
    for (const char* name : {"quot", "apos", "amp", "lt", "gt", "#65", "#x42", "#x20AC"})
        ASSERT_TRUE(resolve_xml_entity(name, text).has_value()) << name;
    EXPECT_EQ(text, "x\"'&<>AB\xE2\x82\xAC");

    auto unknown = resolve_xml_entity("nbsp", text);
    ASSERT_FALSE(unknown.has_value());
    EXPECT_TRUE(unknown.error().holds<E::Xml>());
    // The message puts the '&' and ';' back around the name.
    EXPECT_EQ(unknown.error().message(), "Xml error: at 0..0: unrecognized entity `&nbsp;`");

    // 0x110000 is one past 0x10FFFF, the last Unicode code point.
    auto bad = resolve_xml_entity("#x110000", text);
    ASSERT_FALSE(bad.has_value());
    EXPECT_TRUE(bad.error().holds<E::Xml>());
    EXPECT_EQ(text, "x\"'&<>AB\xE2\x82\xAC") << "a failure appends nothing";
}

// The same conversions reached through the reader. Each cell goes through Book::one, hence through
// six readings: three roads, with and without the filler.
TEST(CellReader, ValuesByType) {
    Book book;
    struct Case {
        std::string cell;
        std::string result;
    };
    // The children decide the value in their order, the last one winning: a formula after a value
    // leaves Empty, and a "v" after an "is" replaces its text. An "is" is read whatever "t" says,
    // but a "v" under inlineStr or is gives Empty. A style alone makes no value, so a cell without
    // children is Empty even with a date format.
    const std::vector<Case> cases = {
        {R"(<c r="B2" t="s"><v>1</v></c>)", "Shared 'one'"},
        {R"(<c r="A1"/>)", "Empty"},
        {R"(<c r="A1" s="3"/>)", "Empty"},
        {R"(<c><v>12</v></c>)", "Float 12"},
        {R"(<c><v>-0.25</v></c>)", "Float -0.25"},
        {R"(<c><v>abc</v></c>)", "Text 'abc'"},
        {R"(<c s="3"><v>45000</v></c>)", "DateTime 45000 1900"},
        {R"(<c s="4"><v>1.5</v></c>)", "TimeDelta 1.5 1900"},
        {R"(<c s="9"><v>45000</v></c>)", "Float 45000"},
        {R"(<c s="ab"><v>45000</v></c>)", "Float 45000"},
        {R"(<c t="b"><v> TRUE </v></c>)", "Bool true"},
        {R"(<c t="b"><v>0</v></c>)", "Bool false"},
        {R"(<c t="e"><v>#REF!</v></c>)", "Error #REF!"},
        {R"(<c t="s"><v></v></c>)", "Empty"},
        {R"(<c t="s"><v>x</v></c>)", "error: Cell string index not found in shared strings table"},
        {R"(<c t="str"><v>a&amp;b</v></c>)", "Text 'a&b'"},
        {R"(<c t="str"><v></v></c>)", "Text ''"},
        {R"(<c t="str"><v/></c>)", "Text ''"},
        {R"(<c t="d"><v></v></c>)", "DateText ''"},
        {R"(<c t="d"><v>2024-02-29T12:00:00</v></c>)", "DateText '2024-02-29T12:00:00'"},
        {R"(<c><v></v></c>)", "Empty"},
        {R"(<c t="n"><v/></c>)", "Empty"},
        {R"(<c t="inlineStr"><is><t>hello</t></is></c>)", "Text 'hello'"},
        {R"(<c t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c>)", "Text 'ab'"},
        {R"(<c t="inlineStr"><is></is></c>)", "Text ''"},
        {R"(<c t="inlineStr"><v>1</v></c>)", "Empty"},
        {R"(<c t="is"><v>1</v></c>)", "Empty"},
        {R"(<c><is><t>no type needed</t></is></c>)", "Text 'no type needed'"},
        {R"(<c t="n"><is><t>t is not consulted</t></is></c>)", "Text 't is not consulted'"},
        // Formula first, value second: the value.  The other way round: Empty.
        {R"(<c><f>SUM(A1:A2)</f><v>3</v></c>)", "Float 3"},
        {R"(<c><v>3</v><f>SUM(A1:A2)</f></c>)", "Empty"},
        {R"(<c><f t="shared" ref="A1:A3" si="0"/><v>4</v></c>)", "Float 4"},
        {R"(<c><f><f>nested</f></f><v>5</v></c>)", "Float 5"},
        // A later child replaces an earlier one.
        {R"(<c t="str"><v>first</v><v>second</v></c>)", "Text 'second'"},
        {R"(<c><is><t>a</t></is><v>2</v></c>)", "Float 2"},
        // Text, comments and processing instructions between the children.
        {"<c>\n  <!-- note --><?pi x?>\n  <v>6</v>\n</c>", "Float 6"},
        // Prefixed elements are matched by their local names.
        {R"(<x:c r="C1" t="s"><x:v>2</x:v></x:c>)", "Shared 'two'"},
        {R"(<c><x:f>1+1</x:f><x:v>2</x:v></c>)", "Float 2"},
        // Attributes: a repeated name counts again and replaces the earlier value.
        {R"(<c t="s" t="n"><v>1</v></c>)", "Float 1"},
        {R"(<c foo="1" t="s"><v>1</v></c>)", "Shared 'one'"},
        {R"(<c t='b'><v>1</v></c>)", "Bool true"},
    };
    for (const auto& c : cases) EXPECT_EQ(book.one(c.cell), c.result) << c.cell;
}

TEST(CellReader, ValuePaths) {
    Book book;
    struct Case {
        std::string cell;
        std::string result;
    };
    // How an element ends depends on its full name as opened. In "<x:v>a</v>b</x:v>" the plain end
    // tag does not close it, so the text is ab; in "<v><v>7</v>8</v>" the inner end tag has the
    // same name and closes the value at 7. References are resolved before conversion, so "&#57;"
    // is index 9, which the three strings do not have. A number of 39 digits is rounded to the
    // nearest double and printed with zeros after its significant digits.
    const std::vector<Case> cases = {
        // Numbers, indexes, booleans and error literals: one text event is
        // taken as written; anything else is the whole text, references
        // resolved and CDATA included, as the file spells the value.
        {R"(<c><v>1&#48;</v></c>)", "Float 10"},
        {R"(<c><v>&#49;&#50;</v></c>)", "Float 12"},
        {R"(<c><v>&#x37;</v></c>)", "Float 7"},
        {R"(<c><v><![CDATA[42]]></v></c>)", "Float 42"},
        {R"(<c t="n"><v>4<![CDATA[2]]></v></c>)", "Float 42"},
        {R"(<c t="b"><v>&#49;</v></c>)", "Bool true"},
        {R"(<c t="s"><v>&#49;</v></c>)", "Shared 'one'"},
        {R"(<c t="e"><v>#N&#47;A</v></c>)", "Error #N/A"},
        {R"(<c><v>1&amp;2</v></c>)", "Text '1&2'"},
        {R"(<c><v>a&amp;b</v></c>)", "Text 'a&b'"},
        {R"(<c><v>&amp;2</v></c>)", "Text '&2'"},
        {R"(<c><v><!-- c -->7</v></c>)", "Float 7"},
        {R"(<c><v>7<!-- c --></v></c>)", "Float 7"},
        {R"(<c><v><x>7</x>8</v></c>)", "Float 78"},
        {R"(<c><v><v>7</v>8</v></c>)", "Float 7"},  // the first end tag of that name ends it
        {R"(<c><v>1<?pi?>2</v></c>)", "Float 12"},
        {"<c><v>a\r\nb</v></c>", "Text 'a\r\nb'"},  // one text event: as written
        {"<c><v>a\r\n&amp;b</v></c>", "Text 'a\n&b'"},  // the whole text: line ends normalised
        {R"(<c><v>1&bogus;</v></c>)", "error: Xml error: at 0..0: unrecognized entity `&bogus;`"},
        {R"(<c t="s"><v>&#57;</v></c>)", "error: Cell string index not found in shared strings table"},
        {"<c><v>1\r\n</v></c>", "Float 1"},  // white space around a number
        // The full text path resolves references, normalises line ends and
        // collects text inside nested elements; CDATA and comments are skipped.
        {R"(<c t="str"><v>&lt;a&gt; &#x41;&#66; &quot;q&quot; &apos;</v></c>)", "Text '<a> AB \"q\" ''"},
        {"<c t=\"str\"><v>a\r\nb\rc</v></c>", "Text 'a\nb\nc'"},
        {R"(<c t="str"><v>a<x>b</x>c<![CDATA[d]]><!--e-->f</v></c>)", "Text 'abcf'"},
        {R"(<c t="d"><v>2024&#45;01&#45;02</v></c>)", "DateText '2024-01-02'"},
        {R"(<c t="str"><x:v>a</v>b</x:v></c>)", "Text 'ab'"},
        {R"(<c t="str"><v>a&bogus;b</v></c>)", "error: Xml error: at 0..0: unrecognized entity `&bogus;`"},
        // Near the usual "<v>text</v></c>": the same values by the events.
        {R"(<c><v>1</v ></c>)", "Float 1"},
        {R"(<c><v>1</v></c >)", "Float 1"},
        {R"(<c><v>1</v><f>2</f></c>)", "Empty"},
        {R"(<c><v >1</v></c>)", "Float 1"},
        {R"(<c t="e"><v>#N/A</v></c>)", "Error #N/A"},
        {R"(<c t="e"><v>#BAD</v></c>)", "error: Unsupported cell error value '#BAD'"},
        {R"(<c t="b"><v>yes</v></c>)", "error: Unrecognized boolean cell value: yes"},
        {R"(<c t="n"><v>1x</v></c>)", "error: Parse float error: invalid float literal"},
        {R"(<c t="s"><v>99</v></c>)", "error: Cell string index not found in shared strings table"},
        {R"(<c><v>123456789012345678901234567890123456789</v></c>)", "Float 123456789012345680000000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(book.one(c.cell), c.result) << c.cell;
}

// Forms near the usual cell, whose quick reading must give what the events
// give: Book::one reads each with and without the fast path in view.
const std::vector<std::pair<std::string, std::string>> near_usual_cells = {
    {R"(<c t="s"><v>2</v></c>)", "Shared 'two'"},
    {R"(<c t="s"><v>3</v></c>)", "error: Cell string index not found in shared strings table"},
    {R"(<c t="s"><v>-1</v></c>)", "error: Cell string index not found in shared strings table"},
    {R"(<c t="s"><v>18446744073709551617</v></c>)", "error: Cell string index not found in shared strings table"},
    {"<c t=\"s\"><v>\n1</v></c>", "Shared 'one'"},
    {"<c><v>\n0.7</v></c>", "Float 0.7"},
    {"<c t=\"n\"><v> 6 </v></c>", "Float 6"},
    {R"(<c><v>1&#48;</v></c>)", "Float 10"},
    {R"(<c t="b"><v>1</v></c>)", "Bool true"},
    {R"(<c t="b"><v>0</v></c>)", "Bool false"},
    {R"(<c t="b"><v>2</v></c>)", "error: Unrecognized boolean cell value: 2"},
    {R"(<c t="b"><v>False</v></c>)", "Bool false"},
    {R"(<c t="b"><v>10</v></c>)", "error: Unrecognized boolean cell value: 10"},
    {R"(<c t="n"><v>12</v></c>)", "Float 12"},
    {R"(<c t="n"><v>1e3</v></c>)", "Float 1000"},
    {R"(<c t="n"><v>abc</v></c>)", "error: Parse float error: invalid float literal"},
    {R"(<c><v>-944083.6814873277</v></c>)", "Float -944083.6814873277"},
    {R"(<c><v>1 2</v></c>)", "Text '1 2'"},
    {R"(<c s="3" t="n"><v>2.5</v></c>)", "DateTime 2.5 1900"},
    {R"(<c s="5"><v>2.5</v></c>)", "Float 2.5"},
    {R"(<c r="A1" t="inlineStr"><is><t>plain</t></is></c>)", "Text 'plain'"},
    {R"(<c r="A1" t="is"><is><t>x</t></is></c>)", "Text 'x'"},
    {R"(<c r="A1" t="inlineStr"><is><t> blanks at the ends </t></is></c>)", "Text 'blanks at the ends'"},
    {"<c t=\"inlineStr\"><is><t>\ttab</t></is></c>", "Text 'tab'"},
    {"<c t=\"inlineStr\"><is><t>line\n</t></is></c>", "Text 'line'"},
    {"<c t=\"inlineStr\"><is><t>a\tb\nc d</t></is></c>", "Text 'a\tb\nc d'"},
    {"<c t=\"inlineStr\"><is><t>a\r\nb\rc</t></is></c>", "Text 'a\nb\nc'"},
    {R"(<c t="inlineStr"><is><t>a_x0041_b</t></is></c>)", "Text 'aAb'"},
    {R"(<c t="inlineStr"><is><t>a_x</t></is></c>)", "Text 'a_x'"},
    {R"(<c t="inlineStr"><is><t>a_b_</t></is></c>)", "Text 'a_b_'"},
    {R"(<c t="inlineStr"><is><t>_</t></is></c>)", "Text '_'"},
    {R"(<c t="inlineStr"><is><t>a&amp;b</t></is></c>)", "Text 'a&b'"},
    {R"(<c t="inlineStr"><is><t></t></is></c>)", "Text ''"},
    {R"(<c t="inlineStr"><is><t xml:space="preserve"> kept </t></is></c>)", "Text ' kept '"},
    {R"(<c t="inlineStr"><is><t>a</t><t>b</t></is></c>)", "Text 'ab'"},
    {R"(<c t="inlineStr"><is><t>x</t><rPh><t>y</t></rPh></is></c>)", "Text 'x'"},
    {R"(<c t="inlineStr"><is><t>x</t></is ></c>)", "Text 'x'"},
    {R"(<c t="inlineStr"><is><t>x</t ></is></c>)", "Text 'x'"},
    {R"(<c t="inlineStr"><is><t>x</t></is></c >)", "Text 'x'"},
    {R"(<c t="inlineStr"><is ><t>x</t></is></c>)", "Text 'x'"},
    {R"(<c t="inlineStr"><is><t>x</t></is><v>1</v></c>)", "Empty"},
    {R"(<c t="inlineStr"><is><t>x</t></is><f>1</f></c>)", "Empty"},
    {R"(<c t="inlineStr"><x:is><x:t>x</x:t></x:is></c>)", "Text 'x'"},
    {R"(<x:c t="inlineStr"><is><t>x</t></is></x:c>)", "Text 'x'"},
    {R"(<c t="inlineStr"><is><t><!--n-->x</t></is></c>)", "Text 'x'"},
    {R"(<c t="inlineStr"><is><t><![CDATA[ <x> ]]></t></is></c>)", "Text '<x>'"},
    {R"(<c t="str"><is><t>x</t></is></c>)", "Text 'x'"},
    {R"(<c t="inlineStr"><is><t>a text far longer than one block of the search</t></is></c>)",
     "Text 'a text far longer than one block of the search'"},
    {R"(<c t="inlineStr"><is><t>a</t></is></c><c t="inlineStr"><is><t>b</t></is></c>)", "0,0 Text 'a' | 0,1 Text 'b' | end | "},
    {R"(<c t="inlineStr"><is><t>x</t></is>)", "error: Unexpected end of xml, expecting '</c>'"},
};

// The table lies outside the test because BufferBoundariesInsideCells reads the same forms again.
// In it, blanks at the ends of an inline text are dropped, inside CDATA too, unless
// xml:space="preserve" is given, and text under rPh does not count.
TEST(CellReader, NearTheUsualForm) {
    Book book;
    for (const auto& [cell, result] : near_usual_cells) EXPECT_EQ(book.one(cell), result) << cell;
}

// Start tags near the usual form of a cell, whose quick reading of "r", "s"
// and "t" must give what the general scan gives.
TEST(CellReader, StartTagsNearTheUsualForm) {
    Book book;
    // The scan of a cell's attributes stops once three of r, s and t have been counted, repeats
    // included. With r, t, r the third replaces the first and the cell is C1; with r, t, s, r the
    // fourth is not looked at, so B1 stays and even a bare "r" there passes. Other names, x:t
    // among them, are skipped uncounted, which is why "s" still works in fourth place after x.
    // Positions in attribute messages count from just after the element name: in ' r="B1" t="s"
    // junk' the j is at 14.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(<c r="B1" s="3" t="n"><v>45000</v></c>)", "0,1 DateTime 45000 1900"},
        {R"(<c t="s" s="3" r="C4"><v>1</v></c>)", "3,2 Shared 'one'"},
        {R"(<c r='B1' t='s'><v>1</v></c>)", "0,1 Shared 'one'"},
        {R"(<c r="B1" t='s'><v>1</v></c>)", "0,1 Shared 'one'"},
        {R"(<c r="B'1" t="s"><v>1</v></c>)", "error: Expecting alphanumeric character, got 27"},
        {R"(<c  r="B1" t="s"><v>1</v></c>)", "0,1 Shared 'one'"},
        {"<c r=\"B1\"\tt=\"s\"><v>1</v></c>", "0,1 Shared 'one'"},
        {"<c\nr=\"B1\" t=\"s\"><v>1</v></c>", "0,1 Shared 'one'"},
        {R"(<c r="B1" t="s" ><v>1</v></c>)", "0,1 Shared 'one'"},
        {R"(<c r = "B1" t="s"><v>1</v></c>)", "0,1 Shared 'one'"},
        {R"(<c r="B1"t="s"><v>1</v></c>)", "0,1 Shared 'one'"},
        {R"(<c r="B1" t="s" r="C1"><v>1</v></c>)", "0,2 Shared 'one'"},
        {R"(<c r="B1" t="s" s="0" r="C1"><v>1</v></c>)", "0,1 Shared 'one'"},
        {R"(<c r="B1" t="s" s="0" r><v>1</v></c>)", "0,1 Shared 'one'"},
        {R"(<c r="B1" t="s" junk><v>1</v></c>)",
         "error: Xml attribute error: position 14: attribute key must be directly followed by `=` or space"},
        {R"(<c r="B1" x:t="s"><v>1</v></c>)", "0,1 Float 1"},
        {R"(<c r="B1" x="1" t="n" s="3"><v>1</v></c>)", "0,1 DateTime 1 1900"},
        {R"(<c r="B1" cm="1" t="s"><v>1</v></c>)", "0,1 Shared 'one'"},
        {R"(<c r="B1" rr="C1"><v>1</v></c>)", "0,1 Float 1"},
        {R"(<c r="B1" t="s"/>)", "0,1 Empty"},
        {R"(<c r="B1" t="s&amp;"><v>1</v></c>)", R"(error: Unknown cell 't' attribute: "s&amp;")"},
        {R"(<c r="B1" t=""><v>1</v></c>)", R"(error: Unknown cell 't' attribute: "")"},
        {R"(<c r="" t="s"><v>1</v></c>)", "error: Range is missing the expected row component."},
        {R"(<c r="7"><v>1</v></c>)", "error: Range is missing the expected column component."},
        {R"(<c r="b2"><v>1</v></c>)", "1,1 Float 1"},
        {R"(<c r="B2x"><v>1</v></c>)", "error: Expecting alphanumeric character, got 78"},
        {R"(<c r=B1><v>1</v></c>)",
         "error: Xml attribute error: position 3: attribute value must be enclosed in `\"` or `'`"},
        {R"(<c s="3"><v>1</v></c>)", "0,0 DateTime 1 1900"},
        {R"(<c s=""><v>1</v></c>)", "0,0 Float 1"},
        {R"(<c s="x"><v>1</v></c>)", "0,0 Float 1"},
        {R"(<c><v>1</v></c>)", "0,0 Float 1"},
    };
    // Unlike Book::one this keeps the position in front of the value, since reading "r" is half of
    // what these cases are about.
    const auto lines_of = [&](const std::string& part) {
        std::string all;
        for (const auto& l : book.read_checked(part)) all += (all.empty() ? "" : " | ") + l;
        return all;
    };
    for (const auto& [cell, result] : cases) {
        const std::string plain = lines_of("<worksheet><sheetData><row>" + cell + "</row></sheetData></worksheet>");
        const std::string padded = lines_of("<worksheet><sheetData><row>" + cell + "</row><!--" +
                                            std::string(200, '.') + "--></sheetData></worksheet>");
        EXPECT_EQ(padded, plain) << cell;
        // Only the first line is compared, which is the cell or its error; the "end" after it is
        // cut off. Without a separator find gives npos and the whole text is kept.
        EXPECT_EQ(plain.substr(0, plain.find(" | ")), result) << cell;
    }
}

// The same forms in one part, read whole, by the general road alone and
// through small reads into a small buffer: every read gives the same cells,
// whichever tokens the fast path saw whole.
TEST(CellReader, BufferBoundariesInsideCells) {
    Book book;
    std::string rows;
    // Four copies put the same forms at different offsets in the part, so a given read size cuts
    // them in different places.
    for (int copy = 0; copy < 4; ++copy) {
        rows += "<row>";
        // Cases that end in an error are left out, because the first of them would stop the
        // reading and hide the cells behind it. rfind with position 0 tests only the beginning of
        // the string.
        for (const auto& [cell, result] : near_usual_cells)
            if (result.rfind("error", 0) != 0) rows += cell;
        rows += "</row>";
    }
    const std::string part = sheet(rows);
    const auto whole = book.read_checked(part);
    // These two checks keep the comparisons below from passing on little or nothing: a part that
    // failed early, or ran into the limit of read_from, would give equal but useless lines.
    ASSERT_GT(whole.size(), 100u);
    ASSERT_EQ(whole.back(), "end");
    // The quick cell roads over the parser's general road, the pairing that read_checked does not
    // run.
    EXPECT_EQ(book.read_general(part), whole);
    // From one byte a read up to 5000, so that tokens are cut at many points in the small steps
    // and arrive in larger pieces in the others.
    for (const std::size_t step : {1, 3, 7, 31, 100, 333, 1000, 5000})
        EXPECT_EQ(book.read_trickled(part, step), whole) << step;
}

TEST(CellReader, Positions) {
    // The reader carries a current row and a next column from cell to cell. In the row with r="5",
    // C9 puts its own cell at 8,2 and moves the column on to 3, yet the next cell is back in row
    // 4: the row of a cell reference holds for that one cell.
    Book book;
    using V = std::vector<std::string>;
    // Rows and cells without references follow each other.
    EXPECT_EQ(book.read_checked(sheet("<row><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row>")),
              (V{"0,0 Float 1", "0,1 Float 2", "1,0 Float 3", "end"}));
    // A cell reference sets the column but not the row.
    EXPECT_EQ(book.read_checked(sheet(R"(<row r="5"><c r="C9"><v>1</v></c><c><v>2</v></c></row>)")),
              (V{"8,2 Float 1", "4,3 Float 2", "end"}));
    // A row reference sets the row; the next row without one follows it,
    // whatever row its cells' references name.
    EXPECT_EQ(book.read_checked(sheet(R"(<row r="3"><c><v>1</v></c></row><row><c r="B7"><v>2</v></c><c><v>3</v></c></row>)")),
              (V{"2,0 Float 1", "6,1 Float 2", "3,2 Float 3", "end"}));
    // Empty cells are handed out too and take their place.
    EXPECT_EQ(book.read_checked(sheet(R"(<row r="2"><c r="A2"/><c/><c><v>1</v></c></row>)")),
              (V{"1,0 Empty", "1,1 Empty", "1,2 Float 1", "end"}));
    // A cell outside any row; a row's reference leaves the column alone.
    EXPECT_EQ(book.read_checked(sheet(R"(<c><v>1</v></c><row spans="1:2" r="4" ht="15"><c><v>2</v></c></row>)")),
              (V{"0,0 Float 1", "3,1 Float 2", "end"}));
    // Empty rows still count.
    EXPECT_EQ(book.read_checked(sheet(R"(<row/><row></row><row><c><v>1</v></c></row>)")), (V{"2,0 Float 1", "end"}));
    // Row numbers up to 32 bits; one past them fails instead of wrapping
    // onto row 1 (and overwriting its cells).
    EXPECT_EQ(book.read_checked(sheet(R"(<row r="4294967296"><c><v>1</v></c></row>)")),
              (V{"4294967295,0 Float 1", "end"}));
    // One above the last accepted row; reduced to 32 bits it would be 1, the first row.
    EXPECT_EQ(book.read_checked(sheet(R"(<row r="4294967297"><c><v>1</v></c></row>)")),
              (V{"error: row number overflow"}));
    // Cells before the faulty one are still handed out, so a caller may hold part of a sheet when
    // the error arrives.
    EXPECT_EQ(book.read_checked(sheet(R"(<row><c r="A1"><v>1</v></c><c r="A4294967297"><v>2</v></c></row>)")),
              (V{"0,0 Float 1", "error: row number overflow"}));
    // MWLQKWW is the letter group after MWLQKWV, whose index 4294967295 is the last that fits in
    // 32 bits.
    EXPECT_EQ(book.read_checked(sheet(R"(<row><c r="MWLQKWW1"><v>1</v></c></row>)")),
              (V{"error: column number overflow"}));
    // Unknown elements between rows are skipped.
    EXPECT_EQ(book.read_checked(sheet(R"(<foo><bar/></foo><row><c><v>1</v></c></row>)")), (V{"0,0 Float 1", "end"}));
    // An empty sheetData.
    EXPECT_EQ(book.read_checked("<worksheet><sheetData/></worksheet>"), (V{"end"}));
}

// Start tags of rows near the usual form, whose quick reading of "r" must
// give what the general scan gives.
TEST(CellReader, RowStartTagsNearTheUsualForm) {
    Book book;
    // Here the first "r" wins and the scan stops at it: a second one is ignored, and junk behind
    // it goes unnoticed, whereas a cell's later "r" can replace the earlier. The value follows the
    // rules of parse_row_number, so the letters of "C3" are passed over and it means index 2.
    // Names such as rr and x:r are not "r", and the row then keeps its running number 0.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(<row r="3">)", "2,0 Float 1"},
        {R"(<row r='3'>)", "2,0 Float 1"},
        {R"(<row r="3" spans="1:1">)", "2,0 Float 1"},
        {R"(<row spans="1:1" r="3">)", "2,0 Float 1"},
        {R"(<row  r="3">)", "2,0 Float 1"},
        {"<row\tr=\"3\">", "2,0 Float 1"},
        {R"(<row r = "3">)", "2,0 Float 1"},
        {R"(<row r="3" r="5">)", "2,0 Float 1"},
        {R"(<row rr="3">)", "0,0 Float 1"},
        {R"(<row x:r="3">)", "0,0 Float 1"},
        {R"(<row r="">)", "error: Range is missing the expected row component."},
        {R"(<row r="C3">)", "2,0 Float 1"},
        {R"(<row r="3x">)", "error: Expecting alphanumeric character, got 78"},
        {R"(<row junk r="3">)", "0,0 Float 1"},  // one attribute named "junk r"
        {R"(<row r>)", "error: Xml attribute error: position 1: attribute key must be directly followed by `=` or space"},
        {R"(<row r="3" junk>)", "2,0 Float 1"},
    };
    for (const auto& [tag, result] : cases) {
        // Once with nothing after the row and once with the long comment, for the same reason as
        // in Book::one.
        for (const std::string& pad : {std::string(), "<!--" + std::string(200, '.') + "-->"}) {
            const auto lines = book.read_checked(sheet(tag + "<c><v>1</v></c></row>" + pad));
            // The first line is either the cell or the error of the row's start tag, whichever
            // came first.
            EXPECT_EQ(lines.front(), result) << tag;
        }
    }
}

// The end is reported at the end tag of sheetData and not at the end of the part; TruncatedParts
// shows the reverse, where that tag is missing and the reading fails.
TEST(CellReader, ReadingStopsAtTheEndOfSheetData) {
    Book book;
    // What follows sheetData is not read, even when it is broken.
    EXPECT_EQ(book.read_checked(R"(<worksheet><sheetData><row><c><v>1</v></c></row></sheetData><mergeCells><</worksheet>)"),
              (std::vector<std::string>{"0,0 Float 1", "end"}));
}

TEST(CellReader, Dimensions) {
    Book book;
    struct Case {
        std::string part;
        CellArea area;
    };
    // A sheet without a dimension gives the zero area, the same as one that names A1, so the two
    // cannot be told apart afterwards. Where two dimensions are given the later one stands: C1:D9
    // is {0, 2} to {8, 3}.
    const std::vector<Case> cases = {
        {"<worksheet><sheetData/></worksheet>", {}},
        {R"(<worksheet><dimension ref="B2:D5"/><sheetData/></worksheet>)", {{1, 1}, {4, 3}}},
        {R"(<worksheet><dimension ref="A1"/><sheetData/></worksheet>)", {}},
        {R"(<worksheet><dimension foo="x" ref="C3"/><sheetData/></worksheet>)", {{2, 2}, {2, 2}}},
        {R"(<worksheet><x:dimension ref="A1:B2"/><dimension ref="C1:D9"/><sheetData/></worksheet>)", {{0, 2}, {8, 3}}},
    };
    for (const auto& c : cases) {
        auto r = open_xlsx_cell_reader(platform::XmlReader(std::string_view(c.part)), book.strings, book.formats, false);
        ASSERT_TRUE(r.has_value()) << c.part << ": " << r.error().message();
        // The area is known as soon as the reader is open, before any cell is asked for, because
        // opening reads on to the start of sheetData.
        EXPECT_EQ(r.value().dimensions, c.area) << c.part;
    }
}

TEST(CellReader, OpeningErrors) {
    Book book;
    struct Case {
        std::string part;
        std::string error;
    };
    // A dimension may be missing, but one that is present must have a usable "ref". The root is
    // judged by its local name, so x:dialogsheet is reported without its prefix. In the last case
    // "<worksheet>" takes up bytes 0 to 10, so the tag left open starts at byte 11.
    const std::vector<Case> cases = {
        {"", "error: Unexpected end of xml, expecting '</worksheet>'"},
        {"<?xml version=\"1.0\"?><!-- only a comment -->", "error: Unexpected end of xml, expecting '</worksheet>'"},
        {R"(<dimension ref="A1"/>)", "error: Unexpected end of xml, expecting '</worksheet>'"},
        {R"(<chartsheet xmlns="x"><sheetPr/><drawing r:id="rId1"/></chartsheet>)", "error: Expecting a worksheet, got chartsheet"},
        {R"(<x:dialogsheet><x:sheetPr/></x:dialogsheet>)", "error: Expecting a worksheet, got dialogsheet"},
        {R"(<worksheet><dimension/><sheetData/></worksheet>)", "error: Expecting 'dimension' node"},
        {R"(<worksheet><dimension reff="A1"/><sheetData/></worksheet>)", "error: Expecting 'dimension' node"},
        {R"(<worksheet><dimension ref="A1:B2:C3"/><sheetData/></worksheet>)", "error: Range dimension must be lower than 2. Got 3"},
        {R"(<worksheet><dimension ref="A0"/><sheetData/></worksheet>)", "error: Range is missing the expected row component."},
        {R"(<worksheet><dimension ref/><sheetData/></worksheet>)",
         "error: Xml attribute error: position 1: attribute key must be directly followed by `=` or space"},
        {R"(<worksheet><sheetData)", "error: Xml error: syntax error: tag not closed: `>` not found before end of input (at byte 11)"},
    };
    for (const auto& c : cases) {
        const auto lines = book.read_checked(c.part);
        // Exactly one line shows that the failure came from opening: no cell and no "end" went
        // before it.
        ASSERT_EQ(lines.size(), 1u) << c.part;
        EXPECT_EQ(lines[0], c.error) << c.part;
    }
}

TEST(CellReader, ReadingErrors) {
    Book book;
    struct Case {
        std::string data;
        std::string error;
    };
    // The row and the cell read their references by different rules: "x" on a row has its letter
    // passed over and then lacks digits, while "1" on a cell lacks the column. A wrong child fails
    // the cell even after a good "v", since the reader goes on to the end tag of "c" before
    // handing anything out. Characters are reported in hex, so x is 78.
    const std::vector<Case> cases = {
        {R"(<row r="0"><c><v>1</v></c></row>)", "error: Range is missing the expected row component."},
        {R"(<row r="x"><c><v>1</v></c></row>)", "error: Range is missing the expected row component."},
        {R"(<row r="1x"><c><v>1</v></c></row>)", "error: Expecting alphanumeric character, got 78"},
        {R"(<row r><c><v>1</v></c></row>)",
         "error: Xml attribute error: position 1: attribute key must be directly followed by `=` or space"},
        {R"(<row><c r="1"><v>1</v></c></row>)", "error: Range is missing the expected column component."},
        {R"(<row><c r="A-1"><v>1</v></c></row>)", "error: Expecting alphanumeric character, got 2D"},
        {R"(<row><c r=A1><v>1</v></c></row>)",
         "error: Xml attribute error: position 3: attribute value must be enclosed in `\"` or `'`"},
        {R"(<row><c><x>1</x></c></row>)", "error: Expecting 'v, f, or is' node"},
        {R"(<row><c><v>1</v><t>1</t></c></row>)", "error: Expecting 'v, f, or is' node"},
        {R"(<row><c t="q"><v>1</v></c></row>)", "error: Unknown cell 't' attribute: \"q\""},
        {R"(<row><c t="b"><v>2</v></c></row>)", "error: Unrecognized boolean cell value: 2"},
        {R"(<row><c t="e"><v>#DATA!</v></c></row>)", "error: Unsupported cell error value '#DATA!'"},
        {R"(<row><c t="s"><v>7</v></c></row>)", "error: Cell string index not found in shared strings table"},
        {R"(<row><c t="n"><v>x</v></c></row>)", "error: Parse float error: invalid float literal"},
    };
    for (const auto& c : cases) {
        const auto lines = book.read_checked(sheet(c.data));
        ASSERT_FALSE(lines.empty());
        // The error is the last line, as cells read before it would stand in front.
        EXPECT_EQ(lines.back(), c.error) << c.data;
    }
    // An unknown "t" fails only when there is a value to convert.
    EXPECT_EQ(book.one(R"(<c t="q"/>)"), "Empty");
}

TEST(CellReader, TruncatedParts) {
    Book book;
    struct Case {
        std::string part;
        std::string error;
    };
    // The message names the end tag the reader was waiting for at that moment. After a complete
    // cell that is the one of sheetData, although the row is open as well; inside a cell it is
    // "c", and inside a value "v" or "t".
    const std::vector<Case> cases = {
        {"<worksheet><sheetData><row><c><v>1</v></c>", "error: Unexpected end of xml, expecting '</sheetData>'"},
        {"<worksheet><sheetData><row><c><v>1</v>", "error: Unexpected end of xml, expecting '</c>'"},
        {"<worksheet><sheetData><row><c><v>", "error: Unexpected end of xml, expecting '</v>'"},
        // The rest of a value is read, not skipped: its end tag is missing.
        {"<worksheet><sheetData><row><c><v>1", "error: Unexpected end of xml, expecting '</v>'"},
        {"<worksheet><sheetData><row><c><v>1&amp;", "error: Unexpected end of xml, expecting '</v>'"},
        {"<worksheet><sheetData><row><c t=\"str\"><v>abc", "error: Unexpected end of xml, expecting '</v>'"},
        {"<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>abc",
         "error: Unexpected end of xml, expecting '</t>'"},
    };
    for (const auto& c : cases) {
        const auto lines = book.read_checked(c.part);
        ASSERT_FALSE(lines.empty());
        // The first case hands out its complete cell before failing, so only the last line is the
        // error.
        EXPECT_EQ(lines.back(), c.error) << c.part;
    }
    // A value or formula whose end tag never comes: the parser's skip fails.
    for (const std::string part : {"<worksheet><sheetData><row><c><f>1",
                                   "<worksheet><sheetData><row><c t=\"inlineStr\"><v>1"}) {
        const auto lines = book.read_checked(part);
        ASSERT_FALSE(lines.empty());
        // Only the beginning of the message is compared. A formula is skipped, and so is a "v"
        // under inlineStr, which is why both fail in the parser's skip and not with the message of
        // the table above.
        EXPECT_EQ(lines.back().rfind("error: Xml error: ill-formed document: start tag not closed", 0), 0u)
            << part << " -> " << lines.back();
    }
}

TEST(CellReader, SharedStringCellsBorrow) {
    Book book;
    // Needs a name of its own: the reader keeps using a view of it through both calls below, so a
    // temporary would be gone too early.
    const std::string part = sheet(R"(<row><c t="s"><v>2</v></c><c t="s"><v>2</v></c></row>)");
    auto r = open_xlsx_cell_reader(platform::XmlReader(std::string_view(part)), book.strings, book.formats, false);
    ASSERT_TRUE(r.has_value());
    for (int i = 0; i < 2; ++i) {
        auto cell = next_xlsx_cell(r.value());
        // Two separate questions: whether the call succeeded, and whether it gave a cell or the
        // end.
        ASSERT_TRUE(cell.has_value() && cell.value().has_value());
        EXPECT_EQ(&cell.value()->value.as_text(), &book.strings[2]);
    }
    // Two cells have pointed at this entry and the reader is still open, yet the count is the
    // table's own single reference.
    EXPECT_EQ(book.strings[2].use_count(), 1u);
}

TEST(CellReader, DateSystem) {
    Book book;
    // Set before the reading, because read_from passes the flag on when it opens the part. Both
    // kinds of serial value carry it, and the numbers themselves are not shifted.
    book.is_1904 = true;
    EXPECT_EQ(book.one(R"(<c s="3"><v>0</v></c>)"), "DateTime 0 1904");
    EXPECT_EQ(book.one(R"(<c s="4"><v>2.25</v></c>)"), "TimeDelta 2.25 1904");
}

TEST(CellReader, EncodedParts) {
    Book book;
    // A UTF-16 part is transcoded by the parser; references and texts survive.
    const std::string utf8 = sheet(R"(<row><c r="B2" t="str"><v>caf&#233;</v></c></row>)");
    // The bytes FF FE mark little-endian UTF-16, where the low byte of each unit comes first.
    std::string utf16 = "\xFF\xFE";
    // Adding a zero byte to each character is correct only for ASCII. The part keeps to that by
    // writing the accented letter as "&#233;", which comes out as the UTF-8 bytes C3 A9 once the
    // reference is resolved.
    for (const char ch : utf8) {
        utf16.push_back(ch);
        utf16.push_back('\0');
    }
    EXPECT_EQ(book.read_checked(utf16), (std::vector<std::string>{"1,1 Text 'caf\xC3\xA9'", "end"}));
}

}  // namespace
}  // namespace lorvane::xlsx
