// Opening ODS packages: the package checks, the content part's tables,
// visibility and named expressions, sheet lookup, the meta part's document
// properties, and the reader behind the dispatch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ods/format.hpp"
#include "ods/meta.hpp"
#include "ods_test_support.hpp"

namespace lorvane::testing {
namespace {

using Rows = std::vector<std::string>;
using ods::OdsReadError;

// Builds small ODS packages in memory, opens them and compares the sheets with their visibility,
// the named expressions, the cell ranges, the document properties or the error text. Many cases
// start from one valid package around one_table, with a part set or taken away by with_part() and
// without_part(). Sheet contents are compared as strings, the corners of the range first and then
// its cells, with - for an empty one. Document properties are read in a second step from an opened
// reader, and the last test goes through ods::format and the FormatReader it returns.
const std::string one_table = ods_content(ods_table("Data", ods_row(float_cell("1"))));

// The list comes in by value, so the caller's package stays as it was and one good package can
// serve a whole table of cases.
ZipParts with_part(ZipParts parts, std::string name, std::string data) {
    set_part(parts, name, std::move(data));
    return parts;
}
ZipParts without_part(ZipParts parts, std::string_view name) {
    remove_part(parts, name);
    return parts;
}

TEST(OdsPackage, Checks) {
    struct Case {
        const char* why;
        ZipParts parts;
        std::string message;
    };
    const ZipParts good = ods_parts(one_table);
    // The first 46 bytes of mimetype decide, 46 being the length of the spreadsheet type. The
    // presentation type has 47, so the listed bytes stop one short of its end; the text type has
    // 39, so reading it hits the end of the file. The password check comes before the search for
    // content.xml, hence the encrypted package without content reports the password. In the
    // malformed manifest the first closing tag ends the root, and the error falls on the second,
    // at byte 19 + 4 = 23.
    const std::vector<Case> cases = {
        {"a presentation", with_part(good, "mimetype", "application/vnd.oasis.opendocument.presentation"),
         "Invalid MIME type: [97, 112, 112, 108, 105, 99, 97, 116, 105, 111, 110, 47, 118, 110, 100, 46, 111, 97, 115, "
         "105, 115, 46, 111, 112, 101, 110, 100, 111, 99, 117, 109, 101, 110, 116, 46, 112, 114, 101, 115, 101, 110, "
         "116, 97, 116, 105, 111]"},
        {"a text document", with_part(good, "mimetype", "application/vnd.oasis.opendocument.text"),
         "I/O error: " + platform::IoError::unexpected_eof().message()},
        {"no mimetype", without_part(good, "mimetype"), "'mimetype' file not found in archive"},
        {"no manifest", without_part(good, "META-INF/manifest.xml"),
         "'META-INF/manifest.xml' file not found in archive"},
        {"no content", without_part(good, "content.xml"), "'content.xml' file not found in archive"},
        {"encrypted", with_part(good, "META-INF/manifest.xml",
                                ods_manifest("<manifest:file-entry manifest:full-path=\"content.xml\">"
                                             "<manifest:encryption-data/></manifest:file-entry>")),
         "Workbook is password protected"},
        {"encrypted, content missing too",
         without_part(with_part(good, "META-INF/manifest.xml",
                                ods_manifest("<manifest:file-entry><manifest:encryption-data/></manifest:file-entry>")),
                      "content.xml"),
         "Workbook is password protected"},
        {"malformed manifest", with_part(good, "META-INF/manifest.xml", "<manifest:manifest></a></b>"),
         "Xml error: ill-formed document: close tag `</b>` does not match any open tag (at byte 23)"},
        {"no archive", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // An empty list stands for input that is no archive. Its error is checked by kind alone,
        // so the wording is left open.
        if (c.parts.empty()) {
            auto r = ods::open_ods(std::make_unique<platform::MemorySource>(lorvane::test::bytes_of("not a zip")));
            ASSERT_FALSE(r.has_value());
            EXPECT_NE(r.error().template get<OdsReadError::Zip>(), nullptr);
            continue;
        }
        EXPECT_EQ(open_ods_error(c.parts).message(), c.message);
    }
}

TEST(OdsPackage, OpensWhatItShould) {
    const ZipParts good = ods_parts(one_table);
    // A template passes because its type begins with the 46 bytes of the plain spreadsheet type.
    // Encryption data counts inside a file entry; directly under the manifest it does not make the
    // package encrypted.
    const std::vector<std::pair<const char*, ZipParts>> cases = {
        {"a template", with_part(good, "mimetype", "application/vnd.oasis.opendocument.spreadsheet-template")},
        {"encryption data before any file entry",
         with_part(good, "META-INF/manifest.xml",
                   "<manifest:manifest><manifest:encryption-data/></manifest:manifest>")},
        {"deflated members", [] {
             ZipParts parts = ods_parts(one_table);
             for (auto& p : parts) p.deflated = true;
             return parts;
         }()},
    };
    for (const auto& [why, parts] : cases) {
        SCOPED_TRACE(why);
        EXPECT_EQ(sheet_rows(open_ods_all_ok(parts)), (Rows{"(0,0)-(0,0)", "1"}));
    }
}

TEST(OdsContent, SheetsAndVisibility) {
    // A table is hidden by a named style whose display value is false. A style without that value,
    // like ta3, leaves the table visible, and so does a style name that is not defined, like ta9.
    const std::string styles =
        R"(<style:table-properties table:display="false"/>)"  // before any style: ignored
        R"(<style:style style:name="ta1" style:family="table"><style:table-properties table:display="true"/></style:style>)"
        R"(<style:style style:name="ta2" style:family="table"><style:table-properties table:display="false"/></style:style>)"
        R"(<style:style style:name="ta3"><style:table-properties/></style:style>)"
        R"(<style:style><style:table-properties table:display="false"/></style:style>)"
        R"(<style:style style:name="t&amp;4"><style:table-properties table:display="false"/></style:style>)";
    // Late stays visible although ta5 says false, because that style comes after the table and has
    // no effect on a table already read.
    const std::string body =
        ods_table("Shown", ods_row(float_cell("1")), R"( table:style-name="ta1")") +
        ods_table("Hidden", "", R"( table:style-name="ta2")") +
        ods_table("NoDisplay", "", R"( table:style-name="ta3")") +
        ods_table("NoStyle", "") +
        ods_table("Unknown", "", R"( table:style-name="ta9")") +
        ods_table("Esc&amp;aped", "", R"( table:style-name="t&amp;4")") +
        R"(<table:table>)" + ods_row(float_cell("9")) + R"(</table:table>)" +
        ods_table("Data", ods_row(float_cell("2"))) + ods_table("Data", ods_row(float_cell("3"))) +
        ods_table("Late", "", R"( table:style-name="ta5")") +
        R"(<office:automatic-styles><style:style style:name="ta5"><style:table-properties table:display="false"/></style:style></office:automatic-styles>)";
    const auto reader = open_ods_all_ok(ods_body(body, styles));
    using V = SheetVisibility;
    const auto sheet = [](const char* name, V v) { return SheetInfo{name, SheetKind::WorkSheet, v}; };
    EXPECT_EQ(reader.metadata.sheets,
              (std::vector<SheetInfo>{sheet("Shown", V::Visible), sheet("Hidden", V::Hidden),
                                      sheet("NoDisplay", V::Visible), sheet("NoStyle", V::Visible),
                                      sheet("Unknown", V::Visible), sheet("Esc&aped", V::Hidden),
                                      sheet("Data", V::Visible), sheet("Data", V::Visible), sheet("Late", V::Visible)}));
    // The later table of a name answers; the lookup is exact.
    EXPECT_EQ(sheet_rows(reader, "Data"), (Rows{"(0,0)-(0,0)", "3"}));
    EXPECT_EQ(sheet_rows(reader, "data"), (Rows{"error: Worksheet 'data' not found"}));
    EXPECT_EQ(sheet_rows(reader, "Hidden"), (Rows{"empty"}));
    EXPECT_EQ(sheet_rows(reader, "Esc&aped"), (Rows{"empty"}));
    // The rows of a table without a name belong to no sheet.
    EXPECT_EQ(reader.sheets.size(), 8u);
}

TEST(OdsContent, DisplayMustBeTrueOrFalse) {
    // Table A does not use ta1, yet opening fails: the value is parsed for the style itself, and
    // the bool parser refuses capitals.
    const auto error = open_ods_error(ods_body(
        ods_table("A", ""),
        R"(<style:style style:name="ta1"><style:table-properties table:display="TRUE"/></style:style>)"));
    EXPECT_EQ(error.message(), "Parse bool error: provided string was not `true` or `false`");
}

TEST(OdsContent, NamedExpressions) {
    // Either element accepts a cell range address or an expression, and the later attribute wins:
    // the third entry ends with its expression, the fourth with its address. A missing name
    // becomes an empty string, the base cell address is not used, and white space between the
    // elements is skipped.
    const std::string block =
        "<table:named-expressions>\n  "
        R"(<table:named-range table:name="Range" table:base-cell-address="$Data.$A$1" table:cell-range-address="$Data.$A$1:.$B$2"/>)"
        "\n  "
        R"(<table:named-expression table:name="Expr" table:expression="of:=[$Data.$A$1]*2"/>)"
        R"(<table:named-range table:cell-range-address="$Data.$C$1" table:expression="later"/>)"
        R"(<table:named-expression table:name="a&amp;b" table:expression="x" table:cell-range-address="&lt;y"></table:named-expression>)"
        "\n</table:named-expressions>";
    // A table's own named expressions are not read.
    const std::string inner = "<table:named-expressions><table:named-range table:name=\"Inner\"/>"
                              "</table:named-expressions>";
    const auto reader = open_ods_all_ok(ods_body(ods_table("Data", ods_row(float_cell("1")) + inner) + block));
    EXPECT_EQ(reader.metadata.names,
              (std::vector<DefinedName>{{"Range", "$Data.$A$1:.$B$2"}, {"Expr", "of:=[$Data.$A$1]*2"},
                                        {"", "later"}, {"a&b", "<y"}}));
}

TEST(OdsContent, ASecondBlockReplacesTheFirst) {
    // The names are not merged: One is gone, not listed before Two. A name without an address or
    // expression keeps an empty text.
    const auto reader = open_ods_all_ok(ods_body(
        R"(<table:named-expressions><table:named-range table:name="One"/></table:named-expressions>)"
        R"(<table:named-expressions><table:named-range table:name="Two"/></table:named-expressions>)"));
    EXPECT_EQ(reader.metadata.names, (std::vector<DefinedName>{{"Two", ""}}));
}

TEST(OdsContent, NamedExpressionErrors) {
    struct Case {
        const char* why;
        std::string block;
        std::string message;
    };
    // Text, a comment and a foreign element each stop the opening, and the message names the event
    // found; the white space in the earlier test did not. The entity fault is given by its
    // position in the attribute value, 0..3 for three characters.
    const std::vector<Case> cases = {
        {"text", "<table:named-expressions>x</table:named-expressions>",
         "Expecting 'table:named-expressions', found 'Text(x)'"},
        {"a comment", "<table:named-expressions><!--c--></table:named-expressions>",
         "Expecting 'table:named-expressions', found 'Comment(c)'"},
        {"another element", "<table:named-expressions><table:table/></table:named-expressions>",
         "Expecting 'table:named-expressions', found 'Start(table:table)'"},
        {"an unknown entity", R"(<table:named-expressions><table:named-range table:name="&x;"/></table:named-expressions>)",
         "Xml error: at 0..3: unrecognized entity `&x;`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(open_ods_error(ods_body(c.block)).message(), c.message);
    }
    // The input ends inside the block, after a complete named range, so the end of file is
    // reported and not taken for the end of the list.
    const std::string cut = R"(<?xml version="1.0"?><office:document-content)" + std::string(ods_namespaces) +
                            R"(><table:named-expressions><table:named-range table:name="a"/>)";
    EXPECT_EQ(open_ods_error(ods_parts(cut)).message(), "Expecting 'table:named-expressions', found 'Eof'");
}

TEST(OdsContent, MalformedContent) {
    // The first closing tag is taken for the open element; the second has nothing left to close
    // and starts at byte 3 + 4 = 7.
    EXPECT_EQ(open_ods_error(ods_parts("<a></a></b>")).message(),
              "Xml error: ill-formed document: close tag `</b>` does not match any open tag (at byte 7)");
    EXPECT_NE(open_ods_error(ods_parts(ods_content(R"(<table:table table:name="A" junk>)"))).get<OdsReadError::XmlAttribute>(),
              nullptr);
}

TEST(OdsContent, HeaderRowRecutsTheRange) {
    // The repeated empty row takes rows 0 and 1, and the empty cell takes column 0, so the values
    // lie at (2,1) and (3,1). Without a header row setting the range begins at the first filled
    // row.
    auto reader = open_ods_all_ok(ods_body(ods_table(
        "Data", ods_row(empty_cells(1), R"( table:number-rows-repeated="2")") +
                    ods_row(empty_cells(1) + float_cell("1")) + ods_row(empty_cells(1) + float_cell("2")))));
    EXPECT_EQ(sheet_rows(reader), (Rows{"(2,1)-(3,1)", "1", "2"}));
    // A changed header_row takes effect at the next range request, without reopening the package.
    // Start row 3 leaves one value, row 0 brings in the two empty rows, and row 4, past the last
    // one, gives an empty range and no error.
    reader.header_row = HeaderRowOption::start_at_row(3);
    EXPECT_EQ(sheet_rows(reader), (Rows{"(3,1)-(3,1)", "2"}));
    reader.header_row = HeaderRowOption::start_at_row(0);
    EXPECT_EQ(sheet_rows(reader), (Rows{"(0,1)-(3,1)", "-", "-", "1", "2"}));
    reader.header_row = HeaderRowOption::start_at_row(4);
    EXPECT_EQ(sheet_rows(reader), (Rows{"empty"}));
}

// --- meta.xml -------------------------------------------------------------

std::string meta_xml(std::string_view inner) {
    return R"(<?xml version="1.0" encoding="UTF-8"?><office:document-meta xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/"><office:meta>)" +
           std::string(inner) + "</office:meta></office:document-meta>";
}

Result<DocumentProperties, OdsReadError> properties_of(const ZipParts& parts) {
    // The package is opened first and must succeed: a faulty meta.xml does not keep the workbook
    // from opening, and its error shows up in this second step.
    return ods::read_document_properties(open_ods_all_ok(parts));
}

TEST(OdsMeta, Fields) {
    // Repeated fields differ: the last title and the last value of a custom property win, while
    // keywords are joined with a comma and a space. The title without a prefix, the statistics and
    // the custom property without a name are left out. Text inside nested elements counts, so Beta
    // and the exclamation mark are joined, and a carriage return with line feed becomes a line
    // feed.
    const std::string meta = meta_xml(
        "<meta:initial-creator>Ann</meta:initial-creator><dc:creator>Bob</dc:creator>"
        "<meta:creation-date>2024-01-02T03:04:05</meta:creation-date><dc:date>2024-02-03T04:05:06.5</dc:date>"
        "<dc:title>First</dc:title><dc:title>T &amp; &#233;</dc:title><title>unprefixed</title>"
        "<dc:subject>S</dc:subject><dc:description>line\r\none</dc:description>"
        "<meta:keyword>spreadsheet</meta:keyword><meta:keyword>budget</meta:keyword>"
        "<meta:editing-cycles>7</meta:editing-cycles><meta:generator>LibreOffice/7.4</meta:generator>"
        "<meta:document-statistic meta:table-count=\"1\"/>"
        "<meta:user-defined meta:name=\"Project\">Alpha</meta:user-defined>"
        "<meta:user-defined meta:name=\"Project\" meta:value-type=\"string\">Beta<b>!</b></meta:user-defined>"
        "<meta:user-defined meta:name=\"&lt;k&gt;\">v</meta:user-defined>"
        "<meta:user-defined>no name</meta:user-defined>");
    auto p = properties_of(with_part(ods_parts(one_table), "meta.xml", meta));
    ASSERT_TRUE(p.has_value()) << p.error().message();
    const DocumentProperties& d = p.value();
    EXPECT_EQ(d.creator, "Ann");
    EXPECT_EQ(d.last_modified_by, "Bob");
    EXPECT_EQ(d.created, "2024-01-02T03:04:05");
    EXPECT_EQ(d.modified, "2024-02-03T04:05:06.5");
    EXPECT_EQ(d.title, "T & \xC3\xA9");
    EXPECT_EQ(d.subject, "S");
    EXPECT_EQ(d.description, "line\none");
    EXPECT_EQ(d.keywords, "spreadsheet, budget");
    EXPECT_EQ(d.revision, "7");
    EXPECT_EQ(d.application, "LibreOffice/7.4");
    // No element of this part fills these seven, and they stay absent, not empty.
    for (const auto* absent : {&d.category, &d.content_status, &d.version, &d.app_version, &d.company, &d.template_,
                               &d.manager})
        EXPECT_FALSE(absent->has_value());
    EXPECT_EQ(d.custom_properties.size(), 2u);
    EXPECT_EQ(d.custom_properties.at("Project"), "Beta!");
    EXPECT_EQ(d.custom_properties.at("<k>"), "v");
}

TEST(OdsMeta, AbsentOrOddParts) {
    const auto none = properties_of(ods_parts(one_table));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none.value().title.has_value());
    EXPECT_FALSE(none.value().keywords.has_value());
    EXPECT_TRUE(none.value().custom_properties.empty());

    const auto cdata = properties_of(with_part(ods_parts(one_table), "meta.xml",
                                               meta_xml("<dc:title><![CDATA[x]]></dc:title>")));
    ASSERT_TRUE(cdata.has_value());
    // The element makes the title present, but the CDATA content is not taken up, so the text is
    // empty and not absent.
    EXPECT_EQ(cdata.value().title, "");

    struct Case {
        const char* why;
        std::string meta;
        std::string message;
    };
    // Unlike a missing part, XML that cannot be parsed fails the whole read. The first case cuts
    // the document before the closing office:meta tag, so the reader runs out of input.
    const std::vector<Case> failing = {
        {"cut inside a title", meta_xml("").substr(0, meta_xml("").find("</office:meta>")) + "<dc:title>abc",
         "Expecting 'office:meta' node, found end of xml file"},
        {"unknown entity", meta_xml("<dc:title>&nbsp;</dc:title>"), "Xml error: at 0..0: unrecognized entity `&nbsp;`"},
        {"bad character reference", meta_xml("<dc:title>&#xZZ;</dc:title>"),
         "Xml error: invalid character reference: #xZZ"},
        {"malformed user-defined", meta_xml("<meta:user-defined junk>x</meta:user-defined>"),
         "Xml attribute error: position 1: attribute key must be directly followed by `=` or space"},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.why);
        const auto p = properties_of(with_part(ods_parts(one_table), "meta.xml", c.meta));
        ASSERT_FALSE(p.has_value());
        EXPECT_EQ(p.error().message(), c.message);
    }
}

TEST(OdsMeta, SizeLimit) {
    const std::string title = meta_xml("<dc:title>big</dc:title>");
    // The spaces go after the closing tag, so the XML means the same at both sizes and the length
    // alone decides. size must not be below the length of title, or the subtraction would wrap.
    const auto padded = [&](std::size_t size) { return title + std::string(size - title.size(), ' '); };
    {
        WarningLog log;
        const auto p = properties_of(with_part(ods_parts(one_table), "meta.xml", padded(ods::META_XML_MAX_BYTES)));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p.value().title, "big");
        EXPECT_TRUE(log.lines.empty());
    }
    WarningLog log;
    // One byte past the limit the part is ignored with a warning: the call succeeds, but the title
    // is absent. Exactly 1048576 bytes were still read above.
    const auto p = properties_of(with_part(ods_parts(one_table), "meta.xml", padded(ods::META_XML_MAX_BYTES + 1)));
    ASSERT_TRUE(p.has_value());
    EXPECT_FALSE(p.value().title.has_value());
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.front(), "lorvane::ods: ignoring document properties, 'meta.xml' is larger than 1048576 bytes");
}

