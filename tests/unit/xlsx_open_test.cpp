// Opening xlsx packages: the package relationships, part lookup, the
// encryption probe, the workbook part and its relationships, and the shared
// strings.  Every fixture is read through a memory and a file source.  (The
// package layer's own pieces are tested in opc_*_test.cpp.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cfb_writer.hpp"
#include "opc/part_reader.hpp"
#include "platform/log.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/shared_strings.hpp"
#include "xlsx_package_writer.hpp"
#include "xlsx_test_support.hpp"

namespace {

using namespace lorvane::testing;
using lorvane::SheetInfo;
using lorvane::SheetKind;
using lorvane::SheetVisibility;
using lorvane::xlsx::SheetPart;
using lorvane::xlsx::XlsxReader;
using lorvane::xlsx::XlsxReadError;
using E = XlsxReadError;

// Copies each string's view into an owned std::string, so the result can be compared with a plain
// list of literals and stays valid after the reader is gone.
std::vector<std::string> texts(const XlsxReader& r) {
    std::vector<std::string> out;
    for (const auto& s : r.strings) out.emplace_back(s.view());
    return out;
}

// Returns the readers by value. The range-for loops below bind that temporary vector, which keeps
// the readers alive for the whole loop although the parts they were opened from may be temporaries
// too.
std::vector<XlsxReader> open_ok(const ZipParts& parts) { return open_all_ok(parts); }

// Replaces the workbook part and leaves the minimal package's relationships in place. A sheet in
// the inner XML therefore has to use a relationship id that the minimal package defines, such as
// the rId1 used below.
ZipParts with_workbook_inner(std::string_view inner) {
    auto parts = minimal_xlsx_parts();
    set_part(parts, "xl/workbook.xml", workbook_xml(inner));
    return parts;
}

// Takes the whole part rather than its entries, so a test can also pass a root element that is
// prefixed, truncated or missing.
ZipParts with_shared_strings(std::string sst) {
    auto parts = minimal_xlsx_parts();
    set_part(parts, "xl/sharedStrings.xml", std::move(sst));
    return parts;
}

// Wraps entries in a root element without uniqueCount. Tests about the count or about a broken
// root write the part out themselves.
std::string sst(std::string_view items) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
           std::string(items) + "</sst>";
}

// --- package ------------------------------------------------------------------

TEST(XlsxOpen, MinimalPackage) {
    for (const auto& r : open_ok(minimal_xlsx_parts())) {
        EXPECT_EQ(r.workbook_folder, "xl/");
        EXPECT_EQ(r.workbook_file, "workbook.xml");
        EXPECT_TRUE(r.strings.empty());
        EXPECT_TRUE(r.formats.empty());
        EXPECT_TRUE(r.styles.empty());
        // ASSERT rather than EXPECT, because the next line indexes element 0: a fatal failure
        // leaves the test before an empty vector is read. The same pairing recurs in the tests
        // below.
        ASSERT_EQ(r.sheets.size(), 1u);
        EXPECT_EQ(r.sheets[0], (SheetPart{"Sheet1", "xl/worksheets/sheet1.xml"}));
        ASSERT_EQ(r.metadata.sheets.size(), 1u);
        EXPECT_EQ(r.metadata.sheets[0], (SheetInfo{"Sheet1", SheetKind::WorkSheet, SheetVisibility::Visible}));
        EXPECT_TRUE(r.metadata.names.empty());
        // Opening leaves tables unset, which a caller can tell apart from a set but empty
        // collection.
        EXPECT_FALSE(r.tables.has_value());
        EXPECT_EQ(r.properties, nullptr);
        EXPECT_EQ(r.header_row, lorvane::HeaderRowOption::all_rows());
        EXPECT_FALSE(r.is_1904);
        // The name index has as many entries as the archive, so no entry is dropped or merged for
        // this package.
        EXPECT_EQ(r.part_names.size(), r.zip.size());
    }
}

// The target is spelled as it stands in the XML, still escaped; folder and file are what the
// reader should make of it. The folder is empty or ends in a slash, so that folder + file is a
// part name without further joining.
struct TargetCase {
    std::string target;
    std::string folder;
    std::string file;
};

TEST(XlsxOpen, WorkbookTargetSetsFolderAndFile) {
    // A leading slash is dropped and the rest is split after its last slash:
    // "/custom/deep/book.xml" gives "custom/deep/" and "book.xml". Without a slash the folder is
    // empty. A target that ends in a slash names no file, and "xl/" falls back to "workbook.xml".
    // Entities are decoded here, so "x&amp;y/" becomes "x&y/"; targets in the workbook's own
    // relationships are treated differently, see RelationshipValuesAreTakenAsWritten.
    const std::vector<TargetCase> cases = {
        {"xl/workbook.xml", "xl/", "workbook.xml"},
        {"/xl/workbook.xml", "xl/", "workbook.xml"},
        {"custom/book.xml", "custom/", "book.xml"},
        {"/custom/deep/book.xml", "custom/deep/", "book.xml"},
        {"book.xml", "", "book.xml"},
        {"/book.xml", "", "book.xml"},
        {"xl/", "xl/", "workbook.xml"},
        {"x&amp;y/book.xml", "x&y/", "book.xml"},
    };
    for (const auto& c : cases) {
        // Adds the row to any failure message, since the rows share the same checks and would
        // otherwise look alike in the output.
        SCOPED_TRACE(c.target);
        // The parts live where the target says; each carries a marker.
        ZipParts parts = {
            {"_rels/.rels", package_rels(c.target)},
            {c.folder + c.file, workbook_xml("<sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets>")},
            {c.folder + "_rels/" + c.file + ".rels",
             relationships_xml({{"rId1", std::string(worksheet_type), "sheet.xml"}})},
            {c.folder + "sharedStrings.xml", sst("<si><t>[" + c.file + "]</t></si>")},
        };
        for (const auto& r : open_ok(parts)) {
            EXPECT_EQ(r.workbook_folder, c.folder);
            EXPECT_EQ(r.workbook_file, c.file);
            // The marker holds the file name, so a match shows that the shared strings were looked
            // up in the workbook's own folder and not under a fixed "xl/".
            EXPECT_EQ(texts(r), std::vector<std::string>{"[" + c.file + "]"});
            ASSERT_EQ(r.sheets.size(), 1u);
            // Sheet targets are relative to the workbook's folder as well: "sheet.xml" under
            // "custom/deep/" resolves to "custom/deep/sheet.xml", and to plain "sheet.xml" when
            // the folder is empty.
            EXPECT_EQ(r.sheets[0].path, c.folder + "sheet.xml");
        }
    }
}

