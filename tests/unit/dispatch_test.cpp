// The format dispatch: choosing a reader by extension or by trying the
// formats in order, by path and from bytes, and routing sheet and property
// requests to the chosen reader with its failures wrapped.
//
// Every format has its reader in the table of formats: each extension goes
// to its own reader, and an xlsx package named as another format fails with
// that format's error.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "dispatch.hpp"
#include "cfb_writer.hpp"
#include "test_support.hpp"
#include "xlsx_package_writer.hpp"

namespace {

namespace platform = lorvane::platform;
using lorvane::CellData;
using lorvane::CellRange;
using lorvane::DocumentProperties;
using lorvane::WorkbookError;
using lorvane::WorkbookFormat;
using lorvane::WorkbookReader;
using lorvane::testing::ZipParts;
using lorvane::xlsx::XlsxReadError;

// A file of the given name in a fresh temporary directory; both are
// removed when it dies.
class NamedFile {
public:
    // Builds the directory first and then the file, and throws if either step fails, so a test
    // body never runs without its input.
    NamedFile(const std::vector<std::uint8_t>& bytes, std::string_view name) {
        // An empty TMPDIR counts as unset, otherwise the directory would be created at the root.
        const char* tmp = std::getenv("TMPDIR");
        std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/lorvane-dispatch-XXXXXX";
        // mkdtemp writes the generated name over the X characters, so it needs the string's own
        // writable buffer.
        if (!::mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
        dir_ = dir;
        path_ = dir + "/" + std::string(name);
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (!f) throw std::runtime_error("cannot create " + path_);
        // The outcome is kept so that the file is closed before a failed write throws.
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        std::fclose(f);
        if (!written) throw std::runtime_error("cannot write " + path_);
    }
    // The file goes first because rmdir removes only an empty directory. A test that adds anything
    // else to the directory has to remove it before this runs.
    ~NamedFile() {
        std::remove(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    // A copy would delete the same file and directory a second time, or while the other object
    // still needs them.
    NamedFile(const NamedFile&) = delete;
    NamedFile& operator=(const NamedFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::string path_;
};

// Two sheets with a few cells, and core and custom document properties.
ZipParts workbook_parts() {
    using namespace lorvane::testing;
    ZipParts parts = minimal_xlsx_parts();
    // The r:id values tie each sheet to its part through the relationships set next, so the two
    // lists must keep the same ids.
    set_part(parts, "xl/workbook.xml",
             workbook_xml("<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
                          "<sheet name=\"Other\" sheetId=\"2\" r:id=\"rId2\" state=\"hidden\"/></sheets>"));
    set_part(parts, "xl/_rels/workbook.xml.rels",
             relationships_xml({{"rId1", std::string(worksheet_type), "worksheets/sheet1.xml"},
                                {"rId2", std::string(worksheet_type), "worksheets/sheet2.xml"}}));
    // The cells are B2, C2 and B3. C3 is left out on purpose of the layout: the used range is
    // still the rectangle B2:C3, and the gap has to read as an empty cell.
    set_part(parts, "xl/worksheets/sheet1.xml",
             worksheet_xml("<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>name</t></is></c>"
                           "<c r=\"C2\"><v>2.5</v></c></row>"
                           "<row r=\"3\"><c r=\"B3\" t=\"b\"><v>1</v></c></row>"));
    set_part(parts, "xl/worksheets/sheet2.xml", worksheet_xml("<row r=\"1\"><c r=\"A1\"><v>7</v></c></row>"));
    set_part(parts, "docProps/core.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
             "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
             "<dc:creator>Ada</dc:creator><dc:title>Sales</dc:title></cp:coreProperties>");
    set_part(parts, "docProps/custom.xml",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
             "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\" "
             "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
             "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" name=\"Project\">"
             "<vt:lpwstr>Apollo</vt:lpwstr></property></Properties>");
    return parts;
}

// Zipped on the first call and then shared by reference, so tests that need a changed package
// start from workbook_parts instead.
const std::vector<std::uint8_t>& workbook_bytes() {
    static const std::vector<std::uint8_t> bytes = lorvane::testing::zip_bytes(workbook_parts());
    return bytes;
}

std::vector<std::string> sheet_names(const WorkbookReader& reader) {
    std::vector<std::string> names;
    for (const auto& s : reader.metadata().sheets) names.push_back(s.name);
    return names;
}

// Throws on failure because ASSERT macros work only in functions that return void; the test
// framework reports the exception as a failure of the running test.
CellRange<CellData> sheet(WorkbookReader& reader, std::string_view name) {
    auto range = lorvane::sheet_range_by_name(reader, name);
    if (!range) throw std::runtime_error(range.error().message());
    // Moves the range out of the result instead of copying its cells.
    return std::move(range).value();
}

DocumentProperties properties(WorkbookReader& reader) {
    auto props = lorvane::read_any_document_properties(reader);
    if (!props) throw std::runtime_error(props.error().message());
    return std::move(props).value();
}

void expect_same_range(const CellRange<CellData>& a, const CellRange<CellData>& b) {
    EXPECT_EQ(a.start(), b.start());
    EXPECT_EQ(a.end(), b.end());
    // The form of std::equal with four iterators also compares the lengths, so a shorter range
    // cannot pass as a prefix.
    EXPECT_TRUE(std::equal(a.cells().begin(), a.cells().end(), b.cells().begin(), b.cells().end()));
}

// Compares these four properties only; a difference in any other field goes unnoticed here.
void expect_same_properties(const DocumentProperties& a, const DocumentProperties& b) {
    EXPECT_EQ(a.creator, b.creator);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.application, b.application);
    EXPECT_EQ(a.custom_properties, b.custom_properties);
}

// The workbook every test builds, as the dispatch should see it.
void expect_the_workbook(WorkbookReader& reader) {
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next
    // statement.
    ASSERT_EQ(reader.format(), WorkbookFormat::Xlsx);
    EXPECT_EQ(sheet_names(reader), (std::vector<std::string>{"Data", "Other"}));
    EXPECT_EQ(reader.metadata().sheets[1].visible, lorvane::SheetVisibility::Hidden);

    const auto data = sheet(reader, "Data");
    // Positions count from zero, row first, so B2 is {1, 1} and C3 is {2, 2}.
    EXPECT_EQ(data.start(), (lorvane::CellPosition{1, 1}));
    EXPECT_EQ(data.end(), (lorvane::CellPosition{2, 2}));
    // Cells are listed row by row: B2, C2, B3, then the absent C3 as an empty cell.
    const std::vector<CellData> cells = {CellData::text("name"), CellData::floating(2.5), CellData::boolean(true),
                                         CellData::empty()};
    EXPECT_TRUE(std::equal(data.cells().begin(), data.cells().end(), cells.begin(), cells.end()));

    const auto props = properties(reader);
    EXPECT_EQ(props.creator, "Ada");
    EXPECT_EQ(props.title, "Sales");
    EXPECT_EQ(props.custom_properties.size(), 1u);
    EXPECT_EQ(props.custom_properties.at("Project"), "Apollo");
}

// Turns a failed open into an exception that carries the message, so that callers can use the
// reader directly.
WorkbookReader open_path(const std::string& path) {
    auto opened = lorvane::open_auto_by_path(path);
    if (!opened) throw std::runtime_error(opened.error().message());
    return std::move(opened).value();
}

WorkbookReader open_bytes(platform::MemorySource source) {
    auto opened = lorvane::open_auto_from_bytes(std::move(source));
    if (!opened) throw std::runtime_error(opened.error().message());
    return std::move(opened).value();
}

// The directory itself does not exist, so opening fails with ENOENT whatever name is appended,
// even one with a trailing slash.
std::string missing_path(std::string_view name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/lorvane_no_such_dir_4f1c/" + std::string(name);
}

// Taken from the same error type as the messages under test, so the comparison does not depend on
// how the platform words the error.
const std::string enoent_text = platform::IoError::from_errno(ENOENT).message();

// Which reader a file is handed to, by the extension of its name.  The
// content is always an xlsx package.
TEST(Dispatch, ExtensionChoosesTheReaderOrTheTrialOrder) {
    struct Case {
        std::string name;
        const char* why;
        // The failure of a format that the extension chose and that cannot
        // read an xlsx package.
        std::string error = {};
    };
    // The XLS message quotes the first eight bytes of the package, beginning with the zip
    // signature 50 4b 03 04. A change in how the test packages are zipped can alter the later
    // bytes and with them the expected text.
    const std::vector<Case> cases = {
        {"book.xlsx", "xlsx"},
        {"book.xlsm", "xlsx"},
        {"book.xlam", "xlsx"},
        {"book.XLSX", "compared exactly: trial order"},
        {"book.Xlsm", "compared exactly: trial order"},
        {"book.bin", "unknown: trial order"},
        {"book", "none: trial order"},
        {".xlsx", "starts with its only dot, so none: trial order"},
        {"book.", "empty: trial order"},
        {"book.tar.xlsx", "the last dot counts"},
        // A .xls file goes to the XLS reader alone, so an xlsx named so
        // fails with its error.
        {"book.xls", "xls", "Xls error: Cfb error: Invalid OLE (signature \\x50\\x4b\\x03\\x04\\x14\\x00\\x00\\x08 invalid, not an office document?)"},
        {"book.xla", "xls", "Xls error: Cfb error: Invalid OLE (signature \\x50\\x4b\\x03\\x04\\x14\\x00\\x00\\x08 invalid, not an office document?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " (" + c.why + ")");
        NamedFile file(workbook_bytes(), c.name);
        // A case with an error text has to fail with exactly that text. The others must open,
        // whether by extension or by trial, and show the same workbook.
        if (!c.error.empty()) {
            const auto opened = lorvane::open_auto_by_path(file.path());
            ASSERT_FALSE(opened.has_value());
            EXPECT_EQ(opened.error().message(), c.error);
            continue;
        }
        auto reader = open_path(file.path());
        expect_the_workbook(reader);
    }
    // A .xlsb file goes to the XLSB reader alone: an xlsx named so fails with
    // its error.
    NamedFile file(workbook_bytes(), "book.xlsb");
    const auto opened = lorvane::open_auto_by_path(file.path());
    ASSERT_FALSE(opened.has_value());
    // The package is a readable zip, so the failure comes only when the reader looks for the
    // binary workbook part.
    EXPECT_EQ(opened.error().message(), "Xlsb error: File not found: 'xl/workbook.bin'");
    // An xlsx package named .ods goes to the ODS reader alone.
    NamedFile ods(workbook_bytes(), "book.ods");
    const auto ods_opened = lorvane::open_auto_by_path(ods.path());
    ASSERT_FALSE(ods_opened.has_value());
    EXPECT_EQ(ods_opened.error().message(), "Ods error: 'mimetype' file not found in archive");
}

// A path that cannot be opened: with a known extension the format's own Io
// error, wrapped; otherwise nothing can be detected.
// The platform I/O error inside a format's Io variant, or null.
const platform::IoError* wrapped_io(const WorkbookError& e) {
    // Two steps are needed: the first asks which format wraps the failure, the second whether that
    // format's error is its Io variant. The pointer returned refers into the argument, so it is
    // valid only as long as that error lives.
    if (const auto* w = e.get<WorkbookError::Xlsx>())
        if (const auto* io = w->error.get<XlsxReadError::Io>()) return &io->error;
    if (const auto* w = e.get<WorkbookError::Xls>())
        if (const auto* io = w->error.get<lorvane::xls::XlsReadError::Io>()) return &io->error;
    if (const auto* w = e.get<WorkbookError::Xlsb>())
        if (const auto* io = w->error.get<lorvane::xlsb::XlsbReadError::Io>()) return &io->error;
    if (const auto* w = e.get<WorkbookError::Ods>())
        if (const auto* io = w->error.get<lorvane::ods::OdsReadError::Io>()) return &io->error;
    return nullptr;
}

TEST(Dispatch, MissingPathGivesTheFormatsIoErrorOrNoFormat) {
    struct Case {
        // Holds a variant index, which the test compares with the index of the returned error.
        std::string name;
        // The format whose Io error comes back; none: "Cannot detect file format".
        std::optional<std::size_t> format;
        std::string prefix = {};
    };
    const auto xlsx = WorkbookError::index_of<WorkbookError::Xlsx>;
    const auto xls = WorkbookError::index_of<WorkbookError::Xls>;
    // Only the last component of the path counts: the ".xlsx" of the directory in "dir.xlsx/book"
    // chooses nothing, so that case ends without a detected format.
    const std::vector<Case> cases = {
        {"book.xlsx", xlsx, "Xlsx error: "},
        {"book.xlsm", xlsx, "Xlsx error: "},
        {"book.xlam", xlsx, "Xlsx error: "},
        {"book.xlsx/", xlsx, "Xlsx error: "},  // a trailing slash does not hide the name
        {"book.xlsb", WorkbookError::index_of<WorkbookError::Xlsb>, "Xlsb error: "},
        {"book.XLSX", std::nullopt},
        {"book", std::nullopt},
        {".xlsx", std::nullopt},  // a name that starts with its only dot has no extension
        {"dir.xlsx/book", std::nullopt},
        {"book.", std::nullopt},
        {"book.ods", WorkbookError::index_of<WorkbookError::Ods>, "Ods error: "},
        {"book.xls", xls, "Xls error: "},
        {"book.xla", xls, "Xls error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto opened = lorvane::open_auto_by_path(missing_path(c.name));
        ASSERT_FALSE(opened.has_value());
        const WorkbookError& e = opened.error();
        if (c.format) {
            ASSERT_EQ(e.index(), *c.format);
            // The wrapped error must keep the system's code as well as its text, so both are
            // checked.
            const platform::IoError* io = wrapped_io(e);
            ASSERT_NE(io, nullptr);
            EXPECT_EQ(io->os_code(), ENOENT);
            EXPECT_EQ(e.message(), c.prefix + "I/O error: " + enoent_text);
        } else {
            // Without a known extension the I/O failures of the formats tried are not passed on,
            // even though the file is simply missing.
            EXPECT_EQ(e, WorkbookError::cannot_detect_format());
            EXPECT_EQ(e.message(), "Cannot detect file format");
        }
    }
}

// A path is used whole: bytes after a NUL never fall away to name another
// file, and a directory is not a workbook.
TEST(Dispatch, PathsThatNameNoReadableFile) {
    NamedFile file(workbook_bytes(), "book.xlsx");
    // The explicit length keeps the NUL, at which the constructor for C strings would stop. The
    // part before it names a file that exists, so a path cut at the NUL would open.
    const auto cut = lorvane::open_auto_by_path(file.path() + std::string("\0.bin", 5));
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error(), WorkbookError::cannot_detect_format());

    // The same path with a known extension after the NUL: the extension is read from the whole
    // path, so the XLSX reader is chosen and its I/O error comes back.
    const auto cut_known = lorvane::open_auto_by_path(file.path() + std::string("\0.xlsx", 6));
    ASSERT_FALSE(cut_known.has_value());
    ASSERT_TRUE(cut_known.error().holds<WorkbookError::Xlsx>());
    EXPECT_NE(cut_known.error().get<WorkbookError::Xlsx>()->error.get<XlsxReadError::Io>(), nullptr);

    // Placed inside the temporary directory of the file, and removed right after the attempt and
    // before the assertions, so that an early return does not keep the directory from being
    // cleaned up.
    const std::string dir = file.dir() + "/folder.xlsx";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    const auto directory = lorvane::open_auto_by_path(dir);
    ::rmdir(dir.c_str());
    ASSERT_FALSE(directory.has_value());
    // The path exists, so the expected code is the one for a directory, not the one for a missing
    // file.
    EXPECT_EQ(directory.error().message(), "Xlsx error: I/O error: " + platform::IoError::from_errno(EISDIR).message());
}

// With a known extension the format's failure is returned as is; without
// one, failures of the formats tried are dropped.
TEST(Dispatch, KnownExtensionReturnsTheReadersOwnFailure) {
    const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'z', 'i', 'p'};
    {
        NamedFile file(junk, "notes.xlsx");
        const auto opened = lorvane::open_auto_by_path(file.path());
        ASSERT_FALSE(opened.has_value());
        ASSERT_TRUE(opened.error().holds<WorkbookError::Xlsx>());
        // The file opens without trouble, so the error must be about the zip structure and not
        // about I/O.
        EXPECT_TRUE(opened.error().get<WorkbookError::Xlsx>()->error.holds<XlsxReadError::Zip>());
    }
    // "notes.XLSX" belongs here because extensions are compared with their case, which leaves it
    // to trial like the other two.
    for (const char* name : {"notes.txt", "notes.XLSX", "notes"}) {
        SCOPED_TRACE(name);
        NamedFile file(junk, name);
        const auto opened = lorvane::open_auto_by_path(file.path());
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error(), WorkbookError::cannot_detect_format());
    }
}

// The caller names the format, so the extension plays no part: a missing "book" gives the XLSX I/O
// error instead of "Cannot detect file format", and "book.bin" opens.
TEST(Dispatch, OpenPathAsGivesTheFormatsOwnResult) {
    const auto missing = lorvane::open_path_as(WorkbookFormat::Xlsx, missing_path("book"));
    ASSERT_FALSE(missing.has_value());
    ASSERT_NE(wrapped_io(missing.error()), nullptr);
    EXPECT_EQ(missing.error().message(), "Xlsx error: I/O error: " + enoent_text);

    NamedFile file(workbook_bytes(), "book.bin");
    auto opened = lorvane::open_path_as(WorkbookFormat::Xlsx, file.path());
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_EQ(opened.value().metadata().sheets.size(), 2u);
}

TEST(Dispatch, BytesOpenByTrialOrder) {
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(workbook_bytes());
    auto reader = open_bytes(platform::MemorySource(shared));
    expect_the_workbook(reader);

    // The shared buffer can also be passed directly, and it is still whole after the first reader
    // was built on it.
    auto from_shared = lorvane::open_auto_from_bytes(shared);
    ASSERT_TRUE(from_shared.has_value());
    EXPECT_EQ(sheet_names(from_shared.value()), sheet_names(reader));
}

// Each format tried gets its own source over the bytes from the buffer's
// read position; the package is found from its end either way.
TEST(Dispatch, BytesFromANonZeroReadPosition) {
    const auto shared = std::make_shared<const std::vector<std::uint8_t>>(workbook_bytes());
    // The last position is the end of the buffer, where nothing is left to read forward. Opening
    // still works because the zip directory is located from the end.
    for (const std::uint64_t position : {std::uint64_t{1}, std::uint64_t{100}, std::uint64_t{shared->size()}}) {
        SCOPED_TRACE(position);
        auto reader = open_bytes(platform::MemorySource(shared, position));
        expect_the_workbook(reader);
    }
}

TEST(Dispatch, BytesOfNoKnownFormatCannotBeDetected) {
    // The inputs are no bytes at all, only the four-byte signature of a zip entry, and a longer
    // run of one repeated byte. None may crash a reader or count as a recognised container.
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {},
        {'P', 'K', 3, 4},
        std::vector<std::uint8_t>(600, 0xD0),
    };
    for (const auto& bytes : inputs) {
        SCOPED_TRACE(bytes.size());
        const auto opened = lorvane::open_auto_from_bytes(platform::MemorySource(bytes));
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().message(), "Cannot detect file format");
    }
}

TEST(Dispatch, SameWorkbookByPathAndFromBytes) {
    NamedFile file(workbook_bytes(), "book.xlsx");
    auto by_path = open_path(file.path());
    auto from_bytes = open_bytes(platform::MemorySource(workbook_bytes()));

    EXPECT_EQ(sheet_names(by_path), sheet_names(from_bytes));
    // The loop holds references into the sheet list of by_path while sheet() reads from the same
    // reader, so reading a sheet must not change that list.
    for (const auto& info : by_path.metadata().sheets) {
        SCOPED_TRACE(info.name);
        expect_same_range(sheet(by_path, info.name), sheet(from_bytes, info.name));
    }
    expect_same_properties(properties(by_path), properties(from_bytes));
}

TEST(Dispatch, SheetRequestsGoToTheReader) {
    auto reader = open_bytes(platform::MemorySource(workbook_bytes()));
    // This sheet is marked hidden in the workbook, which must not keep it from being read by name.
    const auto other = sheet(reader, "Other");
    // Stops the test before cells()[0] is used on an empty range.
    ASSERT_EQ(other.cells().size(), 1u);
    // The file holds the plain number 7, and the expected cell is floating, not integer.
    EXPECT_EQ(other.cells()[0], CellData::floating(7));

    // Names are exact; a miss is the reader's own error, wrapped.
    for (const char* name : {"Missing", "data", "Data "}) {
        // Three kinds of near miss: an absent name, one that differs in case and one with a
        // trailing space.
        SCOPED_TRACE(name);
        const auto missing = lorvane::sheet_range_by_name(reader, name);
        ASSERT_FALSE(missing.has_value());
        ASSERT_TRUE(missing.error().holds<WorkbookError::Xlsx>());
        const auto* not_found =
            missing.error().get<WorkbookError::Xlsx>()->error.get<XlsxReadError::WorksheetNotFound>();
        ASSERT_NE(not_found, nullptr);
        EXPECT_EQ(not_found->name, name);
        EXPECT_EQ(missing.error().message(), "Xlsx error: Worksheet '" + std::string(name) + "' not found");
    }

    // The reader stays usable, and asked again gives the same answers.
    expect_same_range(sheet(reader, "Data"), sheet(reader, "Data"));
    // Reading the properties a second time must give the same result, so the first read may not
    // use anything up.
    expect_same_properties(properties(reader), properties(reader));
}

TEST(Dispatch, PropertyFailureIsWrapped) {
    ZipParts parts = workbook_parts();
    // The entity is not defined, which makes this part malformed XML. The workbook itself still
    // opens, so the error appears only when the properties are requested.
    lorvane::testing::set_part(parts, "docProps/core.xml",
                               "<cp:coreProperties><dc:title>&bogus;</dc:title></cp:coreProperties>");
    auto reader = open_bytes(platform::MemorySource(lorvane::testing::zip_bytes(parts)));
    const auto props = lorvane::read_any_document_properties(reader);
    ASSERT_FALSE(props.has_value());
    ASSERT_TRUE(props.error().holds<WorkbookError::Xlsx>());
    EXPECT_TRUE(props.error().get<WorkbookError::Xlsx>()->error.holds<XlsxReadError::Xml>());
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the parser's own wording open.
    EXPECT_EQ(props.error().message().rfind("Xlsx error: Xml error: ", 0), 0u) << props.error().message();
}

}  // namespace

