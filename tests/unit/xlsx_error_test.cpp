// The XLSX reader's error: every variant's message and the conversions from
// the errors of the layers below.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/numbers.hpp"
#include "xlsx/error.hpp"

namespace {

using lorvane::VbaReadError;
using lorvane::xlsx::XlsxReadError;
using lorvane::xlsx::xlsx_error_message;
namespace platform = lorvane::platform;
using E = XlsxReadError;

// One table of sample errors drives the first test: each row pairs an error with the variant index
// it must report and its exact text, and the loop asks for that text by three routes. The later
// tests look closer at single points: payloads that contain braces, the escaping of an unknown
// cell type, the payload kept by a conversion, and an error leaving a lambda through LV_TRY. The
// tests share no state, so they can run in any order.
struct MessageCase {
    XlsxReadError error;
    std::size_t kind;
    std::string message;
};

TEST(XlsxError, EveryVariantHasItsMessage) {
    // Expected texts are written out in full, except in the XmlError rows, which ask the wrapped
    // error for its own message and so pin just the prefix. ExpectedAlphanumeric prints its byte
    // as upper-case hex without padding (0x0A gives A, 0x00 gives 0), while NumericColumnName
    // prints decimal (0x31 gives 49). The loop sees just the rows listed here, so a new variant
    // needs a row added by hand.
    const std::vector<MessageCase> cases = {
        {E(platform::IoError::unexpected_eof()), E::index_of<E::Io>, "I/O error: failed to fill whole buffer"},
        {E(platform::ZipError::not_found()), E::index_of<E::Zip>, "Zip error: specified file not found in archive"},
        {E(platform::ZipError::invalid("bad")), E::index_of<E::Zip>, "Zip error: invalid Zip archive: bad"},
        {E(VbaReadError(VbaReadError::LibId{})), E::index_of<E::Vba>, "Vba error: Unexpected libid format"},
        {E(platform::XmlError::invalid_char_ref("#x110000")), E::index_of<E::Xml>,
         "Xml error: " + platform::XmlError::invalid_char_ref("#x110000").message()},
        {E(platform::XmlAttrError{platform::XmlAttrErrorKind::ExpectedEq, 3}), E::index_of<E::XmlAttribute>,
         "Xml attribute error: position 3: attribute key must be directly followed by `=` or space"},
        {E(platform::ParseFloatError{platform::FloatErrorKind::Invalid}), E::index_of<E::ParseFloat>,
         "Parse float error: invalid float literal"},
        {E(platform::ParseFloatError{platform::FloatErrorKind::Empty}), E::index_of<E::ParseFloat>,
         "Parse float error: cannot parse float from empty string"},
        {E(platform::ParseIntError{platform::IntErrorKind::InvalidDigit}), E::index_of<E::ParseInt>,
         "Parse integer error: invalid digit found in string"},
        {E(platform::ParseIntError{platform::IntErrorKind::PosOverflow}), E::index_of<E::ParseInt>,
         "Parse integer error: number too large to fit in target type"},
        {E(E::XmlEof{"sst"}), E::index_of<E::XmlEof>, "Unexpected end of xml, expecting '</sst>'"},
        {E(E::XmlEof{""}), E::index_of<E::XmlEof>, "Unexpected end of xml, expecting '</>'"},
        {E(E::ExpectedNode{"v, f, or is"}), E::index_of<E::ExpectedNode>, "Expecting 'v, f, or is' node"},
        {E(E::FileNotFound{"_rels/.rels"}), E::index_of<E::FileNotFound>, "File not found '_rels/.rels'"},
        {E(E::RelationshipNotFound{}), E::index_of<E::RelationshipNotFound>, "Relationship not found"},
        {E(E::ExpectedAlphanumeric{0x0A}), E::index_of<E::ExpectedAlphanumeric>,
         "Expecting alphanumeric character, got A"},
        {E(E::ExpectedAlphanumeric{0x2D}), E::index_of<E::ExpectedAlphanumeric>,
         "Expecting alphanumeric character, got 2D"},
        {E(E::ExpectedAlphanumeric{0x00}), E::index_of<E::ExpectedAlphanumeric>,
         "Expecting alphanumeric character, got 0"},
        {E(E::ExpectedAlphanumeric{0xFF}), E::index_of<E::ExpectedAlphanumeric>,
         "Expecting alphanumeric character, got FF"},
        {E(E::NumericColumnName{0x31}), E::index_of<E::NumericColumnName>,
         "Numeric character is not allowed for column name, got 49"},
        {E(E::RangeWithoutColumn{}), E::index_of<E::RangeWithoutColumn>,
         "Range is missing the expected column component."},
        {E(E::RangeWithoutRow{}), E::index_of<E::RangeWithoutRow>, "Range is missing the expected row component."},
        {E(E::ColumnOverflow{}), E::index_of<E::ColumnOverflow>, "column number overflow"},
        {E(E::RowOverflow{}), E::index_of<E::RowOverflow>, "row number overflow"},
        {E(E::TooManyRangeParts{3}), E::index_of<E::TooManyRangeParts>,
         "Range dimension must be lower than 2. Got 3"},
        {E(E::UnknownCellType{"x"}), E::index_of<E::UnknownCellType>, "Unknown cell 't' attribute: \"x\""},
        {E(E::Unexpected{"Cell string index not found in shared strings table"}), E::index_of<E::Unexpected>,
         "Cell string index not found in shared strings table"},
        {E(E::Unrecognized{"sheet:state", "shown"}), E::index_of<E::Unrecognized>,
         "Unrecognized sheet:state: shown"},
        {E(E::UnsupportedCellError{"#DATA!"}), E::index_of<E::UnsupportedCellError>,
         "Unsupported cell error value '#DATA!'"},
        {E(E::Password{}), E::index_of<E::Password>, "Workbook is password protected"},
        {E(E::WorksheetNotFound{"Sheet9"}), E::index_of<E::WorksheetNotFound>, "Worksheet 'Sheet9' not found"},
        {E(E::TableNotFound{"T"}), E::index_of<E::TableNotFound>, "Table 'T' not found"},
        {E(E::ExpectedWorksheet{"chartsheet"}), E::index_of<E::ExpectedWorksheet>,
         "Expecting a worksheet, got chartsheet"},
        {E(E::XmlEncoding{platform::XmlError::encoding("koi8-r", 0)}), E::index_of<E::XmlEncoding>,
         "XML encoding error: " + platform::XmlError::encoding("koi8-r", 0).message()},
        {E(E::PivotTableNotFound{"P"}), E::index_of<E::PivotTableNotFound>,
         "Pivot Table 'P' was not found on worksheet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The text alone can't identify a variant: Unexpected shows its payload with no prefix, so
        // it could read the same as another error.
        EXPECT_EQ(c.error.index(), c.kind);
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(xlsx_error_message(c.error), c.message);
        // The string starts out non-empty to show that append_message adds at the end and keeps
        // what is already there.
        std::string wrapped = "Xlsx error: ";
        c.error.append_message(wrapped);
        EXPECT_EQ(wrapped, "Xlsx error: " + c.message);
    }
}

TEST(XlsxError, PayloadTextsAreNotPatterns) {
    // A placeholder inside a payload is shown as written, never filled.
    EXPECT_EQ(E(E::FileNotFound{"{}x{}"}).message(), "File not found '{}x{}'");
    // The whole second payload is a brace pair here, so a formatter that scanned its own output
    // again would take it for a slot.
    EXPECT_EQ(E(E::Unrecognized{"sheet:type", "{}"}).message(), "Unrecognized sheet:type: {}");
}

TEST(XlsxError, UnknownCellTypeShowsTheValueInDebugForm) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "\"\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\b", "\"a\\\\b\""},
        {"\t\r\n", "\"\\t\\r\\n\""},
        {std::string("a\0b", 3), "\"a\\0b\""},
        {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
        {"\xc2\x85", "\"\\u{85}\""},                  // a C1 control character
        {"caf\xc3\xa9 \xe2\x82\xac", "\"caf\xc3\xa9 \xe2\x82\xac\""},  // printable text stays
        {"'", "\"'\""},
        {"\xff", "\"\\x{ff}\""},  // not UTF-8
        {"\xff\xc3\xa9\x01", "\"\\x{ff}\\x{c3}\\x{a9}\\u{1}\""},
    };
    for (const auto& [value, shown] : cases) {
        // The trace uses the escaped form because the raw value may hold control characters or
        // invalid UTF-8.
        SCOPED_TRACE(shown);
        EXPECT_EQ(E(E::UnknownCellType{value}).message(), "Unknown cell 't' attribute: " + shown);
    }
}