TEST(XlsxOpen, OfficeDocumentRelationshipIsFoundBySuffix) {
    // The types of rId1 and rId3 differ in their prefix and share the ending
    // "relationships/officeDocument", which is what counts. rId1 points to a part that the package
    // does not hold, so opening would fail if the first match were kept.
    const std::string rels = relationships_xml({
        {"rId1", "urn:other/relationships/officeDocument", "first/workbook.xml"},
        {"rId2", "http://example.com/relationships/officeDocumentX", "wrong/workbook.xml"},
        {"rId3", "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument", "xl/workbook.xml"},
        {"rId4", "http://example.com/metadata/core-properties", "docProps/core.xml"},
    });
    auto parts = minimal_xlsx_parts();
    set_part(parts, "_rels/.rels", rels);
    // The later of the two office-document relationships wins.
    for (const auto& r : open_ok(parts)) EXPECT_EQ(r.workbook_folder, "xl/");
}

// One element has the type without a target, the other the target without a type. The two halves
// are not combined across elements, so no usable relationship remains and the lookup fails.
TEST(XlsxOpen, RelationshipWithoutTargetOrTypeIsIgnored) {
    auto parts = minimal_xlsx_parts();
    set_part(parts, "_rels/.rels",
             "<Relationships><Relationship Id=\"a\" Type=\"x/relationships/officeDocument\"/>"
             "<Relationship Id=\"b\" Target=\"xl/workbook.xml\"/></Relationships>");
    expect_open_error(parts, E::index_of<E::RelationshipNotFound>, "Relationship not found");
}

// Lookups ask for names such as "xl/workbook.xml" while the archive stores "XL\Workbook.XML". Both
// have to compare equal once case and the direction of slashes are disregarded. The relationship
// parts and the shared strings go through the same comparison.
TEST(XlsxOpen, PartNamesIgnoreCaseAndBackslashes) {
    auto parts = minimal_xlsx_parts();
    rename_part(parts, "xl/workbook.xml", "XL\\Workbook.XML");
    rename_part(parts, "xl/_rels/workbook.xml.rels", "xl\\_rels\\Workbook.xml.rels");
    rename_part(parts, "_rels/.rels", "_RELS/.rels");
    set_part(parts, "Xl/SharedStrings.XML", sst("<si><t>found</t></si>"));
    for (const auto& r : open_ok(parts)) {
        // The shared strings are optional, so a failed lookup would give an empty list instead of
        // an error. Checking the text is what proves that the differently spelled name was found.
        EXPECT_EQ(texts(r), std::vector<std::string>{"found"});
        ASSERT_EQ(r.sheets.size(), 1u);
        EXPECT_EQ(r.sheets[0].name, "Sheet1");
    }
}

// The expected message carries the path that was asked for, so each block pins which lookup failed
// and how its path was built, not just that something was missing.
TEST(XlsxOpen, MissingParts) {
    {
        auto parts = minimal_xlsx_parts();
        remove_part(parts, "_rels/.rels");
        expect_open_error(parts, E::index_of<E::FileNotFound>, "File not found '_rels/.rels'");
    }
    {
        auto parts = minimal_xlsx_parts();
        remove_part(parts, "xl/_rels/workbook.xml.rels");
        expect_open_error(parts, E::index_of<E::FileNotFound>, "File not found 'xl/_rels/workbook.xml.rels'");
    }
    {
        // The rels part is looked for next to the workbook part, by its name.
        ZipParts parts = {{"_rels/.rels", package_rels("custom/book.xml")},
                          {"custom/book.xml", workbook_xml("")}};
        // The path is made of the workbook's folder, "_rels/", the workbook's file name and
        // ".rels". The part is required even though this workbook lists no sheets that would need
        // it.
        expect_open_error(parts, E::index_of<E::FileNotFound>, "File not found 'custom/_rels/book.xml.rels'");
    }
    {
        // No workbook part: no workbook, not one without sheets.
        auto parts = minimal_xlsx_parts();
        remove_part(parts, "xl/workbook.xml");
        expect_open_error(parts, E::index_of<E::FileNotFound>, "File not found 'xl/workbook.xml'");
    }
    {
        // The part the package relationships name, wherever it is.
        ZipParts parts = {{"_rels/.rels", package_rels("custom/book.xml")},
                          {"custom/_rels/book.xml.rels", relationships_xml({})}};
        expect_open_error(parts, E::index_of<E::FileNotFound>, "File not found 'custom/book.xml'");
    }
    {
        // Sheet parts are not opened while opening.
        auto parts = minimal_xlsx_parts();
        remove_part(parts, "xl/worksheets/sheet1.xml");
        // The sheet entry comes from the workbook part and its relationships alone. A missing
        // sheet part can therefore show up no earlier than when that sheet is read.
        for (const auto& r : open_ok(parts)) EXPECT_EQ(r.sheets.size(), 1u);
    }
}

