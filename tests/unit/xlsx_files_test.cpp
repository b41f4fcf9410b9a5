// Real xlsx files written by other programs (tests/data/xlsx, made by
// scripts/make_xlsx_fixtures.py), and a sweep of the shared corpus: every
// package there must open or fail with an error value, the same through a
// memory and a file source.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "xlsx/reader.hpp"
#include "xlsx_test_support.hpp"

namespace {

using namespace lorvane::testing;
using lorvane::NumberFormatKind;
using lorvane::SheetInfo;
using lorvane::SheetKind;
using lorvane::SheetVisibility;
using lorvane::xlsx::XlsxReader;
using E = lorvane::xlsx::XlsxReadError;
namespace fs = std::filesystem;

// The fixture tests load a workbook's bytes once, open them through each kind of source and run
// the same checks on each reader, so a source that behaves differently fails by name. The corpus
// sweep instead walks a manifest, picks the rows that may be workbooks and compares the memory
// result with the file result. Expected values in the fixture tests mirror what the fixture files
// contain, so a fixture regenerated with other content needs its test changed too. A file that
// can't be opened makes load throw, which ends the test that asked for it.
std::vector<std::uint8_t> load(const fs::path& path) {
    // Binary mode matters on platforms that translate line endings in text mode, which would
    // corrupt a zip package.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    // istreambuf_iterator yields raw characters, whereas istream_iterator would skip whitespace
    // bytes. The empty braces build the end-of-stream iterator.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

fs::path fixture(const std::string& name) { return fs::path(LORVANE_TEST_DATA_DIR) / "xlsx" / name; }

// Copies the shared strings in table order into plain strings, so a test can compare the whole
// table at once and a failure prints readable text.
std::vector<std::string> texts(const XlsxReader& r) {
    std::vector<std::string> out;
    for (const auto& s : r.strings) out.emplace_back(s.view());
    return out;
}

template <class Check>
void for_each_open(const std::string& name, Check check) {
    const auto bytes = load(fixture(name));
    for (const auto kind : all_sources) {
        SCOPED_TRACE(std::string(source_name(kind)) + " " + name);
        auto r = open_xlsx_via(kind, bytes);
        // A failed ASSERT returns from the function it stands in. Here that skips the remaining
        // sources, while one inside a check lambda ends just that check and the next source still
        // runs. GoogleTest allows these macros only in functions that return void.
        ASSERT_TRUE(r.has_value()) << r.error().message();
        check(r.value());
    }
}

TEST(XlsxFiles, XlsxWriter) {
    for_each_open("xlsxwriter.xlsx", [](const XlsxReader& r) {
        EXPECT_EQ(r.metadata.sheets, (std::vector<SheetInfo>{
                                         {"Data", SheetKind::WorkSheet, SheetVisibility::Visible},
                                         {"Hidden", SheetKind::WorkSheet, SheetVisibility::Hidden},
                                         {"Chart", SheetKind::ChartSheet, SheetVisibility::Visible},
                                     }));
        ASSERT_EQ(r.sheets.size(), 3u);
        // The third tab is stored as sheet1 of its own folder, so a part's path can't be worked
        // out from the tab's position.
        EXPECT_EQ(r.sheets[2].path, "xl/chartsheets/sheet1.xml");
        EXPECT_TRUE(r.is_1904);
        EXPECT_EQ(texts(r), (std::vector<std::string>{"Name", "Rich text", "alpha", "not shown"}));
        EXPECT_EQ(r.formats, (std::vector<NumberFormatKind>{NumberFormatKind::Other, NumberFormatKind::DateTime}));
        ASSERT_EQ(r.metadata.names.size(), 1u);
        EXPECT_EQ(r.metadata.names[0], (lorvane::DefinedName{"Total", "Data!$B$2"}));
    });
}

TEST(XlsxFiles, Openpyxl) {
    for_each_open("openpyxl.xlsx", [](const XlsxReader& r) {
        EXPECT_EQ(r.metadata.sheets, (std::vector<SheetInfo>{
                                         {"First", SheetKind::WorkSheet, SheetVisibility::Visible},
                                         {"Secret", SheetKind::WorkSheet, SheetVisibility::VeryHidden},
                                         {"Hidden", SheetKind::WorkSheet, SheetVisibility::Hidden},
                                         {"Graph", SheetKind::ChartSheet, SheetVisibility::Visible},
                                     }));
        ASSERT_EQ(r.sheets.size(), 4u);
        EXPECT_EQ(r.sheets[0].path, "xl/worksheets/sheet1.xml");  // written as an absolute target
        EXPECT_FALSE(r.is_1904);
        EXPECT_TRUE(r.strings.empty());  // openpyxl wrote no shared-strings part
        using K = NumberFormatKind;
        // Formats and styles share an index: entry 3 is DateTime because styles[3], checked below,
        // has the format dd/mm/yyyy.
        EXPECT_EQ(r.formats, (std::vector<K>{K::Other, K::Other, K::Other, K::DateTime, K::TimeDelta, K::Other}));
        ASSERT_EQ(r.styles.size(), 6u);
        // Bold Arial in accent 1 darkened by a quarter.
        ASSERT_TRUE(r.styles[1].font.has_value());
        EXPECT_TRUE(r.styles[1].font->bold);
        EXPECT_EQ(r.styles[1].font->name, "Arial");
        // The expected colour is the final one, with theme and tint already applied. Darkening
        // scales lightness: 0x37 and 0x92 average 100.5, three quarters of the 134 the accent had
        // before.
        EXPECT_EQ(r.styles[1].font->color, lorvane::xlsx::Color::from_argb(0xFF376092));
        ASSERT_TRUE(r.styles[2].fill.has_value());
        EXPECT_EQ(r.styles[2].fill->pattern, lorvane::xlsx::PatternType::Solid);
        EXPECT_EQ(r.styles[2].fill->foreground, lorvane::xlsx::Color::from_argb(0xFFFF0000));
        EXPECT_EQ(r.styles[3].number_format, (lorvane::xlsx::NumberFormat{"dd/mm/yyyy", 165}));
        ASSERT_TRUE(r.styles[5].border.has_value());
        EXPECT_EQ(r.styles[5].border->left.style, lorvane::xlsx::BorderStyle::Thin);
        EXPECT_EQ(r.styles[5].border->left.color, lorvane::xlsx::Color::from_argb(0xFF00FF00));
        // The file format has one diagonal line style plus separate up and down flags. The reader
        // splits this into two borders, so the direction that isn't drawn must come out as None.
        EXPECT_EQ(r.styles[5].border->diagonal_up.style, lorvane::xlsx::BorderStyle::Dashed);
        EXPECT_EQ(r.styles[5].border->diagonal_down.style, lorvane::xlsx::BorderStyle::None);
    });
}

TEST(XlsxFiles, LibreOffice) {
    for_each_open("libreoffice.xlsx", [](const XlsxReader& r) {
        EXPECT_EQ(r.metadata.sheets, (std::vector<SheetInfo>{
                                         {"Sheet One", SheetKind::WorkSheet, SheetVisibility::Visible},
                                         {"Back", SheetKind::WorkSheet, SheetVisibility::Hidden},
                                     }));
        // The attribute is present, so its value has to be parsed; taking its presence as true
        // would shift the workbook to the other date system.
        EXPECT_FALSE(r.is_1904);  // written as date1904="false"
        // XML doesn't allow a bare ampersand in text, so the second string also shows that
        // character escapes are decoded.
        EXPECT_EQ(texts(r), (std::vector<std::string>{"LibreOffice", "A & B"}));
        EXPECT_EQ(r.formats, (std::vector<NumberFormatKind>{NumberFormatKind::Other, NumberFormatKind::DateTime}));
        ASSERT_EQ(r.styles.size(), 2u);
        // The doubled backslashes are C++ escapes. The format code keeps its own single ones, as
        // in yyyy\-mm\-dd, and still counts as DateTime above.
        EXPECT_EQ(r.styles[1].number_format, (lorvane::xlsx::NumberFormat{"yyyy\\-mm\\-dd\\ hh:mm", 165}));
        EXPECT_EQ(r.styles[0].protection, (lorvane::xlsx::Protection{true, false}));
    });
}

TEST(XlsxFiles, EncryptedPackage) {
    // for_each_open can't be used here because it requires the open to succeed.
    const auto bytes = load(fixture("encrypted_agile.xlsx"));
    for (const auto kind : all_sources) {
        auto r = open_xlsx_via(kind, bytes);
        ASSERT_FALSE(r.has_value());
        // An encrypted workbook is a compound file wrapped around the real package, not a zip, so
        // it has to be recognised as such instead of ending in a Zip error.
        EXPECT_TRUE(r.error().holds<E::Password>());
    }
}

// --- the shared corpus ----------------------------------------------------------

fs::path corpus_dir() {
    // Candidates are tried in order, and the first directory that holds a manifest wins.
    for (const fs::path& p : {fs::path(LORVANE_TEST_DATA_DIR) / ".." / ".." / ".." / "shared" / "corpus",
                             fs::path(LORVANE_TEST_DATA_DIR) / ".." / ".." / ".." / ".." / "shared" / "corpus",
                             fs::path("/work/shared/corpus")}) {
        std::error_code ec;
        // The error_code overload doesn't throw on a failed lookup, so an unreadable candidate
        // counts as absent and the next one is tried.
        if (fs::exists(p / "MANIFEST.tsv", ec)) return p;
    }
    return {};
}

// The corpus rows an xlsx reader may meet: OOXML packages and encrypted
// ones, and whatever carries an xlsx-family extension.
bool is_xlsx_candidate(const std::string& path, const std::string& detected) {
    // Either test is enough: the detected type admits packages under any name, and the extension
    // admits files whose content was detected as something else.
    if (detected == "ooxml" || detected == "encrypted-ooxml") return true;
    const std::string ext = fs::path(path).extension().string();
    for (const char* e : {".xlsx", ".xlsm", ".xlam", ".xltx", ".xltm"})
        if (ext == e) return true;
    return false;
}

TEST(XlsxFiles, CorpusSweep) {
    const fs::path dir = corpus_dir();
    // GTEST_SKIP returns from the test, so nothing below runs with an empty path, and the run
    // reports a skip instead of a pass.
    if (dir.empty()) GTEST_SKIP() << "no shared corpus here";
    std::ifstream manifest(dir / "MANIFEST.tsv");
    std::string line;
    std::getline(manifest, line);  // header
    std::size_t opened = 0, failed = 0;
    std::map<std::string, std::size_t> kinds;
    std::vector<std::string> failures;
    while (std::getline(manifest, line)) {
        std::vector<std::string> fields;
        std::stringstream ss(line);
        for (std::string f; std::getline(ss, f, '\t');) fields.push_back(f);
        // Column 0 is the path and column 6 the detected type, so a row needs at least seven
        // fields. The size is tested first, which keeps short rows from being indexed.
        if (fields.size() < 7 || !is_xlsx_candidate(fields[0], fields[6])) continue;
        const auto bytes = load(dir / "files" / fields[0]);
        SCOPED_TRACE(fields[0]);
        auto in_memory = open_xlsx_via(SourceKind::Memory, bytes);
        auto from_file = open_xlsx_via(SourceKind::File, bytes);
        // Both results must agree before going on, because the code below reads either two values
        // or two errors.
        ASSERT_EQ(in_memory.has_value(), from_file.has_value());
        if (in_memory) {
            ++opened;
            EXPECT_EQ(in_memory->metadata.sheets, from_file->metadata.sheets);
            EXPECT_EQ(in_memory->strings.size(), from_file->strings.size());
            EXPECT_EQ(in_memory->formats, from_file->formats);
            // The reader's own sheet list must match the public one in length, and the next line
            // asks the same of formats and styles.
            EXPECT_EQ(in_memory->sheets.size(), in_memory->metadata.sheets.size());
            EXPECT_EQ(in_memory->formats.size(), in_memory->styles.size());
            continue;
        }
        ++failed;
        EXPECT_EQ(in_memory.error().message(), from_file.error().message());
        const std::string message = in_memory.error().message();
        // Failures are grouped by the text before the first colon: "Zip error: invalid Zip
        // archive: bad" counts under "Zip error". Without a colon, find returns npos and substr
        // keeps the whole message.
        ++kinds[message.substr(0, message.find(':'))];
        failures.push_back(fields[6] + " " + fields[0] + ": " + message);
    }
    std::string summary = "corpus: " + std::to_string(opened) + " opened, " + std::to_string(failed) + " failed";
    for (const auto& [k, n] : kinds) summary += "\n  " + std::to_string(n) + " x " + k;
    for (const auto& f : failures) summary += "\n    " + f;
    std::cout << summary << "\n";
    // Single packages may fail to open without failing the test. This floor catches a sweep that
    // did almost nothing, such as one with an empty manifest.
    EXPECT_GT(opened, 500u);
}

}  // namespace