TEST(XlsxError, ConversionsKeepThePayload) {
    const platform::ZipError zip = platform::ZipError::unsupported_method(12);
    const E from_zip(zip);
    // This has to be an ASSERT: the next line dereferences the pointer, and a null would crash the
    // test program instead of failing one test.
    ASSERT_NE(from_zip.get<E::Zip>(), nullptr);
    EXPECT_EQ(from_zip.get<E::Zip>()->error, zip);

    const platform::IoError io = platform::IoError::from_errno(2);
    // The temporary error lives until the end of the full expression, so its payload is still
    // there when the comparison runs. To hold on to the pointer, use a named error, as from_zip
    // does.
    EXPECT_EQ(E(io).get<E::Io>()->error, io);

    // Every XML parser error is Xml, the decoding ones included.
    EXPECT_TRUE(E(platform::XmlError::encoding("koi8-r", 0)).holds<E::Xml>());

    const VbaReadError vba(VbaReadError::ModuleNotFound{"m"});
    EXPECT_EQ(E(vba).get<E::Vba>()->error, vba);
    // Asking for a variant the error doesn't hold gives null, so a caller can test and fetch in
    // one step.
    EXPECT_EQ(E(vba).get<E::Io>(), nullptr);
}

TEST(XlsxError, FailPassesThroughResults) {
    // The return type is spelled out because the lambda returns an int on success and, through
    // LV_TRY, the number parser's error on failure. Both have to convert to this Result.
    auto parse = []() -> lorvane::Result<int, XlsxReadError> {
        const auto n = LV_TRY(platform::parse_u32_digits("12x"));
        return static_cast<int>(n);
    };
    const auto r = parse();
    ASSERT_FALSE(r.has_value());
    // The prefix shows that the parser's error was wrapped on its way out. The leading 12 is not
    // accepted as a partial result.
    EXPECT_EQ(r.error().message(), "Parse integer error: invalid digit found in string");
}

}  // namespace