TEST(XlsxOpen, PackageRelationshipErrors) {
    struct Case {
        std::string rels;
        std::size_t kind;
        std::string message;
    };
    // The scan runs to the closing Relationships tag. A usable officeDocument relationship does
    // not end it early, so the fourth row still fails for want of the end tag. A self-closed root
    // counts as both opened and closed and gives the "not found" error instead. Elements are
    // matched without their namespace prefix, as the pkg: row shows. In an attribute value the
    // reported range spans the entity: "&bogus;" has seven characters, hence 0..7.
    const std::vector<Case> cases = {
        {"", E::index_of<E::XmlEof>, "Unexpected end of xml, expecting '</Relationships>'"},
        {"<?xml version=\"1.0\"?><Other/>", E::index_of<E::XmlEof>,
         "Unexpected end of xml, expecting '</Relationships>'"},
        {"<Relationships>", E::index_of<E::XmlEof>, "Unexpected end of xml, expecting '</Relationships>'"},
        {"<Relationships><Relationship Id=\"r\" Type=\"a/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>",
         E::index_of<E::XmlEof>, "Unexpected end of xml, expecting '</Relationships>'"},
        {"<Relationships/>", E::index_of<E::RelationshipNotFound>, "Relationship not found"},
        {"<pkg:Relationships xmlns:pkg=\"u\"></pkg:Relationships>", E::index_of<E::RelationshipNotFound>,
         "Relationship not found"},
        {"<Relationships><Relationship Type/></Relationships>", E::index_of<E::XmlAttribute>,
         "Xml attribute error: position 1: attribute key must be directly followed by `=` or space"},
        {"<Relationships><Relationship Type=\"a/relationships/officeDocument\" Target=\"&bogus;\"/></Relationships>",
         E::index_of<E::Xml>, "Xml error: at 0..7: unrecognized entity `&bogus;`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rels);
        auto parts = minimal_xlsx_parts();
        set_part(parts, "_rels/.rels", c.rels);
        expect_open_error(parts, c.kind, c.message);
    }
}

TEST(XlsxOpen, MalformedXmlIsAnXmlError) {
    auto parts = minimal_xlsx_parts();
    // The end tags do not match the open element, which is malformed XML rather than data that
    // ends too soon. The kind is checked and the message is merely printed on failure, so its
    // wording may change; that is why expect_open_error is not used here.
    set_part(parts, "_rels/.rels", "<Relationships></Other></Other></Relationships>");
    for (const auto source : all_sources) {
        auto r = open_xlsx_via(source, parts);
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(r.error().holds<E::Xml>()) << r.error().message();
    }
}

TEST(XlsxOpen, NotAZipArchive) {
    for (const auto source : all_sources) {
        // No bytes at all, and bytes with no archive structure. Both have to come back as an error
        // value of the Zip kind, whichever source delivers them.
        for (const std::vector<std::uint8_t>& bytes :
             {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(1000, 'x')}) {
            auto r = open_xlsx_via(source, bytes);
            ASSERT_FALSE(r.has_value());
            EXPECT_TRUE(r.error().holds<E::Zip>());
            // Pins the prefix alone; the detail after it may differ between the two inputs.
            EXPECT_TRUE(r.error().message().starts_with("Zip error: invalid Zip archive: ")) << r.error().message();
        }
    }
}

TEST(XlsxOpen, EncryptedPackageIsRefused) {
    // Both fixtures are compound files, so the container format does not decide the outcome. The
    // presence of the EncryptedPackage stream does: with it the error is Password, without it the
    // bytes go on to the ZIP reader and fail there.
    const auto encrypted = CfbWriter()
                               .add_stream("EncryptionInfo", pattern(200))
                               .add_stream("EncryptedPackage", pattern(5000, 3))
                               .build();
    const auto workbook = CfbWriter().add_stream("Workbook", pattern(600)).build();
    for (const auto source : all_sources) {
        SCOPED_TRACE(source_name(source));
        auto r = open_xlsx_via(source, encrypted);
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(r.error().holds<E::Password>());
        EXPECT_EQ(r.error().message(), "Workbook is password protected");

        // A compound file without the stream (an xls workbook) is no ZIP.
        auto xls = open_xlsx_via(source, workbook);
        ASSERT_FALSE(xls.has_value());
        EXPECT_TRUE(xls.error().holds<E::Zip>());
    }
}

TEST(XlsxOpen, DamagedCompoundFileFallsThroughToZip) {
    auto bytes = CfbWriter().add_stream("EncryptedPackage", pattern(5000)).build();
    // A compound file header takes 512 bytes, so 600 bytes leave it whole plus 88 bytes of what
    // follows. The probe then recognises the format but cannot look up a stream. That failure is
    // not reported as such: the outcome is the ZIP error, as for any other input that is no
    // archive.
    bytes.resize(600);  // the header survives, the directory does not
    for (const auto source : all_sources) {
        auto r = open_xlsx_via(source, bytes);
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(r.error().holds<E::Zip>());
    }
}

TEST(XlsxOpen, ReaderOwnsItsSourceAfterOpening) {
    auto parts = minimal_xlsx_parts();
    set_part(parts, "xl/worksheets/sheet1.xml", worksheet_xml("<row r=\"1\"/>"));
    for (const auto source : all_sources) {
        auto r = open_xlsx_via(source, parts);
        ASSERT_TRUE(r.has_value());
        // The reader is moved out of the result before any sheet part is read. Everything a later
        // read needs (archive, part names, sheet paths) has to travel with it and must not refer
        // back to the moved-from object.
        XlsxReader reader = std::move(r).value();  // moves keep the archive usable
        auto part = lorvane::opc::open_part_reader(reader.zip, reader.sheets[0].path, reader.part_names);
        // Two layers are checked: the outer value tells whether the call succeeded, the inner one
        // whether there is a part reader to use. The loop dereferences the inner one, so both have
        // to hold first.
        ASSERT_TRUE(part.has_value() && part.value().has_value());
        int events = 0;
        for (;;) {
            auto ev = part.value()->next();
            ASSERT_TRUE(ev.has_value());
            // Reaching the end of the data is an ordinary event and not an error. The break comes
            // before the increment, so the end is not counted.
            if (ev.value()->is_eof()) break;
            ++events;
        }
        EXPECT_GT(events, 3);
    }
}

// --- workbook part --------------------------------------------------------------

ZipParts workbook_with_rels(std::string_view inner, const std::vector<TestRelationship>& rels) {
    // The sheet list and the relationships are replaced together, because each r:id in the inner
    // XML is resolved against the given list. The minimal package's own relationships are gone
    // afterwards.
    auto parts = with_workbook_inner(inner);
    set_part(parts, "xl/_rels/workbook.xml.rels", relationships_xml(rels));
    return parts;
}

TEST(XlsxWorkbook, SheetsInOrderWithKindsAndStates) {
    // The kind of a sheet follows the last segment of its relationship's type, so a bare
    // "worksheet" serves as well as a full URI, and both macro sheet types give MacroSheet. The id
    // attribute is accepted as r:id, relationships:id or plain id. A sheet without a state is
    // visible. Names are unescaped: "A&amp;B &#x263A;" becomes "A&B " followed by the three UTF-8
    // bytes E2 98 BA.
    const auto parts = workbook_with_rels(
        "<sheets>"
        "<sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
        "<sheet name=\"H\" sheetId=\"2\" state=\"hidden\" r:id=\"rId2\"/>"
        "<sheet name=\"VH\" sheetId=\"3\" state=\"veryHidden\" r:id=\"rId3\"/>"
        "<sheet name=\"Chart\" sheetId=\"4\" state=\"visible\" r:id=\"rId4\"/>"
        "<sheet name=\"Dlg\" sheetId=\"5\" id=\"rId5\"/>"
        "<x:sheet name=\"A&amp;B &#x263A;\" relationships:id=\"rId6\"/>"
        "<sheet name=\"M4\" sheetId=\"7\" r:id=\"rId7\"/>"
        "<sheet name=\"IM4\" sheetId=\"8\" state=\"hidden\" r:id=\"rId8\"/>"
        "</sheets>",
        {{"rId1", std::string(worksheet_type), "worksheets/sheet1.xml"},
         {"rId2", std::string(worksheet_type), "/xl/worksheets/sheet2.xml"},
         {"rId3", std::string(worksheet_type), "../elsewhere/sheet3.xml"},
         {"rId4", std::string(chartsheet_type), "chartsheets/sheet1.xml"},
         {"rId5", "http://example.com/dialogsheet", "dialog.xml"},
         {"rId6", "worksheet", "/root.xml"},
         {"rId7", "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet", "macrosheets/sheet1.xml"},
         {"rId8", "http://schemas.microsoft.com/office/2006/relationships/xlIntlMacrosheet", "macrosheets/intl.xml"}});
    const std::vector<SheetInfo> infos = {
        {"Data", SheetKind::WorkSheet, SheetVisibility::Visible},
        {"H", SheetKind::WorkSheet, SheetVisibility::Hidden},
        {"VH", SheetKind::WorkSheet, SheetVisibility::VeryHidden},
        {"Chart", SheetKind::ChartSheet, SheetVisibility::Visible},
        {"Dlg", SheetKind::DialogSheet, SheetVisibility::Visible},
        {"A&B \xE2\x98\xBA", SheetKind::WorkSheet, SheetVisibility::Visible},
        {"M4", SheetKind::MacroSheet, SheetVisibility::Visible},
        {"IM4", SheetKind::MacroSheet, SheetVisibility::Hidden},
    };
    // A target that starts with a slash is taken from the package root, so "/root.xml" becomes
    // "root.xml"; other targets get the workbook's folder in front. Dot segments are kept as they
    // are: "../elsewhere/sheet3.xml" becomes "xl/../elsewhere/sheet3.xml".
    const std::vector<SheetPart> sheet_parts = {
        {"Data", "xl/worksheets/sheet1.xml"}, {"H", "xl/worksheets/sheet2.xml"},
        {"VH", "xl/../elsewhere/sheet3.xml"}, {"Chart", "xl/chartsheets/sheet1.xml"},
        {"Dlg", "xl/dialog.xml"},             {"A&B \xE2\x98\xBA", "root.xml"},
        {"M4", "xl/macrosheets/sheet1.xml"},  {"IM4", "xl/macrosheets/intl.xml"},
    };
    for (const auto& r : open_ok(parts)) {
        EXPECT_EQ(r.metadata.sheets, infos);
        EXPECT_EQ(r.sheets, sheet_parts);
    }
}

TEST(XlsxWorkbook, SheetErrors) {
    struct Case {
        std::string sheet;
        std::size_t kind;
        std::string message;
    };
    // States are compared with exact case, and an empty state is an error, unlike an absent one,
    // which means visible. For an unknown type the message names the resolved part path and not
    // the type. Attribute positions count from just after the element name: in ' name="S"
    // r:id=rId1' the space is 0, r:id starts at 10, and the unquoted value at 15.
    const std::vector<Case> cases = {
        {"<sheet name=\"S\" state=\"VeryHidden\" r:id=\"rId1\"/>", E::index_of<E::Unrecognized>,
         "Unrecognized sheet:state: VeryHidden"},
        {"<sheet name=\"S\" state=\"\" r:id=\"rId1\"/>", E::index_of<E::Unrecognized>, "Unrecognized sheet:state: "},
        {"<sheet name=\"S\" r:id=\"rId2\"/>", E::index_of<E::Unrecognized>,
         "Unrecognized sheet:type: xl/macrosheets/sheet1.xml"},
        {"<sheet name=\"S\" r:id=\"rId4\"/>", E::index_of<E::Unrecognized>,
         "Unrecognized sheet:type: xl/macrosheets/sheet2.xml"},
        {"<sheet name=\"S\" r:id=\"rId3\"/>", E::index_of<E::Unrecognized>, "Unrecognized sheet:type: xl/empty.xml"},
        {"<sheet name=\"S\" r:id=\"rId9\"/>", E::index_of<E::RelationshipNotFound>, "Relationship not found"},
        {"<sheet name=\"S\"/>", E::index_of<E::RelationshipNotFound>, "Relationship not found"},
        {"<sheet name=\"S\" r:id=rId1/>", E::index_of<E::XmlAttribute>,
         "Xml attribute error: position 15: attribute value must be enclosed in `\"` or `'`"},
        {"<sheet name=\"&nbsp;\" r:id=\"rId1\"/>", E::index_of<E::Xml>,
         "Xml error: at 0..6: unrecognized entity `&nbsp;`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        const auto parts = workbook_with_rels(
            "<sheets>" + c.sheet + "</sheets>",
            {{"rId1", std::string(worksheet_type), "worksheets/sheet1.xml"},
             // Types that name no sheet this reader knows: near the macro sheet's.
             {"rId2", "http://schemas.microsoft.com/office/2006/relationships/xlmacrosheet",
              "macrosheets/sheet1.xml"},
             {"rId4", "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet/",
              "macrosheets/sheet2.xml"},
             {"rId3", "", "empty.xml"}});
        expect_open_error(parts, c.kind, c.message);
    }
    // Without any relationship every sheet fails to resolve.
    expect_open_error(workbook_with_rels("<sheets><sheet name=\"S\" r:id=\"\"/></sheets>", {}),
                      E::index_of<E::RelationshipNotFound>, "Relationship not found");
}

TEST(XlsxWorkbook, LaterRelationshipWithTheSameIdWins) {
    const auto parts = workbook_with_rels("<sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets>",
                                          {{"rId1", std::string(chartsheet_type), "old.xml"},
                                           {"rId1", std::string(worksheet_type), "new.xml"}});
    // Both path and kind have to come from the second relationship. Were the first one kept, the
    // sheet would be a chart sheet at "xl/old.xml".
    for (const auto& r : open_ok(parts)) {
        ASSERT_EQ(r.sheets.size(), 1u);
        EXPECT_EQ(r.sheets[0].path, "xl/new.xml");
        EXPECT_EQ(r.metadata.sheets[0].typ, SheetKind::WorkSheet);
    }
}

TEST(XlsxWorkbook, RelationshipValuesAreTakenAsWritten) {
    // Target and Id are not unescaped in the workbook relationships.
    const auto parts = workbook_with_rels("<sheets><sheet name=\"S\" r:id=\"a&amp;b\"/></sheets>",
                                          {{"a&amp;b", std::string(worksheet_type), "s&amp;1.xml"}});
    // The sheet's r:id and the relationship's Id are compared in their escaped form, and "a&amp;b"
    // matches itself. Decoding just one side would break the match and end in
    // RelationshipNotFound. The path likewise keeps its "&amp;".
    for (const auto& r : open_ok(parts)) {
        ASSERT_EQ(r.sheets.size(), 1u);
        EXPECT_EQ(r.sheets[0].path, "xl/s&amp;1.xml");
    }
}

TEST(XlsxWorkbook, Date1904) {
    // Exactly "1" and "true" set the flag, in either kind of quotes; "TRUE" does not. Each
    // workbookPr that carries the attribute overwrites the flag, so the last such element decides.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"<workbookPr date1904=\"1\"/>", true},
        {"<workbookPr date1904=\"true\"/>", true},
        {"<workbookPr date1904='true'/>", true},
        {"<workbookPr date1904=\"TRUE\"/>", false},
        {"<workbookPr date1904=\"0\"/>", false},
        {"<workbookPr date1904=\"false\"/>", false},
        {"<workbookPr defaultThemeVersion=\"124226\"/>", false},
        {"", false},
        {"<x:workbookPr date1904=\"1\"/>", true},
        // A later workbookPr without the attribute keeps the flag.
        {"<workbookPr date1904=\"1\"/><workbookPr/>", true},
        {"<workbookPr date1904=\"1\"/><workbookPr date1904=\"0\"/>", false},
    };
    for (const auto& [inner, expected] : cases) {
        SCOPED_TRACE(inner);
        // The concatenated string is a temporary that with_workbook_inner merely views. This works
        // because the parts are built, and the readers opened and returned by value, before that
        // temporary is destroyed.
        for (const auto& r : open_ok(with_workbook_inner(
                 inner + "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>")))
            EXPECT_EQ(r.is_1904, expected);
    }
}

