// Opening xlsb packages: the encryption probe, shared strings, styles, the
// workbook relationships and the workbook part, and every way each of them
// fails.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cfb_writer.hpp"
#include "platform/log.hpp"
#include "xlsb/workbook.hpp"
#include "xlsb_test_support.hpp"

namespace {

using namespace lorvane;
using namespace lorvane::testing;
using namespace lorvane::testing::xlsb;
using lorvane::xlsb::XlsbSheetEntry;

using namespace std::string_literals;

// Taken from the error type itself, so the truncation cases below compare against whatever text
// the library produces for an unexpected end of data and need no edit if that wording changes.
const std::string unexpected_eof = XlsbReadError(platform::IoError::unexpected_eof()).message();

std::string rels(std::vector<TestRelationship> list) { return relationships_xml(list); }

// The relationship type is fixed to the worksheet type whatever the target is, so a case can give
// a target in an unfamiliar folder while the declared type still says worksheet.
std::string sheet_rel(std::string id, std::string target) {
    return rels({{std::move(id), std::string(worksheet_type), std::move(target)}});
}

// The minimal package with another workbook part.
ZipParts with_workbook(const std::string& workbook) {
    // The relationships part stays the minimal one, which defines just rId1. A workbook passed in
    // here must use rId1 in its sheet records to open; any other id makes the lookup fail, which
    // is what the rId9 case relies on.
    ZipParts parts = minimal_xlsb_parts();
    set_part(parts, "xl/workbook.bin", workbook);
    return parts;
}

ZipParts with_part(const std::string& name, const std::string& data) {
    ZipParts parts = minimal_xlsb_parts();
    // Used both to replace a part the minimal package already has, such as the relationships, and
    // to add one it lacks, such as the styles or the shared strings.
    set_part(parts, name, data);
    return parts;
}

TEST(XlsbOpen, ContainerErrors) {
    // Both streams of an encrypted package are present. Their sizes fall on either side of the
    // compound file format's 4096-byte limit for small streams, 200 bytes below it and 5000 above.
    const auto encrypted =
        CfbWriter().add_stream("EncryptionInfo", pattern(200)).add_stream("EncryptedPackage", pattern(5000, 3)).build();
    // A compound file without the encryption streams. The probe must not call it password
    // protected; it has to fall through to the ZIP reader and fail there like any other file that
    // is not a ZIP.
    const auto xls = CfbWriter().add_stream("Workbook", pattern(600)).build();
    for (const auto source : all_sources) {
        SCOPED_TRACE(source_name(source));
        EXPECT_EQ(open_xlsb_via(source, encrypted).error().message(), "Workbook is password protected");
        // The empty input matters as much as the other two: the encryption probe must cope with
        // having no bytes to look at and leave the failure to the ZIP reader, so that all three
        // inputs give the same kind of error.
        for (const auto& bytes : {xls, std::vector<std::uint8_t>(1000, 'x'), std::vector<std::uint8_t>{}}) {
            const auto r = open_xlsb_via(source, bytes);
            ASSERT_FALSE(r);
            // Checks the kind of the error as well as its text: get returns a null pointer when
            // the error holds another alternative.
            EXPECT_NE(r.error().get<XlsbReadError::Zip>(), nullptr);
            EXPECT_TRUE(r.error().message().starts_with("Zip error: ")) << r.error().message();
        }
    }
}

// Every way opening fails on a package, with its message.
TEST(XlsbOpen, PartErrors) {
    struct Case {
        const char* name;
        ZipParts parts;
        std::string message;
    };
    // Takes the raw body, unlike defined_name, so a case can cut the record at a chosen place. The
    // body is 9 fixed bytes, the name as a wide string, a 4-byte formula length and the formula.
    // For the name "n" that is 9 + 6 bytes, so 2 more give the reported length 17, and a length
    // field with 2 formula bytes gives 21, one short of the 3 bytes it announces.
    const auto name_record = [](std::string body) { return record(39, body); };
    // Two kinds of length message appear here. A record length error gives the size of the whole
    // body: two extern sheets need 4 + 2 * 12 = 28 bytes and the case supplies 16. A wide string
    // error gives needed > available, counting the 4-byte character count on both sides: a name of
    // 5 characters needs 4 + 5 * 2 = 14 bytes, while the count and "S\0" leave 6.
    std::vector<Case> cases = {
        {"no workbook part", [] {
             ZipParts p = minimal_xlsb_parts();
             remove_part(p, "xl/workbook.bin");
             return p;
         }(), "File not found: 'xl/workbook.bin'"},
        {"workbook part ends in the sheet list", with_workbook(record(131) + bundle_sheet(0, "rId1", "S")),
         unexpected_eof},
        {"workbook part ends before a stop record", with_workbook(record(131) + record(144) + record(353)),
         unexpected_eof},
        {"visibility state 3", with_workbook(workbook_bin(bundle_sheet(3, "rId1", "S"))),
         "Unrecognized BoundSheet8:hsState: 3"},
        {"unknown sheet folder", [] {
             ZipParts p = minimal_xlsb_parts();
             // The target is joined to "xl/" before it is examined, so the message shows the full
             // path. The declared type is still worksheet, so this failure shows that the folder
             // decides the sheet kind.
             set_part(p, "xl/_rels/workbook.bin.rels", sheet_rel("rId1", "other/sheet1.bin"));
             return p;
         }(), "Unrecognized BoundSheet8:dt: xl/other/sheet1.bin"},
        {"relationship id not in the relationships", with_workbook(workbook_bin(bundle_sheet(0, "rId9", "S"))),
         "Unrecognized BrtBundleSh relationship id: rId9"},
        {"no relationships part", [] {
             ZipParts p = minimal_xlsb_parts();
             // A missing relationships part is not an error in itself. It acts as an empty set of
             // relationships, and opening fails later, when the sheet record asks for rId1, with
             // the same message as an unknown id.
             remove_part(p, "xl/_rels/workbook.bin.rels");
             return p;
         }(), "Unrecognized BrtBundleSh relationship id: rId1"},
        {"sheet record too short", with_workbook(workbook_bin(record(156, u32(0) + u32(1)))),
         "Unrecognized BrtBundleSh record length: 8"},
        {"relationship id past the sheet record",
         with_workbook(workbook_bin(record(156, u32(0) + u32(1) + u32(3) + "r\0I\0"s))),
         "Unrecognized BrtBundleSh record length: 16"},
        {"sheet name past the sheet record",
         with_workbook(workbook_bin(record(156, u32(0) + u32(1) + wide("rId1") + u32(5) + "S\0"s))),
         "Wide str length exceeds buffer length (14 > 6)"},
        {"empty workbook properties", with_workbook(workbook_bin(record(153) + bundle_sheet(0, "rId1", "S"))),
         "Unrecognized BrtWbProp record length: 0"},
        {"name record of 8 bytes", with_workbook(workbook_bin(bundle_sheet(0, "rId1", "S"), name_record(std::string(8, '\0')))),
         "Unrecognized BrtName record length: 8"},
        {"name past its record",
         with_workbook(workbook_bin(bundle_sheet(0, "rId1", "S"), name_record(std::string(9, '\0') + u32(2) + "a"))),
         "Wide str length exceeds buffer length (8 > 5)"},
        {"no formula length",
         with_workbook(workbook_bin(bundle_sheet(0, "rId1", "S"), name_record(std::string(9, '\0') + wide("n") + "\1\0"s))),
         "Unrecognized BrtName record length: 17"},
        {"formula past its record",
         with_workbook(workbook_bin(bundle_sheet(0, "rId1", "S"),
                                    name_record(std::string(9, '\0') + wide("n") + u32(3) + "\x1e\1"))),
         "Unrecognized BrtName record length: 21"},
        {"formula that cannot be decoded",
         with_workbook(workbook_bin(bundle_sheet(0, "rId1", "S"), defined_name("n", "\x21"s + u16(485)))),
         "Unsupported iftab 485"},
        {"extern sheets without a count", with_workbook(workbook_bin(bundle_sheet(0, "rId1", "S"), record(362, "\1\0"s))),
         "Unrecognized BrtExternSheet record length: 2"},
        {"fewer extern sheets than counted",
         with_workbook(workbook_bin(bundle_sheet(0, "rId1", "S"), record(362, u32(2) + std::string(12, '\0')))),
         "Unrecognized BrtExternSheet record length: 16"},
        {"shared strings fewer than counted",
         with_part("xl/sharedStrings.bin", record(159, u32(3) + u32(3)) + sst_item("a") + sst_item("b")),
         unexpected_eof},
        {"shared strings header too short", with_part("xl/sharedStrings.bin", record(159, u32(1))),
         "Unrecognized BrtBeginSst record length: 4"},
        {"empty shared string item",
         with_part("xl/sharedStrings.bin", record(159, u32(1) + u32(1)) + record(19)),
         "Unrecognized BrtSSTItem record length: 0"},
        {"shared string past its record",
         with_part("xl/sharedStrings.bin", record(159, u32(1) + u32(1)) + record(19, "\0"s + u32(4) + "ab")),
         "Wide str length exceeds buffer length (12 > 6)"},
        {"number formats without cell formats",
         with_part("xl/styles.bin", record(615, u32(1)) + fmt(164, "0.0") + record(616)), unexpected_eof},
        {"cell format too short", with_part("xl/styles.bin", record(617, u32(1)) + record(47, "\0\0\x0e"s)),
         "Unrecognized BrtXF record length: 3"},
        {"number format too short", with_part("xl/styles.bin", record(615, u32(1)) + record(44, "\xa4")),
         "Unrecognized BrtFmt record length: 1"},
        {"format code past its record", with_part("xl/styles.bin", record(615, u32(1)) + record(44, u16(164) + u32(9))),
         "Wide str length exceeds buffer length (22 > 4)"},
        {"cell format count too short", with_part("xl/styles.bin", record(617, "\1")),
         "Unrecognized BrtBeginCellXFs record length: 1"},
        {"malformed relationships",
         with_part("xl/_rels/workbook.bin.rels", "<Relationships></Relationships></Relationships>"),
         "Xml error: "},
        {"malformed relationship attribute",
         with_part("xl/_rels/workbook.bin.rels", "<Relationships><Relationship Id=rId1/></Relationships>"),
         "Xml attribute error: "},
        {"unknown entity in a target",
         with_part("xl/_rels/workbook.bin.rels",
                   "<Relationships><Relationship Id=\"rId1\" Target=\"a&nbsp;b\"/></Relationships>"),
         "Xml error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = zip_bytes(c.parts);
        for (const auto source : all_sources) {
            SCOPED_TRACE(source_name(source));
            const auto r = open_xlsb_via(source, bytes);
            // Must be fatal, because the lines below read the error of a result that would not
            // have one. It also ends the whole test, so the cases after a failing one are not run.
            ASSERT_FALSE(r);
            // An expected message ending in ": " is matched as a prefix, since the detail after it
            // comes from the XML parsing. Every other message must match in full, so a new case
            // whose full text ends this way would be checked too loosely.
            if (c.message.ends_with(": "))
                EXPECT_TRUE(r.error().message().starts_with(c.message)) << r.error().message();
            else
                EXPECT_EQ(r.error().message(), c.message);
        }
    }
}

TEST(XlsbOpen, SheetList) {
    ZipParts parts = minimal_xlsb_parts();
    // Sheet states 0, 1 and 2 become visible, hidden and very hidden. Ghost has no relationship
    // id, so it is dropped without an error and appears in neither of the lists expected below.
    // Workbook properties may stand before, between or after the sheet records.
    set_part(parts, "xl/workbook.bin",
             workbook_bin(wb_prop(true) + bundle_sheet(0, "rId1", "Data") + bundle_sheet_without_id("Ghost") +
                          bundle_sheet(1, "rId2", "Chart") + bundle_sheet(2, "rId3", "Dialog") +
                          bundle_sheet(0, "rId4", "Macro") + wb_prop(false) + wb_prop(true)));
    // Two of the types are a meaningless "x" and their sheets still get the right kind, taken from
    // the folder of the target. None of these four sheet parts except those in the minimal package
    // exist, so opening must not try to read them.
    set_part(parts, "xl/_rels/workbook.bin.rels",
             rels({{"rId1", std::string(worksheet_type), "worksheets/sheet2.bin"},
                   {"rId2", std::string(chartsheet_type), "chartsheets/sheet1.bin"},
                   {"rId3", "x", "dialogsheets/x.bin"},
                   {"rId4", "x", "macrosheets/sheet1.bin"}}));
    for (const auto& reader : open_all_ok(parts)) {
        const std::vector<SheetInfo> sheets = {
            {"Data", SheetKind::WorkSheet, SheetVisibility::Visible},
            {"Chart", SheetKind::ChartSheet, SheetVisibility::Hidden},
            {"Dialog", SheetKind::DialogSheet, SheetVisibility::VeryHidden},
            {"Macro", SheetKind::MacroSheet, SheetVisibility::Visible},
        };
        EXPECT_EQ(reader.metadata.sheets, sheets);
        const std::vector<XlsbSheetEntry> entries = {
            {"Data", "xl/worksheets/sheet2.bin"},
            {"Chart", "xl/chartsheets/sheet1.bin"},
            {"Dialog", "xl/dialogsheets/x.bin"},
            {"Macro", "xl/macrosheets/sheet1.bin"},
        };
        EXPECT_EQ(reader.sheets, entries);
        EXPECT_TRUE(reader.is_1904);  // the last workbook-properties record decides
        EXPECT_TRUE(reader.metadata.names.empty());
        EXPECT_EQ(reader.header_row, HeaderRowOption::all_rows());
        // Opening alone leaves this null.
        EXPECT_EQ(reader.properties, nullptr);
    }
}

TEST(XlsbOpen, ExternSheetNamesAndDefinedNames) {
    ZipParts parts = minimal_xlsb_parts();
    set_part(parts, "xl/workbook.bin",
             workbook_bin(bundle_sheet(0, "rId1", "First") + bundle_sheet_without_id("Skipped") +
                              bundle_sheet(0, "rId1", "Second"),
                          extern_sheet({{0, 5, 5}}) + defined_name("Early", "\x1e\x01\x00"s) +
                              extern_sheet({{0, -2, 0}, {0, -1, 0}, {0, -3, 0}, {0, 0, 0}, {0, 1, 1}, {0, 2, 2}}) +
                              record(353, "whatever") + defined_name("Later", "\x1e\x02\x00"s) + defined_name("") +
                              // First!$C$5 through the extern sheets read so far, then the
                              // name before it by its one-based index.
                              defined_name("Ref", "\x3a"s + u16(3) + u32(4) + u16(2)) +
                              defined_name("Again", "\x23"s + u32(4))));
    for (const auto& reader : open_all_ok(parts)) {
        // These six come from the second extern sheet record; the first record's single entry is
        // gone, so a later record replaces the earlier one. The first-sheet field picks the text:
        // -2 and -1 have their own markers, -3 is unknown, 0 and 1 are sheets. Skipped takes no
        // index, which makes Second number 1 and leaves 2 out of range.
        const std::vector<std::string> externs = {"#ThisWorkbook", "#InvalidWorkSheet", "#Unknown", "First",
                                                  "Second", "#Unknown"};
        EXPECT_EQ(reader.extern_sheets, externs);
        // Ref uses extern entry 3, which is First, with zero-based row 4 and column 2, giving
        // $C$5. Again refers to name 4 counting from one; the empty name counts as the third, so
        // the fourth is Ref.
        const std::vector<DefinedName> names = {
            {"Early", "1"}, {"Later", "2"}, {"", ""}, {"Ref", "First!$C$5"}, {"Again", "Ref"}};
        EXPECT_EQ(reader.metadata.names, names);
    }
}

// In the names loop an unknown record is reported (debug) and passed over;
// in the sheet loop it is passed over silently.  A stop record ends the
// reading at its type.
TEST(XlsbOpen, RecordsOfTheWorkbookPartThatAreNotRead) {
    std::vector<std::string> messages;
    // The sink is shared by the whole process and holds a reference to the local list, so it must
    // be removed before this test returns. The target filter keeps log lines from other components
    // out of the comparison.
    platform::set_log_sink([&](const platform::LogRecord& r) {
        if (r.target == "lorvane::xlsb") messages.emplace_back(r.message);
    });
    // This 353 record lies in the sheet list and must leave no message. The one logged below comes
    // from the second 353 record, after the end of the sheet list.
    const std::string sheets = record(353, "x") + bundle_sheet(0, "rId1", "Sheet1");
    for (const std::uint16_t stop : {132, 154, 155, 157, 384, 397, 549, 553, 594}) {
        SCOPED_TRACE(stop);
        messages.clear();
        // Nothing after the stop record's type: its length and body are
        // never read.
        auto parts = with_workbook(record(131) + sheets + record(144) + record(353, "y") + record(7777) +
                                   record_header(stop, 0).substr(0, stop < 128 ? 1 : 2));
        for (const auto& reader : open_all_ok(parts)) EXPECT_EQ(reader.metadata.sheets.size(), 1u);
        // One pair of messages for each time open_all_ok opens the package, which is three. A
        // change in how many ways it opens a package changes this list too.
        EXPECT_EQ(messages, (std::vector<std::string>{"Unsupported type 353", "Unsupported type 7777",
                                                      "Unsupported type 353", "Unsupported type 7777",
                                                      "Unsupported type 353", "Unsupported type 7777"}));
    }
    // An ASSERT in the loop above would return before this line and leave the sink pointing at a
    // destroyed list; the EXPECT checks let control reach it.
    platform::set_log_sink({});
}

TEST(XlsbOpen, SharedStrings) {
    struct Case {
        const char* name;
        std::string part;
        std::vector<std::string> strings;
    };
    // The second number of the header is the one that limits reading: 5 and 0 give no strings. The
    // stray "\xFF" and "\x80" bytes are incomplete records, so reading one step past the count
    // would fail the opening instead of passing unnoticed.
    const Case cases[] = {
        {"items in order, texts of any script",
         shared_strings_bin({"plain", "", "Лист", "\xF0\x9F\x98\x80 emoji"}), {"plain", "", "Лист", "\xF0\x9F\x98\x80 emoji"}},
        {"an item inside a future-record block is not counted",
         record(159, u32(2) + u32(2)) + sst_item("a") + record(35) + sst_item("hidden") + record(36) + sst_item("b"),
         {"a", "b"}},
        {"items past the count are not read",
         record(159, u32(1) + u32(1)) + sst_item("a") + sst_item("b") + "\xFF", {"a"}},
        {"a zero count reads nothing more", record(159, u32(5) + u32(0)) + "\x80", {}},
        {"rich-text runs after the text are ignored",
         record(159, u32(1) + u32(1)) + record(19, "\1" + wide("rich") + u32(2) + std::string(8, '\7')), {"rich"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& reader : open_all_ok(with_part("xl/sharedStrings.bin", c.part))) {
            // Fatal, so that the loop below cannot index past the end of a shorter list.
            ASSERT_EQ(reader.strings.size(), c.strings.size());
            for (std::size_t i = 0; i < c.strings.size(); ++i) EXPECT_EQ(reader.strings[i].view(), c.strings[i]);
        }
    }
    // A package without the part has no shared strings.
    for (const auto& reader : open_all_ok(minimal_xlsb_parts())) EXPECT_TRUE(reader.strings.empty());
}

TEST(XlsbOpen, CellFormatClasses) {
    using K = NumberFormatKind;
    // A built-in date id wins over a custom format of that id; a later
    // format of one id replaces the earlier one.
    const std::string part =
        styles_bin({{14, "0.00"}, {164, "yyyy-mm-dd"}, {165, "[h]:mm"}, {166, "0.0%"}, {167, "d/m/yyyy"}, {167, "0.00"}},
                   {0, 14, 22, 45, 46, 47, 164, 165, 166, 167, 168, 59});
    for (const auto& reader : open_all_ok(with_part("xl/styles.bin", part))) {
        // One class for each cell format, in order. Id 14 stays a date despite its custom "0.00",
        // 46 and "[h]:mm" are durations, 167 takes its second code "0.00" and so is no date, and
        // 168 and 59 have no custom format and fall back to Other.
        const std::vector<K> expected = {K::Other,    K::DateTime,  K::DateTime, K::DateTime,
                                         K::TimeDelta, K::DateTime, K::DateTime, K::TimeDelta,
                                         K::Other,    K::Other,     K::Other,    K::Other};
        EXPECT_EQ(reader.formats, expected);
    }
    // Cell formats before their count is reached are all read; a zero count
    // stops at once, whatever follows.
    for (const auto& reader : open_all_ok(with_part("xl/styles.bin", record(617, u32(0)) + "\xFF")))
        EXPECT_TRUE(reader.formats.empty());
    for (const auto& reader : open_all_ok(minimal_xlsb_parts())) EXPECT_TRUE(reader.formats.empty());
}

TEST(XlsbOpen, WorkbookRelationships) {
    // Covers an escaped ampersand, an element with a separate end tag, attributes in either order,
    // a repeated id, a prefixed element name and a relationship without a target.
    const std::string part =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"x\">"
        "<Relationship Id=\"rId1\" Type=\"t\" Target=\"worksheets/a&amp;b.bin\"/>"
        "<Relationship Id=\"rId2\" Target=\"worksheets/first.bin\"></Relationship>"
        "<Relationship Target=\"worksheets/replaced.bin\" Id=\"rId2\"/>"
        "<r:Relationship Id=\"rId3\" Target=\"worksheets/prefixed.bin\"/>"
        "<Relationship Id=\"rId4\"/>"
        "</Relationships>";
    ZipParts parts = minimal_xlsb_parts();
    set_part(parts, "xl/_rels/workbook.bin.rels", part);
    // The package has no part at this path and still opens, as sheet parts are not read until a
    // sheet is asked for.
    for (const auto& reader : open_all_ok(parts)) EXPECT_EQ(reader.sheets[0].path, "xl/worksheets/a&b.bin");

    // The reader does not show the relationship map, so it is parsed directly here, from an
    // archive holding nothing but this part.
    ZipParts bytes_parts;
    bytes_parts.emplace_back("xl/_rels/workbook.bin.rels", part);
    auto zip = std::move(platform::ZipArchive::open(std::make_unique<platform::MemorySource>(zip_bytes(bytes_parts))))
                   .value();
    const auto map = lorvane::xlsb::parse_xlsb_rels(zip).value();
    // The prefixed rId3 and the targetless rId4 are left out without an error, and the two entries
    // for rId2 share one key, where the later target wins.
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("rId1"), "worksheets/a&b.bin");
    EXPECT_EQ(map.at("rId2"), "worksheets/replaced.bin");
}

TEST(XlsbOpen, ReaderOwnsItsSourceAfterOpening) {
    for (const auto source : all_sources) {
        // The zipped bytes are a temporary that is gone after this statement, so the sheet read
        // below works only if the reader keeps its source alive itself.
        auto r = open_xlsb_via(source, zip_bytes(xlsb_with_cells(row_hdr(0) + cell_rk(0, 0x192))));
        ASSERT_TRUE(r);
        XlsbReader reader = std::move(r).value();  // moves keep the archive usable
        const auto range = lorvane::xlsb::sheet_range_by_name(reader, "Sheet1");
        ASSERT_TRUE(range) << range.error().message();
        // In an RK number the low two bits are flags: bit 1 marks an integer and bit 0 a division
        // by 100. 0x192 is 402, or 100 * 4 + 2, so the value is the integer 100, undivided.
        EXPECT_EQ(range->cells()[0], CellData::integer(100));
    }
}

}  // namespace
