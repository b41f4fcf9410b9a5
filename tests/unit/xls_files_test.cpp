// Real xls files written by other programs (tests/data/xls, made by
// make_fixtures.py there): xlwt, and LibreOffice from a CSV file and from a
// workbook of several sheets.  The expected values are those the writers
// were given (and that xlrd reads back, see tests/python/test_xls.py).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xls_test_support.hpp"

namespace lorvane::xls {
namespace {

using namespace lorvane::testing;

// The fixture is read whole into memory and opened from its bytes. The name is relative to the xls
// folder of the test data.
XlsReader open_fixture(const std::string& name) { return open_xls_ok(lorvane::test::load_file(lorvane::test::data_path("xls/" + name))); }

// A serial counts days, with the time of day as the fraction: 45351 is 2024-02-29, and
// 0.7604166666666666 on its own is 18:15, since 0.7604166666666666 * 24 = 18.25.
CellData date(double serial) { return CellData::serial_date({serial, SerialDateKind::DateTime, false}); }

// Copies the cells out, so the result does not depend on the range, which is gone on return. A
// failed read throws, because the ASSERT macros of gtest cannot be used in a function that returns
// a value; gtest then reports the exception as a failure of the calling test.
std::vector<std::vector<CellData>> rows_of(XlsReader& r, std::string_view name) {
    auto range = xls_sheet_range_by_name(r, name);
    if (!range) throw std::runtime_error(range.error().message());
    std::vector<std::vector<CellData>> rows;
    for (std::uint32_t i = 0; i < range->height(); ++i) rows.emplace_back(range->row(i).begin(), range->row(i).end());
    return rows;
}

TEST(XlsFiles, Xlwt) {
    XlsReader r = open_fixture("xlwt_basic.xls");
    EXPECT_EQ(r.metadata.sheets, (std::vector<SheetInfo>{{"Data", SheetKind::WorkSheet, SheetVisibility::Visible},
                                                         {"Second", SheetKind::WorkSheet, SheetVisibility::Visible}}));
    // Every row has the width of the range, so the date row is filled up with an empty cell. 42 is
    // expected as an integer cell and 1.5 as a floating one.
    EXPECT_EQ(rows_of(r, "Data"), (std::vector<std::vector<CellData>>{
                                      {CellData::text("name"), CellData::text("value")},
                                      {CellData::text("café"), CellData::floating(1.5)},
                                      {CellData::text("日本"), CellData::integer(42)},
                                      {date(45351), CellData()},  // 2024-02-29
                                  }));
    EXPECT_EQ(rows_of(r, "Second"), (std::vector<std::vector<CellData>>{{CellData::boolean(true)}}));
}

TEST(XlsFiles, LibreOfficeFromCsv) {
    XlsReader r = open_fixture("libreoffice_basic.xls");
    // This has to stop the test on failure, since the next check indexes the first sheet to get
    // its name.
    ASSERT_EQ(r.metadata.sheets.size(), 1u);
    EXPECT_EQ(rows_of(r, r.metadata.sheets[0].name),
              (std::vector<std::vector<CellData>>{{CellData::text("name"), CellData::text("value")},
                                                  {CellData::text("alpha"), CellData::integer(1)},
                                                  {CellData::text("beta"), CellData::floating(2.5)}}));
    auto p = read_xls_document_properties(r);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->revision, "0");
}

TEST(XlsFiles, LibreOfficeBookOfSeveralSheets) {
    XlsReader r = open_fixture("libreoffice_book.xls");
    EXPECT_EQ(r.metadata.sheets, (std::vector<SheetInfo>{{"Numbers", SheetKind::WorkSheet, SheetVisibility::Visible},
                                                         {"Hidden", SheetKind::WorkSheet, SheetVisibility::Hidden},
                                                         {"Texts", SheetKind::WorkSheet, SheetVisibility::Visible}}));
    const auto numbers = rows_of(r, "Numbers");
    ASSERT_EQ(numbers.size(), 10u);  // the blank cells of the merged region are not cells
    // A copy, because the date and time in column 5 is checked with a tolerance and then blanked,
    // so that the rest of the row can be compared exactly.
    std::vector<CellData> row = numbers[1];
    ASSERT_EQ(row.size(), 9u);
    ASSERT_EQ(row[5].tag(), CellDataTag::SerialDateTime);
    // 12:30 is 12.5 / 24 of a day, about 0.520833, which has no exact binary form; hence the
    // tolerance of 1e-9 days.
    EXPECT_NEAR(row[5].as_serial_date().value, 44348 + 12.5 / 24, 1e-9);  // 2021-06-01 12:30
    row[5] = CellData();
    // Not every whole number is an integer cell here: 7 is, while 123456789012, which does not fit
    // in 32 bits, and 14 are floating.
    EXPECT_EQ(row, (std::vector<CellData>{CellData::integer(7), CellData::floating(2.25), CellData::floating(-3.5),
                                          CellData::floating(123456789012.0), date(45351), CellData(),
                                          date(0.7604166666666666), CellData::boolean(true), CellData::floating(14)}));
    EXPECT_EQ(numbers[2][8], CellData::text("no"));  // the String record after a formula
    // Both corners are zero-based and belong to the area: {9, 0} to {10, 2} is A10:C11. Its second
    // row holds no cells, so the range above ends after 10 rows.
    EXPECT_EQ(xls_merged_regions_by_name(r, "Numbers").value(), (std::vector<CellArea>{{{9, 0}, {10, 2}}}));
    // Hiding a sheet affects only its visibility in the metadata; its cells are still found by
    // name.
    EXPECT_EQ(rows_of(r, "Hidden"), (std::vector<std::vector<CellData>>{{CellData::text("not shown")}}));
    const auto texts = rows_of(r, "Texts");
    ASSERT_EQ(texts.size(), 199u);
    EXPECT_EQ(texts[0][0], CellData::text("日本語 Δ café"));
    // The text has 9005 characters, more than the 8224 data bytes a BIFF8 record can hold, so it
    // has to be joined from several records.
    EXPECT_EQ(texts[1][0], CellData::text("long " + std::string(9000, 'x')));  // across Continue records
    EXPECT_EQ(texts[198][0], CellData::text("text 199"));
    auto formulas = xls_formula_range_by_name(r, "Numbers");
    ASSERT_TRUE(formulas);
    EXPECT_EQ(formulas->start(), (CellPosition{1, 7}));  // LibreOffice writes booleans as TRUE() and FALSE()
    auto p = read_xls_document_properties(r);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->title, "Fixture");
    EXPECT_EQ(p->creator, "tests");
    ASSERT_TRUE(p->created);
    // Only the length is checked; 20 characters is the length of a UTC timestamp such as
    // 2024-02-29T12:30:00Z.
    EXPECT_EQ(p->created->size(), 20u);
}

}  // namespace
}  // namespace lorvane::xls