TEST(XlsxWorkbook, DefinedNames) {
    // A definedName without a name attribute is skipped, while one without content is kept with an
    // empty formula. Text is not trimmed, but "\r\n" becomes "\n". Text of nested elements is
    // included, so "a<b>c</b>d" gives "acd". CDATA contributes nothing here, in contrast to the
    // shared strings, where it is kept.
    const auto parts = with_workbook_inner(
        "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
        "<definedNames>"
        "<definedName name=\"Plain\">Sheet1!$A$1</definedName>"
        "<definedName name=\"Amp\">\"a\"&amp;\"b\" &#65;</definedName>"
        "<definedName name=\"Cdata\"><![CDATA[Sheet1!$B$2]]></definedName>"
        "<definedName name=\"Spaces\">  x\r\ny  </definedName>"
        "<definedName name=\"Nested\">a<b>c</b>d</definedName>"
        "<definedName name=\"Empty\"/>"
        "<definedName localSheetId=\"0\">Skipped</definedName>"
        "<x:definedName name=\"N&lt;1&gt;\">1</x:definedName>"
        "</definedNames>");
    const std::vector<lorvane::DefinedName> expected = {
        {"Plain", "Sheet1!$A$1"}, {"Amp", "\"a\"&\"b\" A"}, {"Cdata", ""}, {"Spaces", "  x\ny  "},
        {"Nested", "acd"},        {"Empty", ""},            {"N<1>", "1"},
    };
    for (const auto& r : open_ok(parts)) EXPECT_EQ(r.metadata.names, expected);
}