namespace {

// When no format opens an input, the failure of a format that recognised its
// container is reported, on every road that tries the formats in order.
TEST(Dispatch, RecognisedContainerKeepsItsFailure) {
    using lorvane::testing::set_part;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // Empty: "Cannot detect file format".
        std::string message;
    };
    ZipParts bad_styles = workbook_parts();
    // An undefined entity breaks the styles part, while the rest of the package still identifies
    // it as XLSX.
    set_part(bad_styles, "xl/styles.xml", "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"&unknown;\"/></numFmts></styleSheet>");
    ZipParts no_rels = workbook_parts();
    // Without the package relationships nothing marks the zip as a workbook, so no format's
    // failure may be reported.
    no_rels.erase(std::remove_if(no_rels.begin(), no_rels.end(), [](const auto& p) { return p.name == "_rels/.rels"; }),
                  no_rels.end());
    ZipParts binary = workbook_parts();
    // The relationship names a binary workbook that the package does not contain. That is enough
    // for the XLSB reader to recognise the container and then fail on the absent part.
    set_part(binary, "_rels/.rels",
             lorvane::testing::relationships_xml(
                 {{"rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
                   "xl/workbook.bin"}}));
    // The first, second and fourth cases are recognised and keep their format's message. The zip
    // without relationships and the compound file with an unrelated stream end in the general
    // error.
    const std::vector<Case> cases = {
        {"encrypted package", lorvane::test::load_file(std::string(LORVANE_TEST_DATA) + "/xlsx/encrypted_agile.xlsx"),
         "Xlsx error: Workbook is password protected"},
        {"package with a broken styles part", lorvane::testing::zip_bytes(bad_styles), "Xlsx error: Xml error: "},
        {"zip without package relationships", lorvane::testing::zip_bytes(no_rels), ""},
        {"package whose workbook is a binary part", lorvane::testing::zip_bytes(binary),
         "Xlsb error: File not found: 'xl/workbook.bin'"},
        {"compound file of no workbook", lorvane::testing::CfbWriter().add_stream("Other", {1, 2, 3}).build(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // As a lambda that returns void it can use ASSERT, and a failure leaves only the lambda,
        // so the other road is still checked. Messages are compared as prefixes, because the XML
        // error continues with the parser's text.
        const auto check = [&](const lorvane::Result<WorkbookReader, WorkbookError>& opened) {
            ASSERT_FALSE(opened.has_value());
            if (c.message.empty())
                EXPECT_EQ(opened.error(), WorkbookError::cannot_detect_format());
            else
                EXPECT_EQ(opened.error().message().substr(0, c.message.size()), c.message) << opened.error().message();
        };
        check(lorvane::open_auto_from_bytes(platform::MemorySource(c.bytes)));
        // The name has no extension, so the path goes through the same trial order as the bytes.
        NamedFile file(c.bytes, "book");
        check(lorvane::open_auto_by_path(file.path()));
    }
}

}  // namespace
