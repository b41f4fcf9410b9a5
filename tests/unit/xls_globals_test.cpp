// The workbook globals of the XLS reader: version, code page, date system,
// password, sheets, shared strings across Continue records, number formats,
// external sheets and defined names, and every body too short for its
// fields.  Workbooks are built record by record (xls_test_support.hpp) and
// opened through a memory and a file source.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/log.hpp"
#include "xls/globals.hpp"
#include "xls_test_support.hpp"

namespace lorvane::xls {
namespace {

using namespace lorvane::testing;
using platform::TextEncoding;

// ---- BOF -----------------------------------------------------------------------

TEST(XlsGlobals, BofVersion) {
    // The first word is the version and the second, where present, the stream type. Version 0 is
    // settled by the second word: 0x1000 gives Biff5, while 0x0005 or a body too short to hold
    // that word gives Biff8. An unknown version such as 0x1234 also ends as Biff8 and is not an
    // error.
    struct Case {
        Bytes body;
        BiffVersion version;
    } cases[] = {
        {Body().u16(0x0600).u16(5), BiffVersion::Biff8},
        {Body().u16(0x0500).u16(5), BiffVersion::Biff5},
        {Body().u16(0x0400).u16(5), BiffVersion::Biff4},
        {Body().u16(0x0300).u16(5), BiffVersion::Biff3},
        {Body().u16(0x0200).u16(5), BiffVersion::Biff2},
        {Body().u16(0x0002).u16(5), BiffVersion::Biff2},
        {Body().u16(0x0007).u16(5), BiffVersion::Biff2},
        {Body().u16(0x0000).u16(0x1000), BiffVersion::Biff5},
        {Body().u16(0x0000).u16(0x0005), BiffVersion::Biff8},
        {Body().u16(0x0000), BiffVersion::Biff8},           // no dt: vers 0 is BIFF8
        {Body().u16(0x0000).u8(0x10), BiffVersion::Biff8},  // three bytes likewise
        {Body().u16(0x0500), BiffVersion::Biff5},
        {Body().u16(0x1234).u16(5), BiffVersion::Biff8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.body));
        auto v = parse_bof_record(c.body);
        ASSERT_TRUE(v);
        EXPECT_EQ(v.value(), c.version);
    }
    EXPECT_EQ(parse_bof_record(Bytes{6}).error().message(), "Invalid BOF length, expected at least 2, found 1");
}

// ---- sheets --------------------------------------------------------------------

TEST(XlsGlobals, SheetListWithKindsAndVisibility) {
    // The optional arguments of sheet() are the state and then the kind, as stored: states 0, 1
    // and 2 are visible, hidden and very hidden, and kinds 0, 1, 2 and 6 are worksheet, macro
    // sheet, chart sheet and VBA module.
    XlsBook book;
    book.sheet("Data", {number(0, 0, 0, 1)});
    book.sheet("Hidden", {}, 1);
    book.sheet("Very", {}, 2);
    book.sheet("Macro", {}, 0, 1);
    book.sheet("Chart", {}, 0x40 | 0, 2);  // the bits above hsState are not part of it
    book.sheet("Module", {}, 1, 6);
    XlsReader r = open_xls_ok(book.file());
    const std::vector<SheetInfo> want = {
        {"Data", SheetKind::WorkSheet, SheetVisibility::Visible},
        {"Hidden", SheetKind::WorkSheet, SheetVisibility::Hidden},
        {"Very", SheetKind::WorkSheet, SheetVisibility::VeryHidden},
        {"Macro", SheetKind::MacroSheet, SheetVisibility::Visible},
        {"Chart", SheetKind::ChartSheet, SheetVisibility::Visible},
        {"Module", SheetKind::Vba, SheetVisibility::Hidden},
    };
    EXPECT_EQ(r.metadata.sheets, want);
    EXPECT_EQ(r.sheets.size(), want.size());
}

TEST(XlsGlobals, BoundSheetNames) {
    // Each body starts with a 4-byte stream position and 2 bytes of state and kind. A BIFF8 name
    // then has a count and a flags byte, 0 for 8-bit and 1 for 16-bit characters; a BIFF5 name has
    // the count alone. The count is an upper limit: 9 over the bytes "abc" gives "abc", and 2 over
    // "abcd" gives "ab".
    struct Case {
        const char* what;
        Bytes body;
        BiffVersion version;
        TextEncoding encoding;
        std::string name;
    } cases[] = {
        {"BIFF8 8-bit", Body().u32(9).u16(0).u8(3).u8(0).bytes("abc"), BiffVersion::Biff8, platform::UTF_16LE, "abc"},
        {"BIFF8 UTF-16", Body().u32(9).u16(0).u8(2).u8(1).utf16(u"日本"), BiffVersion::Biff8, platform::UTF_16LE,
         "日本"},
        {"NULs removed", Body().u32(9).u16(0).u8(4).u8(0).bytes(std::string_view("a\0b\0", 4)), BiffVersion::Biff8,
         platform::UTF_16LE, "ab"},
        {"cut short", Body().u32(9).u16(0).u8(9).u8(0).bytes("abc"), BiffVersion::Biff8, platform::UTF_16LE, "abc"},
        {"BIFF5 in windows-1251", Body().u32(9).u16(0).u8(2).bytes("\xC0\xC1"), BiffVersion::Biff5,
         TextEncoding(platform::EncodingKind::Windows1251), "АБ"},
        {"BIFF5 at most cch", Body().u32(9).u16(0).u8(2).bytes("abcd"), BiffVersion::Biff5, platform::WINDOWS_1252,
         "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto e = parse_boundsheet_record(c.body, c.encoding, c.version);
        ASSERT_TRUE(e) << e.error().message();
        EXPECT_EQ(e->lbPlyPos, 9u);
        EXPECT_EQ(e->info.name, c.name);
    }
}

// ---- every body too short for its fields, and the other failures of the
// globals pass ---------------------------------------------------------------------

Bytes book_with_global(Record r, xls::BiffVersion version = BiffVersion::Biff8) {
    // The record goes into an otherwise plain workbook with one empty sheet, so a failure to open
    // comes from that record. The version is a parameter because the same bytes can fail
    // differently: a BoundSheet8 body of 6 bytes lacks 2 more in BIFF8 but 1 in BIFF5.
    XlsBook book(version);
    book.global(std::move(r));
    book.sheet("S", {});
    return book.file();
}

TEST(XlsGlobals, FailuresOfTheGlobalsPass) {
    // Fourteen bytes of fixed fields come first, with the character count 4 in the fourth byte.
    // The flags byte 1 asks for 16-bit characters, so the name takes 1 + 2 * 4 = 9 bytes, while
    // flags and "abcd" make 5.
    const Bytes short_name_8 = Body().u16(0).u8(0).u8(4).u16(0).zeros(8).u8(1).bytes("abcd");  // needs 9 bytes
    // The lengths in the Lbl messages count from different places. A cut name is measured from its
    // flags byte, but a formula length is compared with the whole body: 40 against 14 + 1 + 1 =
    // 16. A cut token is measured from its own first byte, so 0x3A with two words is 5 of the 7
    // bytes needed. A FilePass record is refused even when it is empty.
    struct Case {
        const char* what;
        Record record;
        BiffVersion version;
        std::string error;
    } cases[] = {
        {"BOF", {rt::bof, {6}}, BiffVersion::Biff8, "Invalid BOF length, expected at least 2, found 1"},
        {"Date1904", {rt::date1904, {1}}, BiffVersion::Biff8, "Invalid Date1904 length, expected at least 2, found 1"},
        {"CodePage", {rt::codepage, {}}, BiffVersion::Biff8, "Invalid CodePage length, expected at least 2, found 0"},
        {"unknown code page", codepage(437), BiffVersion::Biff8, "Cfb error: Codepage 437 not found"},
        {"FilePass RC4", {rt::filepass, Body().u16(1).u16(1).u16(1)}, BiffVersion::Biff8,
         "Workbook is password protected"},
        {"FilePass XOR", {rt::filepass, Body().u16(0).u16(0x1234).u16(0x5678)}, BiffVersion::Biff8,
         "Workbook is password protected"},
        {"FilePass BIFF5", {rt::filepass, Body().u16(0x1234).u16(0x5678)}, BiffVersion::Biff5,
         "Workbook is password protected"},
        {"FilePass empty", {rt::filepass, {}}, BiffVersion::Biff8, "Workbook is password protected"},
        {"BoundSheet8 under 6 bytes", {rt::boundsheet, Body().u32(0).u8(0)}, BiffVersion::Biff8,
         "Invalid BoundSheet8 length, expected at least 6, found 5"},
        {"BoundSheet8 6 bytes", {rt::boundsheet, Body().u32(0).u16(0)}, BiffVersion::Biff8,
         "Invalid short string length, expected at least 2, found 0"},
        {"BoundSheet8 6 bytes, BIFF5", {rt::boundsheet, Body().u32(0).u16(0)}, BiffVersion::Biff5,
         "Invalid short string length, expected at least 1, found 0"},
        {"BoundSheet8 7 bytes", {rt::boundsheet, Body().u32(0).u16(0).u8(1)}, BiffVersion::Biff8,
         "Invalid short string length, expected at least 2, found 1"},
        {"hsState", {rt::boundsheet, Body().u32(0).u8(3).u8(0).u8(1).u8(0).bytes("a")}, BiffVersion::Biff8,
         "Unrecognized BoundSheet8:hsState: 0x3"},
        {"dt", {rt::boundsheet, Body().u32(0).u8(0).u8(3).u8(1).u8(0).bytes("a")}, BiffVersion::Biff8,
         "Unrecognized BoundSheet8:dt: 0x3"},
        {"XF", {rt::xf, Body().u16(0).u8(1)}, BiffVersion::Biff8, "Invalid xf length, expected at least 4, found 3"},
        {"SST", {rt::sst, Body().u32(0).u16(0).u8(0)}, BiffVersion::Biff8,
         "Invalid sst length, expected at least 8, found 7"},
        {"ExternSheet", {rt::externsheet, {1}}, BiffVersion::Biff8,
         "Invalid ExternSheet length, expected at least 2, found 1"},
        {"Lbl under 14 bytes", {rt::lbl, Body().zeros(13)}, BiffVersion::Biff8,
         "Invalid Lbl length, expected at least 14, found 13"},
        {"Lbl without its name's flags byte", {rt::lbl, Body().zeros(14)}, BiffVersion::Biff8,
         "Invalid XLUnicodeStringNoCch length, expected at least 2, found 0"},
        {"Lbl name cut", {rt::lbl, short_name_8}, BiffVersion::Biff8,
         "Invalid XLUnicodeStringNoCch length, expected at least 9, found 5"},
        {"Lbl cce beyond the body", {rt::lbl, Body().u16(0).u8(0).u8(1).u16(40).zeros(8).u8(0).bytes("a")},
         BiffVersion::Biff8, "Invalid Lbl length, expected at least 40, found 16"},
        {"Lbl PtgRef3d cut", lbl8("n", Body().u8(0x3A).u16(0).u16(0)), BiffVersion::Biff8,
         "Invalid PtgRef3d length, expected at least 7, found 5"},
        {"Lbl PtgArea3d cut", lbl8("n", Body().u8(0x3B).zeros(9)), BiffVersion::Biff8,
         "Invalid PtgArea3d length, expected at least 11, found 10"},
        {"Lbl PtgRefErr3d cut", lbl8("n", Body().u8(0x3C).u16(0)), BiffVersion::Biff8,
         "Invalid PtgRefErr3d length, expected at least 7, found 3"},
        {"Lbl PtgAreaErr3d cut", lbl8("n", Body().u8(0x3D).zeros(7)), BiffVersion::Biff8,
         "Invalid PtgAreaErr3d length, expected at least 11, found 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(open_xls_error(book_with_global(c.record, c.version)), c.error);
    }
}

TEST(XlsGlobals, CodePageRecordsAndTheirTexts) {
    // The same bytes serve as sheet name and as cell label, so each case checks that the code page
    // reaches both places. 0xCF 0xF0 0xE8 is "При" in windows-1251, and 0xE9 is "é" in
    // windows-1252.
    struct Case {
        std::uint16_t codepage;
        std::string bytes;
        std::string text;
    } cases[] = {
        {1251, "\xCF\xF0\xE8", "При"},
        {1252, "caf\xE9", "café"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codepage);
        XlsBook book(BiffVersion::Biff5);
        book.global(codepage(c.codepage));
        book.sheet(c.bytes, {{rt::label, Body().u16(0).u16(0).u16(15).bytes(byte_string(c.bytes))}});
        XlsReader r = open_xls_ok(book.file());
        ASSERT_EQ(r.metadata.sheets.size(), 1u);
        EXPECT_EQ(r.metadata.sheets[0].name, c.text);
        auto range = xls_sheet_range_by_name(r, c.text);
        ASSERT_TRUE(range);
        EXPECT_EQ(range->cells()[0], CellData::text(c.text));
    }
}

TEST(XlsGlobals, WorkbookAndBookStreams) {
    XlsBook book;
    book.sheet("S", {number(0, 0, 0, 2)});
    XlsReader r = open_xls_ok(book.file("Book"));
    EXPECT_EQ(r.metadata.sheets.size(), 1u);
    // "Workbook" is found whatever the case of its letters.
    EXPECT_EQ(open_xls_ok(book.file("WORKBOOK")).metadata.sheets.size(), 1u);
    EXPECT_EQ(open_xls_error(book.file("Other")), "Cfb error: Cannot find Workbook stream");
    EXPECT_EQ(open_xls_error(Bytes{0x50, 0x4B, 0x03}),
              "Cfb error: Invalid OLE (3 bytes is too small, signature \\x50\\x4b\\x03 invalid, not an office "
              "document?)");
}

TEST(XlsGlobals, DateSystem) {
    // `records` lists the Date1904 values in the order written. The value 1 switches to the 1904
    // system, 2 does not, and a 0 after a 1 does not switch it back.
    struct Case {
        std::vector<std::uint16_t> records;
        bool is_1904;
    } cases[] = {{{}, false}, {{1}, true}, {{0}, false}, {{1, 0}, true}, {{2}, false}};
    for (const Case& c : cases) {
        XlsBook book;
        // Cells refer to a format by its position in the XF list: the cell below has index 1 and
        // so takes number format 14, a date. With index 0 it would carry no date system to check.
        book.global(xf(0)).global(xf(14));
        for (const std::uint16_t v : c.records) book.global(date1904(v));
        book.sheet("S", {number(0, 0, 1, 2.5)});
        XlsReader r = open_xls_ok(book.file());
        EXPECT_EQ(xls_sheet_range_by_name(r, "S")->cells()[0],
                  CellData::serial_date({2.5, SerialDateKind::DateTime, c.is_1904}));
    }
}

// ---- number formats ----------------------------------------------------------------

TEST(XlsGlobals, FormatRecords) {
    // A case with a `format` must parse, and one without must fail with `error`. The id is checked
    // too: 5, 164, 165 and 200 are taken, while 14 and 383 are refused although their texts are
    // well formed. A BIFF5 text shorter than its length byte is no error: "0.0" under a length of
    // 9 is read as it stands.
    struct Case {
        const char* what;
        Bytes body;
        BiffVersion version;
        std::optional<CustomFormat> format;
        std::string error;
    } cases[] = {
        {"BIFF8 date", Body().u16(164).bytes(xl_string(u"yyyy-mm-dd")), BiffVersion::Biff8,
         CustomFormat{164, NumberFormatKind::DateTime}, ""},
        {"BIFF8 duration", Body().u16(165).bytes(xl_string(u"[h]:mm:ss")), BiffVersion::Biff8,
         CustomFormat{165, NumberFormatKind::TimeDelta}, ""},
        {"BIFF8 number", Body().u16(5).bytes(xl_string(u"0.00")), BiffVersion::Biff8,
         CustomFormat{5, NumberFormatKind::Other}, ""},
        // A one-byte length before BIFF8: the text is "d", not the byte
        // after a 16-bit length (which would be nothing at all here).
        {"BIFF5 one-byte length", Body().u16(164).u8(1).bytes("d"), BiffVersion::Biff5,
         CustomFormat{164, NumberFormatKind::DateTime}, ""},
        {"BIFF5 longer text", Body().u16(200).u8(8).bytes("[h]:mm:s"), BiffVersion::Biff5,
         CustomFormat{200, NumberFormatKind::TimeDelta}, ""},
        {"BIFF5 text cut short", Body().u16(200).u8(9).bytes("0.0"), BiffVersion::Biff5,
         CustomFormat{200, NumberFormatKind::Other}, ""},
        {"built-in id", Body().u16(14).bytes(xl_string(u"0.00")), BiffVersion::Biff8, std::nullopt,
         "Invalid ifmt value: '14'"},
        {"id past the custom ones", Body().u16(383).bytes(xl_string(u"0")), BiffVersion::Biff8, std::nullopt,
         "Invalid ifmt value: '383'"},
        {"no id", {1}, BiffVersion::Biff8, std::nullopt, "Invalid format length, expected at least 2, found 1"},
        {"BIFF5 without a length", Body().u16(164), BiffVersion::Biff5, std::nullopt,
         "Invalid string length, expected at least 1, found 0"},
        {"BIFF8 without a string", Body().u16(164).u8(1), BiffVersion::Biff8, std::nullopt,
         "Invalid string length, expected at least 3, found 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto f = parse_format_record(c.body, platform::WINDOWS_1252, c.version);
        if (c.format) {
            ASSERT_TRUE(f) << f.error().message();
            EXPECT_EQ(f.value(), *c.format);
        } else {
            ASSERT_FALSE(f);
            EXPECT_EQ(f.error().message(), c.error);
        }
    }
}

TEST(XlsGlobals, ExtendedFormatsTakeTheirKinds) {
    std::vector<std::string> warnings;
    // The sink holds a reference to `warnings`, so it must be cleared before this test ends; left
    // in place, it would write to a vector that no longer exists.
    platform::set_log_sink([&](const platform::LogRecord& r) {
        if (r.level == platform::LogLevel::Warn && r.target == "lorvane::xls") warnings.emplace_back(r.message);
    });
    XlsBook book;
    // A refused format record costs a warning and the workbook still opens, unlike the records in
    // FailuresOfTheGlobalsPass.
    book.global(format8(14, u"0.00"))  // refused: 14 stays a date
        .global(format8(164, u"0.0"))
        .global(format8(165, u"dd/mm"))
        .global(format8(23, u"mm:ss"));  // an id of the custom ranges that is not a date by number
    for (const std::uint16_t id : {0, 14, 22, 27, 36, 45, 46, 47, 50, 58, 59, 164, 165, 23, 44})
        book.global(xf(id));
    book.sheet("S", {});
    XlsReader r = open_xls_ok(book.file());
    platform::set_log_sink({});
    (void)r;
    EXPECT_EQ(warnings, std::vector<std::string>(2, "Invalid ifmt value: '14'"));  // once per source
    using K = NumberFormatKind;
    // Filled by hand with what the accepted format records stand for, indexed by number format id.
    // Id 14 gets no entry because its record was refused.
    CustomFormatTable custom{};
    custom[164] = K::Other;
    custom[165] = K::DateTime;
    custom[23] = K::DateTime;
    const std::vector<std::uint16_t> ids = {0, 14, 22, 27, 36, 45, 46, 47, 50, 58, 59, 164, 165, 23, 44};
    // A custom entry decides where there is one, so 164 is Other while 165 and 23 are dates. The
    // rest go by number: 46 is a duration between the dates 45 and 47, and 44 and 59 lie just
    // outside the date ranges.
    EXPECT_EQ(resolve_xf_formats(ids, custom),
              (std::vector<K>{K::Other, K::DateTime, K::DateTime, K::DateTime, K::DateTime, K::DateTime,
                              K::TimeDelta, K::DateTime, K::DateTime, K::DateTime, K::Other, K::Other, K::DateTime,
                              K::DateTime, K::Other}));
}

// ---- strings ----------------------------------------------------------------------

TEST(XlsGlobals, BiffStrings) {
    // A BIFF8 string needs 3 bytes for count and flags, except that a count of 0 may stand alone
    // in 2. BIFF5 needs just the 2 count bytes. Text shorter than its count is accepted, and an
    // unpaired last byte of 16-bit text is dropped: 5 bytes under a count of 3 give "ab".
    struct Case {
        const char* what;
        Bytes body;
        BiffVersion version;
        std::string text;
        std::string error;
    } cases[] = {
        {"BIFF8 empty, two bytes", Body().u16(0), BiffVersion::Biff8, "", ""},
        {"BIFF8 8-bit", xl_string(u"abc"), BiffVersion::Biff8, "abc", ""},
        {"BIFF8 8-bit is Latin-1", Body().u16(2).u8(0).bytes("\x48\xE9"), BiffVersion::Biff8, "Hé", ""},
        {"BIFF8 UTF-16", xl_string(u"€uro"), BiffVersion::Biff8, "€uro", ""},
        {"BIFF8 cut short", Body().u16(5).u8(0).bytes("ab"), BiffVersion::Biff8, "ab", ""},
        {"BIFF8 odd UTF-16 bytes", Body().u16(3).u8(1).bytes(std::string_view("a\0b\0c", 5)), BiffVersion::Biff8, "ab", ""},
        {"BIFF8 two bytes, not empty", Body().u16(1), BiffVersion::Biff8, "",
         "Invalid string length, expected at least 3, found 2"},
        {"BIFF8 one byte", {0}, BiffVersion::Biff8, "", "Invalid string length, expected at least 3, found 1"},
        {"BIFF5", byte_string("caf\xE9"), BiffVersion::Biff5, "café", ""},
        {"BIFF5 one byte", {0}, BiffVersion::Biff5, "", "Invalid string length, expected at least 2, found 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        auto r = read_biff_string(c.body, platform::WINDOWS_1252, c.version, out);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(out, c.text);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), c.error);
        }
    }
}

// One string of a shared-string table with its rich-text runs and extended
// data (both filler bytes).
struct SstString {
    std::u16string text;
    // Must be set when the text has a unit above 0xFF, because split_sst writes just the low byte
    // of a unit in 8-bit text.
    bool wide = false;
    // Each run takes 4 bytes after the characters; 0 leaves the count out of the header.
    std::uint16_t runs = 0;
    // Size in bytes of the extended data, which follows the runs; 0 leaves the field out of the
    // header.
    std::uint32_t ext = 0;
};

// The bytes of an SST record cut at `split` into its body and one Continue
// body.  A cut inside a string's characters starts the Continue with a flags
// byte, and the characters after it are written 8-bit or 16-bit as `tail_wide`
// says (16-bit for those that need it).  None when the cut falls inside a
// string's header or inside a 16-bit character.
struct SstSplit {
    // `rest` includes the added flags byte when the cut falls among characters, so the two lengths
    // can add up to one more than the uncut table.
    Bytes body, rest;
};
// The whole table is written into one buffer, the place of the cut is noted on the way, and the
// buffer is divided at the end. `split` counts bytes of the uncut table; the added flags byte goes
// in after the cut and so does not move it.
std::optional<SstSplit> split_sst(const std::vector<SstString>& strings, std::size_t split, bool tail_wide) {
    // The two counts take 8 bytes, so a `split` below 8 matches no position and gives nothing.
    Bytes out = Body().u32(static_cast<std::uint32_t>(strings.size())).u32(static_cast<std::uint32_t>(strings.size()));
    std::optional<std::size_t> cut;
    // For the places where a Continue needs no flags byte: before a string's header, within its
    // runs and extended data, and at the end of the table.
    auto maybe_cut = [&] {
        if (!cut && out.size() == split) cut = out.size();
    };
    for (const SstString& s : strings) {
        maybe_cut();
        Body header;
        // Flag 1 marks 16-bit characters, 8 a run count and 4 an extended size. The two optional
        // fields must follow in this order, run count first.
        header.u16(static_cast<std::uint32_t>(s.text.size())).u8((s.wide ? 1 : 0) | (s.runs ? 8 : 0) | (s.ext ? 4 : 0));
        if (s.runs) header.u16(s.runs);
        if (s.ext) header.u32(s.ext);
        const std::size_t header_start = out.size();
        out.insert(out.end(), header.data().begin(), header.data().end());
        // A cut at the start of the header was taken by maybe_cut, and one right after it is left
        // to the code below, so just the positions strictly inside are refused: for a 3-byte
        // header at 8, these are 9 and 10.
        if (!cut && split > header_start && split < out.size()) return std::nullopt;
        bool wide = s.wide;
        for (std::size_t i = 0; i < s.text.size(); ++i) {
            const std::size_t before = out.size();
            // A cut before the first character counts as inside the text and gets a flags byte
            // too. After the last character this loop is over, and maybe_cut takes the cut without
            // one.
            if (!cut && split == before) {
                cut = before;
                wide = tail_wide;
                // The new width holds for the rest of this string, so one remaining unit above
                // 0xFF forces 16 bits. "café" cut after "ca" can go on in 8 bits as "f" and 0xE9,
                // while "日本語" goes on in 16 bits whatever `tail_wide` says.
                for (std::size_t j = i; j < s.text.size(); ++j) wide = wide || s.text[j] > 0xFF;
                out.push_back(wide ? 1 : 0);
            }
            if (wide) {
                out.push_back(static_cast<std::uint8_t>(s.text[i]));
                out.push_back(static_cast<std::uint8_t>(s.text[i] >> 8));
                if (!cut && split == before + 1) return std::nullopt;
            } else {
                out.push_back(static_cast<std::uint8_t>(s.text[i]));
            }
        }
        // With 1 run and 3 extended bytes this writes 4 * 1 + 3 = 7 bytes. A parser that skips too
        // few of them would take filler for the next header.
        for (std::size_t i = 0; i < 4 * std::size_t{s.runs} + s.ext; ++i) {
            maybe_cut();
            out.push_back(0xAA);
        }
    }
    // A cut found here leaves `rest` empty, so the SST is followed by a Continue without a body.
    maybe_cut();
    if (!cut) return std::nullopt;
    return SstSplit{Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(*cut)),
                    Bytes(out.begin() + static_cast<std::ptrdiff_t>(*cut), out.end())};
}

// The parts are framed as real records and read back with next_biff_record, so the parser gets the
// SST together with its Continue records. `parts` needs at least one element, the body of the SST
// itself.
Result<SharedStrings, XlsReadError> parse_sst_parts(const std::vector<Bytes>& parts) {
    Bytes run;
    append_record(run, rt::sst, parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i) append_record(run, rt::continue_, parts[i]);
    append_record(run, rt::eof, {});
    std::span<const std::uint8_t> rest(run);
    auto record = next_biff_record(rest);
    // Thrown and not asserted, since gtest's fatal assertions need a function that returns void.
    if (!record || !record.value()) throw std::runtime_error("no SST record");
    SharedStringArena arena;
    return parse_sst_record(*record.value(), platform::UTF_16LE, arena);
}

TEST(XlsGlobals, SharedStringsContinuedAtEveryBoundary) {
    const std::vector<SstString> strings = {
        {u"alpha"},
        {u"日本語", true},
        {u"café", true},  // 16-bit characters that would fit 8 bits
        {u""},
        {u"bold", false, 2},
        {u"ext", false, 0, 5},
        {u"both", true, 1, 3},
        {u"\U0001D11Ex", true},  // a surrogate pair
        {u"end"},
    };
    std::vector<std::string> want;
    for (const SstString& s : strings) {
        std::string utf8;
        // The units are read as bytes in memory order, which is UTF-16LE on a little-endian
        // machine; the byte length is twice the number of units.
        platform::decode_append(platform::UTF_16LE,
                                std::span(reinterpret_cast<const std::uint8_t*>(s.text.data()), 2 * s.text.size()),
                                utf8);
        want.push_back(utf8);
    }
    std::size_t total = 0;
    // Starts right behind the two counts. The uncut table is 110 bytes long, so 110 is the last
    // split that gives parts.
    for (std::size_t split = 8;; ++split) {
        bool any = false;
        for (const bool tail_wide : {false, true}) {
            const auto parts = split_sst(strings, split, tail_wide);
            if (!parts) continue;
            any = true;
            SCOPED_TRACE(::testing::Message() << "split at " << split << (tail_wide ? " into 16-bit" : ""));
            auto got = parse_sst_parts({parts->body, parts->rest});
            ASSERT_TRUE(got) << got.error().message();
            std::vector<std::string> texts;
            for (const SharedString& s : got.value()) texts.emplace_back(s.view());
            EXPECT_EQ(texts, want);
            ++total;
        }
        // A split inside a header gives nothing for either width, first at 9, so an empty round
        // alone must not end the loop. Past 200 the table is long over.
        if (!any && split > 200) break;
    }
    // Keeps the test from passing because split_sst refused nearly everything. Of the 103 splits
    // from 8 to 110, 30 fall inside headers and 14 inside 16-bit characters; the other 59 are
    // tried twice, which makes 118.
    EXPECT_GT(total, 100u);
}

TEST(XlsGlobals, SharedStringsCutShort) {
    const Bytes counts = Body().u32(1).u32(1);
    // A header must lie whole within one body; bytes in the next Continue do not complete it.
    // Characters may go on in a Continue, which must then begin with a flags byte. Runs and
    // extended data may also go on, but they must be complete: 2 runs take 8 bytes and 4 + 3 are
    // there, and 9 extended bytes are claimed with 8 present.
    struct Case {
        const char* what;
        std::vector<Bytes> parts;
        std::string error;
    } cases[] = {
        {"header cut by the body", {Body().bytes(counts).u16(3)}, "Invalid rich extended string length, expected at least 3, found 2"},
        {"header cut by a Continue", {Body().bytes(counts).u8(3), Body().u8(0).u8(0)},
         "Invalid rich extended string length, expected at least 3, found 1"},
        {"run count cut", {Body().bytes(counts).u16(1).u8(8).u8(1)},
         "Invalid rich extended string length, expected at least 2, found 1"},
        {"extended size cut", {Body().bytes(counts).u16(1).u8(4).u16(1)},
         "Invalid rich extended string length, expected at least 4, found 2"},
        {"text without a Continue", {Body().bytes(counts).u16(3).u8(0).bytes("ab")}, "End of stream 'dbcs'"},
        {"empty Continue where the flags byte goes", {Body().bytes(counts).u16(3).u8(0).bytes("ab"), {}},
         "Invalid rich extended string length, expected at least 1, found 0"},
        {"runs past the last Continue", {Body().bytes(counts).u16(1).u8(8).u16(2).bytes("a").zeros(4), Body().zeros(3)},
         "Continued record too short while reading extended string"},
        {"extended data past the end", {Body().bytes(counts).u16(1).u8(4).u32(9).bytes("a").zeros(8)},
         "Continued record too short while reading extended string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto got = parse_sst_parts(c.parts);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().message(), c.error);
    }
}

TEST(XlsGlobals, SharedStringsBeyondTheirCountsAndALoneByteDropped) {
    // Strings are read while bytes last, whatever the counts say; a single
    // byte left where a 16-bit character goes is dropped.
    const Bytes body = Body().u32(0).u32(0).bytes(xl_string(u"a")).u16(2).u8(1).u16(u'日').u8(0x11);
    // The second text claims 2 characters: "日" comes from the first body and, once the lone 0x11
    // is given up, "x" from the Continue, whose flags byte switches to 8 bits.
    auto got = parse_sst_parts({body, Body().u8(0).bytes("x")});
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_EQ(got->size(), 2u);
    EXPECT_EQ((*got)[0].view(), "a");
    EXPECT_EQ((*got)[1].view(), "日x");
}

// ---- defined names ------------------------------------------------------------------

TEST(XlsGlobals, DefinedNames) {
    XlsBook book;
    // The last two numbers of an entry are sheet numbers, so entry 0 means "Data", entry 1 "First"
    // and entry 2 a sheet that does not exist. A name holds the index of an entry and not of a
    // sheet: "Ref" has 0 and lands on the second sheet.
    book.global(externsheet({{0, 1, 1}, {0, 0, 0}, {0, 9, 9}}))
        .global(lbl8("Ref", ref3d(0, 4, 2)))
        .global(lbl8("Other", ref3d(1, 0, 0)))
        .global(lbl8("Beyond", ref3d(7, 4, 2)))
        .global(lbl8("NoSheet", ref3d(2, 4, 2)))
        .global(lbl8("Area", Body().u8(0x3B).u16(1).u16(0).u16(9).u16(0xC000 | 1).u16(0x4000 | 27)))
        .global(lbl8("RefErr", Body().u8(0x5C).u16(0).u16(0).u16(0)))
        .global(lbl8("AreaErr", Body().u8(0x7D).u16(1).zeros(8)))
        .global(lbl8("Name", Body().u8(0x23).u32(1)))
        .global(lbl8("Empty", {}))
        .global(lbl8("Big", Body().u8(0x3A).u16(0).u16(65535).u16(255)));
    book.sheet("First", {}).sheet("Data", {});
    XlsReader r = open_xls_ok(book.file());
    // Rows and columns are stored from 0, so row 4 and column 2 print as $C$5. In "Area" the two
    // top bits of a column are flags and are dropped: 0x4000 | 27 is column 27, or AB. An index
    // past the table and an entry without a sheet both give #REF! but keep the cell. Tokens 0x5C
    // and 0x7D are other classes of 0x3C and 0x3D and are read alike. An unsupported token or an
    // empty formula becomes a text and does not stop the workbook from opening.
    const std::vector<DefinedName> want = {
        {"Ref", "Data!$C$5"},
        {"Other", "First!$A$1"},
        {"Beyond", "#REF!$C$5"},
        {"NoSheet", "#REF!$C$5"},
        {"Area", "First!$B$1:$AB$10"},
        {"RefErr", "Data!#REF!"},
        {"AreaErr", "First!#REF!"},
        {"Name", "Unsupported ptg: 23"},
        {"Empty", "empty rgce"},
        {"Big", "Data!$IV$65536"},
    };
    EXPECT_EQ(r.metadata.names, want);
}

TEST(XlsGlobals, DefinedNamesBeforeBiff8) {
    // BIFF5 3-D tokens hold the sheet number at 11; without an ExternSheet
    // record sheet i is external sheet i.
    const Bytes ref = Body().u8(0x3A).u16(0xFFFF).zeros(8).u16(1).u16(1).u16(0xC000 | 4).u8(2);
    // Before BIFF8 the flags sit in the row and a column is one byte, so 0xC000 | 4 in `ref` is
    // row 4. This area has sheet 0 twice, rows 0 and 3 and columns 0 and 1, which makes $A$1:$B$4.
    const Bytes area = Body().u8(0x3B).u16(0xFFFF).zeros(8).u16(0).u16(0).u16(0).u16(3).u8(0).u8(1);
    // The fixed part is 14 bytes, with the name's length in the fourth and the tokens' length in
    // the two after it. The name follows directly, without the flags byte of BIFF8.
    auto lbl5 = [](std::string_view name, const Bytes& tokens) {
        return Record{rt::lbl, Body()
                                   .u16(0)
                                   .u8(0)
                                   .u8(static_cast<std::uint32_t>(name.size()))
                                   .u16(static_cast<std::uint32_t>(tokens.size()))
                                   .zeros(8)
                                   .bytes(name)
                                   .bytes(tokens)};
    };
    XlsBook book(BiffVersion::Biff5);
    book.global(codepage(1252)).global(lbl5("R", ref)).global(lbl5("A", area));
    book.sheet("One", {}).sheet("Two", {});
    XlsReader r = open_xls_ok(book.file());
    EXPECT_EQ(r.metadata.names, (std::vector<DefinedName>{{"R", "Two!$C$5"}, {"A", "One!$A$1:$B$4"}}));

    // With an ExternSheet record the table of a BIFF5 workbook is empty.
    XlsBook with_extern(BiffVersion::Biff5);
    // The token still asks for sheet 1, but the lookup now finds no entry, so the sheet becomes
    // #REF! while the cell is kept.
    with_extern.global(codepage(1252)).global({rt::externsheet, Body().u8(1).u8(2)}).global(lbl5("R", ref));
    with_extern.sheet("One", {}).sheet("Two", {});
    EXPECT_EQ(open_xls_ok(with_extern.file()).metadata.names, (std::vector<DefinedName>{{"R", "#REF!$C$5"}}));
}

TEST(XlsGlobals, ExternSheetTakesWhatItsBodyHolds) {
    // Ten bytes follow the count. One entry takes 6, and the 4 left over are too few for a second,
    // so they are dropped without an error.
    const Bytes body = Body().u16(3).u16(0).u16(1).u16(2).u16(0).u16(3);  // claims 3, holds 1 and a half
    auto table = parse_externsheet_record(body, BiffVersion::Biff8);
    ASSERT_TRUE(table);
    EXPECT_EQ(table.value(), (std::vector<Xti>{{0, 1, 2}}));
    // The single byte that is an error in BIFF8 gives an empty table in BIFF5.
    EXPECT_TRUE(parse_externsheet_record(Bytes{1}, BiffVersion::Biff5)->empty());
    EXPECT_EQ(default_xti_table(3), (std::vector<Xti>{{0, 0, 0}, {0, 1, 1}, {0, 2, 2}}));
}

}  // namespace
}  // namespace lorvane::xls