TEST(XlsxWorkbook, WorkbookPartErrors) {
    struct Case {
        std::string workbook;
        std::size_t kind;
        std::string message;
    };
    // Data that ends inside a definedName is still reported as waiting for the workbook's end tag.
    // A definedName is also read directly under the workbook, without its definedNames parent.
    // Entity errors in element text carry the range 0..0, not the entity's extent as in attribute
    // values. In ' x=1' the value sits at position 3.
    const std::vector<Case> cases = {
        {"", E::index_of<E::XmlEof>, "Unexpected end of xml, expecting '</workbook>'"},
        {"<workbook><sheets>", E::index_of<E::XmlEof>, "Unexpected end of xml, expecting '</workbook>'"},
        {"<workbook><definedNames><definedName name=\"a\">x", E::index_of<E::XmlEof>,
         "Unexpected end of xml, expecting '</workbook>'"},
        {"<workbook><definedName name=\"a\">&bad;</definedName></workbook>", E::index_of<E::Xml>,
         "Xml error: at 0..0: unrecognized entity `&bad;`"},
        {"<workbook><definedName x=1 name=\"a\">x</definedName></workbook>", E::index_of<E::XmlAttribute>,
         "Xml attribute error: position 3: attribute value must be enclosed in `\"` or `'`"},
        {"<workbook><workbookPr x=1 date1904=\"1\"/></workbook>", E::index_of<E::XmlAttribute>,
         "Xml attribute error: position 3: attribute value must be enclosed in `\"` or `'`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.workbook);
        auto parts = minimal_xlsx_parts();
        set_part(parts, "xl/workbook.xml", c.workbook);
        expect_open_error(parts, c.kind, c.message);
    }
}

TEST(XlsxWorkbook, WorkbookRelationshipsErrors) {
    // An empty part is present but ends too soon, which is a different error from the FileNotFound
    // of an absent one. In the third row a complete relationship does not make up for the missing
    // end tag.
    const std::vector<std::string> truncated = {
        "", "<Relationships>", "<Relationships><Relationship Id=\"rId1\" Target=\"a\" Type=\"b\"/>"};
    for (const auto& rels : truncated) {
        auto parts = minimal_xlsx_parts();
        set_part(parts, "xl/_rels/workbook.xml.rels", rels);
        expect_open_error(parts, E::index_of<E::XmlEof>, "Unexpected end of xml, expecting '</Relationships>'");
    }
    auto parts = minimal_xlsx_parts();
    // In ' Id="a" Target' the key starts at position 8, counted from just after the element name.
    // For a key without a value the position is that of the key itself.
    set_part(parts, "xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"a\" Target/></Relationships>");
    expect_open_error(parts, E::index_of<E::XmlAttribute>,
                      "Xml attribute error: position 8: attribute key must be directly followed by `=` or space");
}

// --- shared strings ----------------------------------------------------------------

struct StringsCase {
    // Markup placed between the sst tags; the strings below are the expected list, one per si
    // element and in the same order.
    std::string items;
    std::vector<std::string> strings;
};

// Each si yields one string, even when it holds no text, because cells refer to shared strings by
// index and a dropped entry would shift all later ones. The text of the t elements is joined
// across runs; phonetic text in rPh and text outside a t are left out.
TEST(XlsxSharedStrings, Texts) {
    // Trimming comes before the _xHHHH_ escapes are decoded. "_x0020_ keep _x0020_ " loses its
    // last space, then each escape becomes a space, giving "  keep  "; the other order would leave
    // "keep". Likewise "x_x000D_" keeps its carriage return, since an escaped one is neither
    // trimmed nor turned into a line feed, while raw "\r\n" and "\r" both become "\n". With
    // xml:space="preserve" nothing is trimmed; "default" behaves like no attribute.
    const std::vector<StringsCase> cases = {
        {"<si><t>one</t></si>", {"one"}},
        {"<si><r><t>a</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> b</t></r></si>", {"a b"}},
        {"<si><t>base</t><rPh sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh><t>!</t></si>", {"base!"}},
        {"<si><t> abc\n</t></si>", {"abc"}},
        {"<si><t xml:space=\"preserve\"> abc\n</t></si>", {" abc\n"}},
        {"<si><t xml:space=\"default\"> abc\t\r\n</t></si>", {"abc"}},
        {"<si><t>   </t></si><si><t>next</t></si>", {"", "next"}},
        {"<si/><si></si><si><t>third</t></si>", {"", "", "third"}},
        {"<si><t>x_x000D_</t></si>", {"x\r"}},
        {"<si><t>_x0020_ keep _x0020_ </t></si>", {"  keep  "}},
        {"<si><t xml:space=\"preserve\">a\r\nb\rc</t></si>", {"a\nb\nc"}},
        {"<si><t>&lt;&amp;&gt;&quot;&apos;&#x41;&#66;</t></si>", {"<&>\"'AB"}},
        {"<si><t><![CDATA[<raw> & ]]></t></si>", {"<raw> &"}},
        {"<si>outside<t>in</t>outside</si>", {"in"}},
        {"<si><t>a<b>nested</b>z</t></si>", {"anestedz"}},
        {"<si><t>\xE2\x82\xAC \xF0\x9F\x98\x80</t></si>", {"\xE2\x82\xAC \xF0\x9F\x98\x80"}},
        {"<si><rPh><t>p</t></rPh></si><si><t>after</t></si>", {"", "after"}},
        {"<!-- comment --><si><t>c</t><!-- in --></si><?pi x?>", {"c"}},
        {"<si><t> a\r\nb\rc </t></si>", {"a\nb\nc"}},
        {"<si><t></t></si><si><t>a</t ></si><si><t>b</t></si >", {"", "a", "b"}},
        {"<si><t>_x0041_ </t></si>", {"A"}},
    };
    // Each also with a long comment after it, which lets the parser's fast
    // path see the entries whole.
    for (const std::string& pad : {std::string(), "<!--" + std::string(200, '.') + "-->"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.items + pad);
            // The padding contributes no string, so the same list is expected with and without it.
            for (const auto& r : open_ok(with_shared_strings(sst(c.items + pad)))) EXPECT_EQ(texts(r), c.strings);
        }
    }
}

