// The XLS reader behind the format dispatch: found by extension, first in
// the trial order for other paths and for bytes, its sheets with merged
// regions and its properties through the format interface, and its own
// failures kept for inputs it recognises.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dispatch.hpp"
#include "xls/format.hpp"
#include "xls_test_support.hpp"

namespace lorvane {
namespace {

using namespace lorvane::testing;

// A small workbook that expect_sample knows by heart: a text in A1, a number in B2 and the merged
// area A1:B1 on the first sheet, and no cells on the second. Changing a cell, a name or a
// visibility here means changing the checks there.
Bytes sample_file() {
    XlsBook book;
    // The cells refer to these globals by index: A1 takes string 0 of the shared strings, and both
    // cells use cell format 0.
    book.global(xf(0)).global(sst({u"a"}));
    book.sheet("Data", {labelsst(0, 0, 0, 0), number(1, 1, 0, 2.5), mergecells({{{0, 0}, {0, 1}}})});
    // The last argument is the visibility stored for the sheet; 1 is read back as Hidden.
    book.sheet("Second", {}, 1);
    return book.file();
}

// The file under a name with the given extension, in a directory of its own.
class NamedXls {
public:
    // The new path is the temporary path with a dash and the name appended, so an extension in the
    // name ends the path. If the rename fails, the destructor of this class does not run, but
    // file_ is still destroyed and its file is still at the path it knows.
    NamedXls(const Bytes& bytes, const std::string& name) : file_(bytes) {
        path_ = file_.path() + "-" + name;
        if (std::rename(file_.path().c_str(), path_.c_str()) != 0) throw std::runtime_error("rename failed");
    }
    // The body of a destructor runs before the members are destroyed, so the file is back under
    // its first name when file_ goes.
    ~NamedXls() { std::rename(path_.c_str(), file_.path().c_str()); }
    const std::string& path() const { return path_; }

private:
    lorvane::test::TempFile file_;
    std::string path_;
};

// Returns nothing so that the ASSERT macros can be used. A failed one leaves only this function,
// and the calling test goes on.
void expect_sample(WorkbookReader& reader) {
    EXPECT_EQ(reader.format(), WorkbookFormat::Xls);
    ASSERT_EQ(reader.metadata().sheets.size(), 2u);
    EXPECT_EQ(reader.metadata().sheets[1].visible, SheetVisibility::Hidden);
    auto sheet = reader->sheet("Data");
    ASSERT_TRUE(sheet) << sheet.error().message();
    EXPECT_EQ(sheet->range.start(), (CellPosition{0, 0}));
    EXPECT_EQ(sheet->range.end(), (CellPosition{1, 1}));
    EXPECT_EQ(*sheet->range.get({0, 0}), CellData::text("a"));
    // The range spans A1:B2, the smallest rectangle around the two cells written.
    EXPECT_EQ(*sheet->range.get({1, 1}), CellData::floating(2.5));
    ASSERT_TRUE(sheet->merged);
    EXPECT_EQ(*sheet->merged, (std::vector<CellArea>{{{0, 0}, {0, 1}}}));
    auto empty = reader->sheet("Second");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->range.is_empty());
    // A sheet without merged cells gives an empty list, not an absent one: an optional without a
    // value would not compare equal to an empty vector.
    EXPECT_EQ(empty->merged, std::vector<CellArea>());
    // Sheet names are matched with their case, so "data" does not find "Data".
    auto missing = reader->sheet("data");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Xls error: Worksheet 'data' not found");
    auto range = sheet_range_by_name(reader, "Data");
    ASSERT_TRUE(range);
    // Two rows of two columns: the two written cells and the two empty ones between them.
    EXPECT_EQ(range->cells().size(), 4u);
    auto properties = read_any_document_properties(reader);
    ASSERT_TRUE(properties);
    // A workbook without properties is no failure; the read succeeds and the title is absent.
    EXPECT_EQ(properties->title, std::nullopt);
}

TEST(XlsFormat, OpensByExtensionByTrialAndFromBytes) {
    // The first three names have an extension of the format, one of them in capitals. "book.bin"
    // and "book" do not, so they are recognised by trying the formats on the content.
    for (const char* name : {"book.xls", "book.xla", "book.XLS", "book.bin", "book"}) {
        SCOPED_TRACE(name);
        NamedXls file(sample_file(), name);
        auto opened = open_auto_by_path(file.path());
        ASSERT_TRUE(opened) << opened.error().message();
        expect_sample(opened.value());
    }
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(sample_file());
    auto opened = open_auto_from_bytes(bytes);
    ASSERT_TRUE(opened) << opened.error().message();
    expect_sample(opened.value());

    // From a read position inside the buffer.
    Bytes padded(7, 0xAB);
    padded.insert(padded.end(), bytes->begin(), bytes->end());
    // The workbook starts at byte 7 of the buffer. Positions stored inside a compound file count
    // from its own header, so they have to be taken from the read position and not from the start
    // of the buffer.
    auto later = open_auto_from_bytes(std::make_shared<const std::vector<std::uint8_t>>(padded), 7);
    ASSERT_TRUE(later) << later.error().message();
    expect_sample(later.value());
}

TEST(XlsFormat, ARecognisedWorkbookKeepsItsFailure) {
    XlsBook encrypted;
    // The presence of this record is what the expected error reports.
    encrypted.global({rt::filepass, Body().u16(1).u16(1).u16(1).zeros(48)});
    encrypted.sheet("S", {});
    XlsBook damaged;
    // An xf record with a single byte of data, where the reader wants at least 4.
    damaged.global({rt::xf, {1}});
    damaged.sheet("S", {});
    struct Case {
        const char* what;
        Bytes file;
        std::string error;
    } cases[] = {
        {"encrypted", encrypted.file(), "Xls error: Workbook is password protected"},
        {"encrypted, older stream name", encrypted.file("Book"), "Xls error: Workbook is password protected"},
        {"damaged", damaged.file(), "Xls error: Invalid xf length, expected at least 4, found 1"},
        // A compound file without a workbook stream is no xls workbook (nor
        // an encrypted package).
        {"no workbook stream", xls_file(encrypted.stream(), "Other"), "Cannot detect file format"},
    };
    // Each input is opened from bytes and by path, and both must give the same message. The name
    // "book" has no extension, so the path goes through the trial order too, where the specific
    // failure must not be replaced by the general "Cannot detect file format".
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto from_bytes = open_auto_from_bytes(std::make_shared<const std::vector<std::uint8_t>>(c.file));
        ASSERT_FALSE(from_bytes);
        EXPECT_EQ(from_bytes.error().message(), c.error);
        NamedXls file(c.file, "book");
        auto by_path = open_auto_by_path(file.path());
        ASSERT_FALSE(by_path);
        EXPECT_EQ(by_path.error().message(), c.error);
    }
}

TEST(XlsFormat, RecognisesWorkbookContainersOnly) {
    EXPECT_TRUE(xls::format.recognises(std::make_unique<platform::MemorySource>(sample_file())));
    // A book without any sheet is enough: what counts is a compound file with a workbook stream
    // under one of its known names. The same content under the name "Other" is refused.
    EXPECT_TRUE(xls::format.recognises(std::make_unique<platform::MemorySource>(XlsBook().file("Book"))));
    EXPECT_FALSE(xls::format.recognises(std::make_unique<platform::MemorySource>(XlsBook().file("Other"))));
    // The signature of a zip archive, which is no compound file. This and the empty input must
    // give false, not an error.
    EXPECT_FALSE(xls::format.recognises(std::make_unique<platform::MemorySource>(Bytes{'P', 'K', 3, 4})));
    EXPECT_FALSE(xls::format.recognises(std::make_unique<platform::MemorySource>(Bytes{})));
}

}  // namespace
}  // namespace lorvane