// A part that fails to unpack is treated like an oversized one, unlike malformed XML, which is an
// error.
TEST(OdsMeta, AnUnreadablePartIsLeftOutWithAWarning) {
    ZipParts parts = ods_parts(one_table);
    parts.emplace_back("meta.xml", meta_xml("<dc:title>x</dc:title>"), true, 5u);  // declared shorter than it is
    WarningLog log;
    const auto p = properties_of(parts);
    ASSERT_TRUE(p.has_value());
    EXPECT_FALSE(p.value().title.has_value());
    ASSERT_FALSE(log.lines.empty());
    // rfind from position 0 can match at the start alone, so this tests the prefix and leaves the
    // cause that follows it open.
    EXPECT_EQ(log.lines.front().rfind("lorvane::ods: ignoring document properties, 'meta.xml' could not be read: ", 0),
              0u);
}

// --- behind the dispatch --------------------------------------------------

TEST(OdsFormat, RecognisesAndServes) {
    const auto bytes = zip_bytes(ods_parts(one_table));
    const auto recognised = [](const std::vector<std::uint8_t>& b) {
        return ods::format.recognises(std::make_unique<platform::MemorySource>(b));
    };
    EXPECT_TRUE(recognised(bytes));
    EXPECT_TRUE(recognised(zip_bytes(
        with_part(ods_parts(one_table), "mimetype", "application/vnd.oasis.opendocument.spreadsheet-template"))));
    EXPECT_FALSE(recognised(zip_bytes(with_part(ods_parts(one_table), "mimetype", "application/vnd.oasis.opendocument.text"))));
    EXPECT_FALSE(recognised(zip_bytes(without_part(ods_parts(one_table), "mimetype"))));
    // The first two letters of a ZIP file are not enough, and input that is no archive gives a
    // plain false.
    EXPECT_FALSE(recognised(lorvane::test::bytes_of("PK not really")));

    auto opened = ods::format.open(std::make_unique<platform::MemorySource>(bytes));
    ASSERT_TRUE(opened.has_value());
    FormatReader& reader = *opened.value();
    EXPECT_EQ(reader.metadata().sheets.size(), 1u);
    const auto sheet = reader.sheet("Data");
    ASSERT_TRUE(sheet.has_value());
    EXPECT_EQ(range_rows(sheet.value().range), (Rows{"(0,0)-(0,0)", "1"}));
    EXPECT_FALSE(sheet.value().merged.has_value());
    // Errors that pass through the dispatch carry the prefix Ods error, which the direct calls in
    // the tests above do not show.
    EXPECT_EQ(reader.sheet_range("Nope").error().message(), "Ods error: Worksheet 'Nope' not found");
    EXPECT_TRUE(reader.properties().has_value());
    EXPECT_FALSE(reader.has_tables());

    const auto failed = ods::format.open(std::make_unique<platform::MemorySource>(
        zip_bytes(without_part(ods_parts(one_table), "content.xml"))));
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().message(), "Ods error: 'content.xml' file not found in archive");
}

}  // namespace
}  // namespace lorvane::testing