TEST(XlsxSharedStrings, PrefixedElements) {
    const std::string part =
        "<x:sst xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" uniqueCount=\"2\">"
        "<x:si><x:t>one</x:t></x:si>"
        "<x:si><x:r><x:t>t</x:t></x:r><x:r><x:t xml:space=\"preserve\">wo </x:t></x:r>"
        "<x:rPh><x:t>no</x:t></x:rPh></x:si>"
        "</x:sst>";
    // The prefix has to be disregarded for each element involved, including rPh: otherwise "no"
    // would be added to the second string. Its two runs join to "two ", with the trailing space
    // kept by xml:space.
    for (const auto& r : open_ok(with_shared_strings(part))) EXPECT_EQ(texts(r), (std::vector<std::string>{"one", "two "}));
}

TEST(XlsxSharedStrings, EndTagsAreMatchedByTheirRawName) {
    // An x:t ends only at </x:t>: a nested t's end tag is not its end.
    const std::string part = sst("<si><x:t>a<t>b</t>c</x:t></si>");
    // If end tags were matched without their prefix, the inner one would close the outer element
    // and the "c" would be lost, leaving "ab".
    for (const auto& r : open_ok(with_shared_strings(part))) EXPECT_EQ(texts(r), std::vector<std::string>{"abc"});
}

