// The xlsb format's line in the dispatch: which inputs it recognises, the
// roads that open a workbook (by extension, by trial, from bytes), and the
// requests of the format interface.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dispatch.hpp"
#include "test_support.hpp"
#include "xlsb/format.hpp"
#include "xlsb_package_writer.hpp"

namespace {

using namespace lorvane;
using namespace lorvane::testing;
using namespace lorvane::testing::xlsb;

// Builds small xlsb packages in memory, asks the format whether it recognises them, then opens
// workbooks through the general entry points and reads them back. The recognition table mostly
// varies one part of a minimal package and wraps the bytes in a memory source. The other test
// takes one good and one damaged package by file path or as bytes and compares format, cells and
// error text. Both rest on the package relationships, which lead to the workbook part.
bool recognised(const std::vector<std::uint8_t>& bytes) {
    return lorvane::xlsb::format.recognises(std::make_unique<platform::MemorySource>(bytes));
}

// The other parts stay those of the minimal package, so a case built with this differs just in
// what its relationships say.
ZipParts with_package_rels(std::string rels) {
    ZipParts parts = minimal_xlsb_parts();
    set_part(parts, "_rels/.rels", std::move(rels));
    return parts;
}

TEST(XlsbFormat, RecognisesPackagesWhoseWorkbookIsABinaryPart) {
    const std::string office = std::string(office_document_type);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool recognised;
    };
    ZipParts upper_case = minimal_xlsb_parts();
    rename_part(upper_case, "_rels/.rels", "_RELS/.RELS");
    // Input that is no package at all, such as 100 bytes of 'x' or an empty vector, must answer
    // false like the rest.
    const std::vector<Case> cases = {
        {"a binary workbook", zip_bytes(minimal_xlsb_parts()), true},
        {"its name in capitals", zip_bytes(with_package_rels(relationships_xml({{"rId1", office, "xl/Workbook.BIN"}}))),
         true},
        {"the relationships part in capitals", zip_bytes(upper_case), true},
        {"an xml workbook", zip_bytes(with_package_rels(package_rels("xl/workbook.xml"))), false},
        {"a binary part that is not the office document",
         zip_bytes(with_package_rels(relationships_xml({{"rId1", "other", "xl/workbook.bin"}}))), false},
        {"no package relationships", [] {
             ZipParts p = minimal_xlsb_parts();
             remove_part(p, "_rels/.rels");
             return zip_bytes(p);
         }(), false},
        {"malformed package relationships", zip_bytes(with_package_rels("<Relationships><Relationship Type=")), false},
        {"no archive", std::vector<std::uint8_t>(100, 'x'), false},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recognised(c.bytes), c.recognised);
    }
}

// A package the XLSB reader cannot open keeps its own failure on the roads
// that try every format, once it is recognised.
TEST(XlsbFormat, RoadsToTheReader) {
    ZipParts parts = xlsb_with_cells(row_hdr(0) + cell_rk(0, 0x192) + cell_st(1, "x"));
    const auto bytes = zip_bytes(parts);
    ZipParts broken = parts;
    // The relationships are left intact, so the package is still recognised; the open fails later,
    // on the sheet state 7.
    set_part(broken, "xl/workbook.bin", workbook_bin(bundle_sheet(7, "rId1", "Sheet1")));
    const auto broken_bytes = zip_bytes(broken);
    const std::string broken_message = "Xlsb error: Unrecognized BoundSheet8:hsState: 7";

    // The name is appended to the temporary path after a dot, so the last one gives the extension
    // ".book".
    for (const char* name : {"book.xlsb", "book.bin", "book"}) {
        SCOPED_TRACE(name);
        lorvane::test::TempFile file(bytes);
        const std::string path = file.path() + "." + name;
        std::rename(file.path().c_str(), path.c_str());
        auto opened = open_auto_by_path(path);
        // Removed ahead of the assertions, because a failing ASSERT returns from the test and
        // would leave the renamed file behind.
        std::remove(path.c_str());
        ASSERT_TRUE(opened) << opened.error().message();
        EXPECT_EQ(opened->format(), WorkbookFormat::Xlsb);
        EXPECT_EQ(opened->metadata().sheets.size(), 1u);
    }
    // Bytes carry no file name, so the content alone has to decide the format.
    auto from_bytes = open_auto_from_bytes(platform::MemorySource(bytes));
    ASSERT_TRUE(from_bytes) << from_bytes.error().message();
    EXPECT_EQ(from_bytes->format(), WorkbookFormat::Xlsb);
    const auto range = sheet_range_by_name(from_bytes.value(), "Sheet1");
    ASSERT_TRUE(range) << range.error().message();
    // The sheet has a single row, with the number in column 0 and the text in column 1, so index 1
    // is the text cell.
    EXPECT_EQ(range->cells()[1], CellData::text("x"));
    const auto missing = sheet_range_by_name(from_bytes.value(), "Other");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Xlsb error: Worksheet 'Other' not found");
    const auto content = from_bytes.value()->sheet("Sheet1");
    ASSERT_TRUE(content);
    // The optional itself must be unset; an empty list inside it would fail here.
    EXPECT_FALSE(content->merged.has_value());
    EXPECT_FALSE(from_bytes.value()->has_tables());

    const auto refused = open_auto_from_bytes(platform::MemorySource(broken_bytes));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), broken_message);
}

}  // namespace