TEST(XlsxSharedStrings, UniqueCountIsOnlyAHint) {
    // Covers text that is no number, an empty and a negative value, one beyond 64 bits, the
    // largest 64-bit value, and counts above and below the two entries present. In each case the
    // list follows the entries found and the attribute raises no error.
    for (const std::string count : {"abc", "", "-1", "99999999999999999999", "18446744073709551615",
                                    "4000000000", "1", "0"}) {
        SCOPED_TRACE(count);
        const std::string part = "<sst uniqueCount=\"" + count + "\"><si><t>a</t></si><si><t>b</t></si></sst>";
        for (const auto& r : open_ok(with_shared_strings(part))) {
            EXPECT_EQ(texts(r), (std::vector<std::string>{"a", "b"}));
            // With the longest count the part has 80 bytes. At no less than five bytes per entry,
            // the length of "<si/>", that allows 16 entries, well below the limit checked here
            // even if the vector grows by itself.
            EXPECT_LE(r.strings.capacity(), 64u);  // bounded by the part's size
        }
    }
}

TEST(XlsxSharedStrings, ForgedSizesReserveNothingLarge) {
    // A deflated part that claims almost 4 GiB and a billion entries: the
    // reservation follows the bytes stored, and opening fails when the data
    // runs short of the claim.
    auto parts = minimal_xlsx_parts();
    // The last two values make the entry deflated and give it a false uncompressed size of
    // 4294967040 bytes, 256 short of 4 GiB.
    parts.push_back({"xl/sharedStrings.xml", "<sst uniqueCount=\"1000000000\"><si><t>a</t></si></sst>", true,
                     0xFFFFFF00u});
    for (const auto source : all_sources) {
        auto r = open_xlsx_via(source, parts);
        ASSERT_FALSE(r.has_value());
        // The shortfall surfaces while the XML is being read, so it arrives as an Xml error and
        // not as a Zip one.
        EXPECT_TRUE(r.error().holds<E::Xml>()) << r.error().message();
    }
    // The same part with its true size opens.
    parts.back().declared_size.reset();
    for (const auto& r : open_ok(parts)) EXPECT_EQ(texts(r), std::vector<std::string>{"a"});
}

TEST(XlsxSharedStrings, ReservationBounds) {
    using lorvane::xlsx::shared_strings_reservation;
    // The result is the smallest of three bounds: the count claimed, the declared size divided by
    // five, and twice the stored size. Here these are 500000, 4000000 and 8000000, so the claim
    // stands. In the forged row, 60 stored bytes give 120, while the declared size would allow
    // 858993408.
    EXPECT_EQ(shared_strings_reservation(500000, 20'000'000, 4'000'000), 500000u);  // a real table
    EXPECT_EQ(shared_strings_reservation(1'000'000'000, 50, 50), 10u);              // "<si/>" x 10 at most
    EXPECT_EQ(shared_strings_reservation(1'000'000'000, 0xFFFFFF00u, 60), 120u);    // forged size
    EXPECT_EQ(shared_strings_reservation(UINT64_MAX, UINT64_MAX, UINT64_MAX), UINT64_MAX / 5);
    EXPECT_EQ(shared_strings_reservation(0, 1000, 1000), 0u);
}

TEST(XlsxSharedStrings, SharedTextIsNotCopied) {
    for (const auto& r : open_ok(with_shared_strings(sst("<si><t>shared</t></si>")))) {
        ASSERT_EQ(r.strings.size(), 1u);
        // Checked before the copy below is made, while the reader's list should hold the sole
        // reference to the text.
        EXPECT_EQ(r.strings[0].use_count(), 1u);
        lorvane::SharedString copy = r.strings[0];
        // Equal identities mean that the copy refers to the same text storage, so handing strings
        // on to cells costs no duplication of the characters.
        EXPECT_EQ(copy.identity(), r.strings[0].identity());
    }
}

TEST(XlsxSharedStrings, Errors) {
    struct Case {
        std::string part;
        std::size_t kind;
        std::string message;
    };
    // The end tag named in the message depends on where the data stops: "</sst>" between entries,
    // "</t>" inside a t, and "</>" within an si. A part with another root element also runs to its
    // end looking for sst. For "&#0;" the expected text is built by the XML layer's own error
    // factory, so the wording is not repeated here.
    const std::vector<Case> cases = {
        {"", E::index_of<E::XmlEof>, "Unexpected end of xml, expecting '</sst>'"},
        {"<other/>", E::index_of<E::XmlEof>, "Unexpected end of xml, expecting '</sst>'"},
        {"<sst>", E::index_of<E::XmlEof>, "Unexpected end of xml, expecting '</sst>'"},
        {"<sst><si><t>a</t></si>", E::index_of<E::XmlEof>, "Unexpected end of xml, expecting '</sst>'"},
        {"<sst><si><t>a</t>", E::index_of<E::XmlEof>, "Unexpected end of xml, expecting '</>'"},
        {"<sst><si><r><t>a", E::index_of<E::XmlEof>, "Unexpected end of xml, expecting '</t>'"},
        {"<sst><si><t>&nope;</t></si></sst>", E::index_of<E::Xml>, "Xml error: at 0..0: unrecognized entity `&nope;`"},
        {"<sst><si><t>&#0;</t></si></sst>", E::index_of<E::Xml>,
         "Xml error: " + lorvane::platform::XmlError::invalid_char_ref("#0").message()},
        {"<sst uniqueCount></sst>", E::index_of<E::XmlAttribute>,
         "Xml attribute error: position 1: attribute key must be directly followed by `=` or space"},
        {"<sst><si><t x=1 xml:space=\"preserve\">a</t></si></sst>", E::index_of<E::XmlAttribute>,
         "Xml attribute error: position 3: attribute value must be enclosed in `\"` or `'`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        expect_open_error(with_shared_strings(c.part), c.kind, c.message);
    }
}

TEST(XlsxSharedStrings, AttributeAfterTheOnesReadIsNotChecked) {
    // Scanning stops at uniqueCount / xml:space; what follows is not looked at.
    const std::string part = "<sst uniqueCount=\"1\" broken><si><t xml:space=\"preserve\" broken> a</t></si></sst>";
    // The leading space in the result shows that xml:space was read and applied before the scan
    // stopped. A broken attribute in front of the wanted one is an error, as the x=1 row in the
    // test above shows.
    for (const auto& r : open_ok(with_shared_strings(part))) EXPECT_EQ(texts(r), std::vector<std::string>{" a"});
}

TEST(XlsxSharedStrings, ReadRichTextOnAnInlineString) {
    // The cell reader's use: an "is" element, the reader after its start tag.
    lorvane::platform::XmlReader xml(std::string_view(
        "<c><is><r><t>in</t></r><r><t xml:space=\"preserve\">line </t></r></is><v>1</v></c>"));
    // Holds old content on purpose: the result must replace what is in the buffer, not be appended
    // to it.
    std::string text = "stale";
    ASSERT_TRUE(xml.next().has_value());  // <c>
    auto is = xml.next();
    ASSERT_TRUE(is.has_value());
    ASSERT_EQ(is.value()->name, "is");
    // Precondition: the start tag has already been consumed, and its name is passed so that the
    // matching end tag can be recognised. The runs "in" and "line " join to "inline ", the space
    // kept by xml:space.
    ASSERT_TRUE(lorvane::xlsx::read_rich_text(xml, is.value()->name, text).has_value());
    EXPECT_EQ(text, "inline ");
    // The call has to consume the end tag of the is element and nothing beyond it, so that the
    // caller's next event is the v element. Stopping earlier or reading further would upset the
    // caller's own loop.
    auto next = xml.next();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next.value()->name, "v");

    lorvane::platform::XmlReader empty(std::string_view("<is/>"));
    auto start = empty.next();
    // A self-closed element has no content to read, yet the call must succeed instead of running
    // into the end of the data. It also has to clear "inline " left over from the call above.
    ASSERT_TRUE(lorvane::xlsx::read_rich_text(empty, start.value()->name, text).has_value());
    EXPECT_EQ(text, "");
}

}  // namespace
