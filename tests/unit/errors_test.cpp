// The component errors of the XLS, XLSB and ODS readers, the row
// deserializer's error and the top-level workbook error: every variant's tag
// and message, the conversions from the errors below them, and the payloads
// the Python module reads back.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <type_traits>
#include <vector>

#include "core/cell.hpp"
#include "core/cfb_error.hpp"
#include "core/vba_error.hpp"
#include "ods/error.hpp"
#include "platform/io_error.hpp"
#include "platform/numbers.hpp"
#include "platform/result.hpp"
#include "platform/xml.hpp"
#include "platform/xml_attr_error.hpp"
#include "platform/zip.hpp"
#include "workbook_error.hpp"
#include "xls/error.hpp"
#include "xlsb/error.hpp"
#include "xlsx/error.hpp"

namespace {

namespace platform = lorvane::platform;
using lorvane::CellErrorValue;
using lorvane::CellPosition;
using lorvane::CfbReadError;
using lorvane::SheetDeserializeError;
using lorvane::VbaReadError;
using lorvane::WorkbookError;
using lorvane::ods::OdsReadError;
using lorvane::xls::XlsReadError;
using lorvane::xlsb::XlsbReadError;
using lorvane::xlsx::XlsxReadError;

// Errors of the layers below, with their own texts.
const platform::IoError eof = platform::IoError::unexpected_eof();
// Written out instead of taken from eof.message(), so a changed wording in the I/O layer fails the
// rows that append this text.
const std::string eof_text = "failed to fill whole buffer";
const platform::XmlAttrError attr{platform::XmlAttrErrorKind::UnquotedValue, 7};
// The 7 is the position given to attr above, and the backquotes belong to the text itself.
const std::string attr_text = "position 7: attribute value must be enclosed in `\"` or `'`";
const platform::XmlError xml_error = platform::XmlError::invalid_char_ref("#x110000");
// This is an XmlError like xml_error, so a plain conversion cannot tell the two apart. To get an
// XmlEncoding variant the rows below must name it, as in E::XmlEncoding{encoding_error}.
const platform::XmlError encoding_error = platform::XmlError::encoding("koi8-r", 0);
const CfbReadError cfb_error = CfbReadError::StreamNotFound{"Workbook"};
const VbaReadError vba_error = VbaReadError::ModuleNotFound{"Module1"};

// One error, its tag number and its message.
template <class E>
struct Case {
    // Held by value, so a row can be built from a temporary and stays valid while the list is
    // walked.
    E error;
    // The expected index of the variant. Rows may share a number when one variant is shown with
    // several payloads.
    int tag;
    std::string message;
};

// Callers must write expect_messages<E>, because E cannot be deduced from a braced list. The
// expected tags are positions, so a variant inserted in the middle of an error type shifts the
// numbers of the rows after it.
template <class E>
void expect_messages(const std::vector<Case<E>>& cases) {
    for (const auto& c : cases) {
        // The rows all pass through the same three checks, so the trace is what tells which row
        // failed.
        SCOPED_TRACE(c.message);
        // The index is read once from the error and once from its payload, so that the two views
        // cannot drift apart. The casts keep the comparison between signed integers.
        EXPECT_EQ(static_cast<int>(c.error.index()), c.tag);
        EXPECT_EQ(static_cast<int>(c.error.payload().index()), c.tag);
        EXPECT_EQ(c.error.message(), c.message);
    }
}

// The radix depends on the variant. Unrecognized prints hex with a 0x prefix, IfTab and Etpg print
// bare uppercase hex, while lengths, stack size and ifmt are decimal. So 485 = 1*256 + 14*16 + 5
// reads 1E5, and 0x0A reads A with no leading zero.
TEST(XlsError, EveryVariantHasItsMessage) {
    using E = XlsReadError;
    expect_messages<E>({
        {E(eof), 0, "I/O error: " + eof_text},
        {E(cfb_error), 1, "Cfb error: Cannot find Workbook stream"},
        {E(vba_error), 2, "Vba error: Cannot find module 'Module1'"},
        {E(E::StackLen{}), 3, "Invalid stack length"},
        {E(E::Unrecognized{"ptg", 0x26}), 4, "Unrecognized ptg: 0x26"},
        {E(E::Unrecognized{"fError", 3}), 4, "Unrecognized fError: 0x3"},
        {E(E::Unrecognized{"BoundSheet8:dt", 0xAB}), 4, "Unrecognized BoundSheet8:dt: 0xAB"},
        {E(E::Unrecognized{"error", 0}), 4, "Unrecognized error: 0x0"},
        {E(E::Password{}), 5, "Workbook is password protected"},
        {E(E::Len{4, 2, "PtgExp"}), 6, "Invalid PtgExp length, expected at least 4, found 2"},
        {E(E::ContinueRecordTooShort{}), 7, "Continued record too short while reading extended string"},
        {E(E::EoStream{"record type and length"}), 8, "End of stream 'record type and length'"},
        {E(E::InvalidFormula{2}), 9, "Invalid formula (stack size: 2)"},
        {E(E::IfTab{485}), 10, "Invalid iftab 1E5"},
        {E(E::IfTab{0}), 10, "Invalid iftab 0"},
        {E(E::IfTab{0xFFFF}), 10, "Invalid iftab FFFF"},
        {E(E::Etpg{0x0A}), 11, "Invalid etpg A"},
        {E(E::Etpg{0xFF}), 11, "Invalid etpg FF"},
        {E(E::NoVba{}), 12, "No VBA project"},
        {E(E::WorksheetNotFound{"Data"}), 13, "Worksheet 'Data' not found"},
        {E(E::InvalidFormat{65535}), 14, "Invalid ifmt value: '65535'"},
    });
    // The free function must give the same text as message() for the same error.
    EXPECT_EQ(lorvane::xls::xls_error_message(E(E::IfTab{485})), "Invalid iftab 1E5");
}

// The form follows the payload: braces with field names, parentheses for a single unnamed value,
// or the bare name when there is nothing to show. Strings are quoted with quotes and backslashes
// escaped, so a"b\c becomes "a\"b\\c". A wrapped error from a layer below appears as its quoted
// message, not as its own debug form. Etpg{171} gives 171 here, where the message would give AB.
TEST(XlsError, DebugFormNamesTheVariantAndItsFieldsInDecimal) {
    using E = XlsReadError;
    const std::vector<std::pair<E, std::string>> cases = {
        {E(E::Unrecognized{"ptg", 38}), "Unrecognized { typ: \"ptg\", val: 38 }"},
        {E(E::Len{4, 2, "PtgExp"}), "Len { expected: 4, found: 2, typ: \"PtgExp\" }"},
        {E(E::InvalidFormula{2}), "InvalidFormula { stack_size: 2 }"},
        {E(E::IfTab{485}), "IfTab(485)"},
        {E(E::Etpg{171}), "Etpg(171)"},
        {E(E::StackLen{}), "StackLen"},
        {E(E::Password{}), "Password"},
        {E(E::ContinueRecordTooShort{}), "ContinueRecordTooShort"},
        {E(E::NoVba{}), "NoVba"},
        {E(E::EoStream{"dbcs"}), "EoStream(\"dbcs\")"},
        {E(E::InvalidFormat{7}), "InvalidFormat { ifmt: 7 }"},
        {E(E::WorksheetNotFound{"a\"b\\c"}), "WorksheetNotFound(\"a\\\"b\\\\c\")"},
        {E(eof), "Io(\"" + eof_text + "\")"},
        {E(cfb_error), "Cfb(\"Cannot find Workbook stream\")"},
        {E(vba_error), "Vba(\"Cannot find module 'Module1'\")"},
    };
    for (const auto& [error, debug] : cases) EXPECT_EQ(error.debug_string(), debug);
}

// Codes are decimal here, unlike in the XLS messages: the same iftab 485 prints as 485 and not
// 1E5, and 0x2B prints as 2*16 + 11 = 43. Unrecognized also differs, since it carries its value as
// text and adds no 0x.
TEST(XlsbError, EveryVariantHasItsMessage) {
    using E = XlsbReadError;
    // For the two XML errors the tail comes from their own message(), so those rows check only the
    // tag and the prefix, not the wording of the XML layer.
    expect_messages<E>({
        {E(eof), 0, "I/O error: " + eof_text},
        {E(platform::ZipError::not_found()), 1, "Zip error: specified file not found in archive"},
        {E(xml_error), 2, "Xml error: " + xml_error.message()},
        {E(attr), 3, "Xml attribute error: " + attr_text},
        {E(vba_error), 4, "Vba error: Cannot find module 'Module1'"},
        {E(E::UnexpectedValue{"BrtBeginSheet", 513}), 5, "Expecting BrtBeginSheet, got 513"},
        {E(E::FileNotFound{"xl/workbook.bin"}), 6, "File not found: 'xl/workbook.bin'"},
        {E(E::StackLen{}), 7, "Invalid stack length"},
        {E(E::UnsupportedType{615}), 8, "Unsupported type 615"},
        {E(E::Etpg{0xFF}), 9, "Unsupported etpg 255"},
        {E(E::IfTab{485}), 10, "Unsupported iftab 485"},
        {E(E::UnsupportedErrorCode{0x2B}), 11, "Unsupported BErr 43"},
        {E(E::UnsupportedPtg{0x26}), 12, "Unsupported Ptf 38"},
        {E(E::UnsupportedCellError{0x30}), 13, "Unsupported Cell Error code 48"},
        {E(E::WideStrTooLong{10, 6}), 14, "Wide str length exceeds buffer length (10 > 6)"},
        {E(E::Unrecognized{"BrtName record length", "8"}), 15, "Unrecognized BrtName record length: 8"},
        {E(E::Password{}), 16, "Workbook is password protected"},
        {E(E::WorksheetNotFound{"Data"}), 17, "Worksheet 'Data' not found"},
        {E(E::XmlEncoding{encoding_error}), 18, "XML encoding error: " + encoding_error.message()},
    });
    EXPECT_EQ(E(E::WideStrTooLong{10, 6}).message(),
              "Wide str length exceeds buffer length (10 > 6)");
}

// The tags go from 3 to 5 because 4 belongs to Impossible, which the next test covers. One
// attribute error appears under two tags: converted plainly it is 3, and only when wrapped by name
// in XmlAttributeOther is it 14, with a different prefix.
TEST(OdsError, EveryVariantHasItsMessage) {
    using E = OdsReadError;
    // The MIME type is kept as bytes and printed as a list of decimal numbers, so zero and 255
    // stay readable and an empty one gives []. Text payloads go in unescaped, as the quotes in
    // Text(" ") show.
    expect_messages<E>({
        {E(eof), 0, "I/O error: " + eof_text},
        {E(platform::ZipError::invalid("bad")), 1, "Zip error: invalid Zip archive: bad"},
        {E(xml_error), 2, "Xml error: " + xml_error.message()},
        {E(attr), 3, "Xml attribute error: " + attr_text},
        {E(platform::ParseIntError{platform::IntErrorKind::Empty}), 5,
         "Parse integer error: cannot parse integer from empty string"},
        {E(platform::ParseIntError{platform::IntErrorKind::InvalidDigit}), 5,
         "Parse integer error: invalid digit found in string"},
        {E(platform::ParseIntError{platform::IntErrorKind::PosOverflow}), 5,
         "Parse integer error: number too large to fit in target type"},
        {E(platform::ParseIntError{platform::IntErrorKind::NegOverflow}), 5,
         "Parse integer error: number too small to fit in target type"},
        {E(platform::ParseFloatError{platform::FloatErrorKind::Empty}), 6,
         "Parse float error: cannot parse float from empty string"},
        {E(platform::ParseFloatError{platform::FloatErrorKind::Invalid}), 6, "Parse float error: invalid float literal"},
        {E(platform::ParseBoolError{}), 7, "Parse bool error: provided string was not `true` or `false`"},
        {E(E::InvalidMimeType{{97, 0, 255}}), 8, "Invalid MIME type: [97, 0, 255]"},
        {E(E::InvalidMimeType{{}}), 8, "Invalid MIME type: []"},
        {E(E::FileNotFound{"META-INF/manifest.xml"}), 9, "'META-INF/manifest.xml' file not found in archive"},
        {E(E::ExpectedNodeEof{"table:table-cell"}), 10, "Expecting 'table:table-cell' node, found end of xml file"},
        {E(E::UnexpectedNode{"table-cell", "Text(\" \")"}), 11, "Expecting 'table-cell', found 'Text(\" \")'"},
        {E(E::UnexpectedNode{"table:named-expressions", "Eof"}), 11,
         "Expecting 'table:named-expressions', found 'Eof'"},
        {E(E::Password{}), 12, "Workbook is password protected"},
        {E(E::WorksheetNotFound{"Data"}), 13, "Worksheet 'Data' not found"},
        {E(E::XmlAttributeOther{attr}), 14, "XML attribute Error: " + attr_text},
        {E(E::XmlEncoding{encoding_error}), 15, "XML encoding Error: " + encoding_error.message()},
        {E(E::CellLimitExceeded{300000000, 268435456}), 16,
         "Cell limit exceeded (300000000 cells requested, max 268435456)"},
    });
    EXPECT_EQ(lorvane::ods::ods_error_message(E(E::Password{})), "Workbook is password protected");
}

// The unused slot holds ParseInt at 5 and the later variants at their numbers; dropping it would
// move them all down by one.
TEST(OdsError, ImpossibleKeepsItsTagButHasNoValue) {
    static_assert(!std::is_default_constructible_v<OdsReadError::Impossible>);
    // index_of works from the type alone, so the tag can be checked without making a value.
    EXPECT_EQ(OdsReadError::index_of<OdsReadError::Impossible>, 4u);
}

// Positions print as (row, column). The first row asks for row 3 where the range begins at row 4,
// and the largest 32-bit row, 4294967295, must print without turning negative. A Message is passed
// on unchanged, with its braces intact.
TEST(DeserializeError, EveryVariantHasItsMessage) {
    using E = SheetDeserializeError;
    expect_messages<E>({
        {E(E::CellOutOfRange{{3, 0}, {4, 2}}), 0, "there is no cell at position '(3, 0)'. Minimum position is '(4, 2)'"},
        {E(E::CellErrorAt{{2, 1}, CellErrorValue::NotAvailable}), 1, "Cell error at position '(2, 1)': #N/A"},
        {E(E::CellErrorAt{{0, 0}, CellErrorValue::DivisionByZero}), 1, "Cell error at position '(0, 0)': #DIV/0!"},
        {E(E::UnexpectedEndOfRow{{4294967295u, 7}}), 2, "Unexpected end of row at position '(4294967295, 7)'"},
        {E(E::HeaderNotFound{"Price"}), 3, "Cannot find header named 'Price'"},
        {E(E::Message{"custom {} text"}), 4, "custom {} text"},
    });
    EXPECT_EQ(lorvane::deserialize_error_message(E(E::HeaderNotFound{"x"})), "Cannot find header named 'x'");
}

// Prefixes stack, one for each layer: an I/O failure inside the XLSX reader reads "Xlsx error: I/O
// error: ...", while the same failure converted directly has only "I/O error: ". Message adds no
// prefix, and a format that cannot be detected is a Message with a fixed text, hence tag 7 for
// both.
TEST(WorkbookError, EveryVariantPrefixesItsComponentMessage) {
    using E = WorkbookError;
    const SheetDeserializeError header = SheetDeserializeError::HeaderNotFound{"Price"};
    expect_messages<E>({
        {E(eof), 0, "I/O error: " + eof_text},
        {E(OdsReadError(OdsReadError::FileNotFound{"content.xml"})), 1,
         "Ods error: 'content.xml' file not found in archive"},
        {E(XlsReadError(XlsReadError::IfTab{485})), 2, "Xls error: Invalid iftab 1E5"},
        {E(XlsbReadError(XlsbReadError::WideStrTooLong{10, 6})), 3,
         "Xlsb error: Wide str length exceeds buffer length (10 > 6)"},
        {E(XlsxReadError(XlsxReadError::WorksheetNotFound{"Data"})), 4, "Xlsx error: Worksheet 'Data' not found"},
        {E(XlsxReadError(eof)), 4, "Xlsx error: I/O error: " + eof_text},
        {E(vba_error), 5, "Vba error: Cannot find module 'Module1'"},
        {E(header), 6, "Deserializer error: Cannot find header named 'Price'"},
        {E::cannot_detect_format(), 7, "Cannot detect file format"},
        {E(E::Message{"any text"}), 7, "any text"},
    });
    EXPECT_EQ(lorvane::workbook_error_message(E::cannot_detect_format()), "Cannot detect file format");
    // The constant and the message must stay equal, so code that compares against the constant
    // recognizes this failure.
    EXPECT_EQ(E::cannot_detect_format_text, "Cannot detect file format");
}

// A message is filled in one pass: braces in a payload stay as they are.
TEST(WorkbookError, PayloadTextIsNeverReadAsAPattern) {
    // The name passes through two layers of text, first the XLSX message and then the workbook
    // prefix. Were the inner text used as a pattern by the outer layer, "{{" would shrink to "{"
    // and "{}" would ask for an argument.
    const WorkbookError e = XlsxReadError(XlsxReadError::WorksheetNotFound{"{}{{"});
    EXPECT_EQ(e.message(), "Xlsx error: Worksheet '{}{{' not found");
}

// Failures of the layers below convert into the right variant, so a reader
// can pass them up with LV_TRY.
TEST(ComponentErrors, ConvertFromTheErrorsBelowThem) {
    // get returns a pointer to the wrapped variant, null when another one is held, so the
    // dereference relies on the conversion having picked Io.
    EXPECT_EQ(XlsReadError(eof).get<XlsReadError::Io>()->error, eof);
    EXPECT_EQ(XlsReadError(cfb_error).get<XlsReadError::Cfb>()->error, cfb_error);
    EXPECT_TRUE(XlsReadError(vba_error).holds<XlsReadError::Vba>());

    EXPECT_TRUE(XlsbReadError(platform::ZipError::not_found()).holds<XlsbReadError::Zip>());
    // Being an XmlError, it lands in Xml; the conversion looks at the type and not at the kind of
    // XML failure.
    EXPECT_TRUE(XlsbReadError(encoding_error).holds<XlsbReadError::Xml>());
    EXPECT_EQ(XlsbReadError(attr).get<XlsbReadError::XmlAttribute>()->error, attr);
    EXPECT_TRUE(XlsbReadError(vba_error).holds<XlsbReadError::Vba>());

    EXPECT_TRUE(OdsReadError(eof).holds<OdsReadError::Io>());
    EXPECT_TRUE(OdsReadError(xml_error).holds<OdsReadError::Xml>());
    // XmlAttributeOther wraps the same type, yet the plain conversion has to choose XmlAttribute.
    EXPECT_TRUE(OdsReadError(attr).holds<OdsReadError::XmlAttribute>());
    EXPECT_TRUE(OdsReadError(platform::ParseBoolError{}).holds<OdsReadError::ParseBool>());

    // Two conversions are at work: fail turns the bare Password payload into an XlsbReadError, and
    // LV_TRY turns that into a WorkbookError on the way out. The + 1 is not reached; it shows that
    // LV_TRY yields the int when there is one.
    auto pass_up = []() -> lorvane::Result<int, WorkbookError> {
        auto failed = []() -> lorvane::Result<int, XlsbReadError> {
            return lorvane::fail(XlsbReadError::Password{});
        };
        return LV_TRY(failed()) + 1;
    };
    const auto r = pass_up();
    ASSERT_FALSE(r.has_value());
    ASSERT_TRUE(r.error().holds<WorkbookError::Xlsb>());
    // The inner variant must survive the trip, not just the fact that XLSB failed.
    EXPECT_TRUE(r.error().get<WorkbookError::Xlsb>()->error.holds<XlsbReadError::Password>());
}

// An error that no variant wraps as it is converts through the one wrapped
// component error that can be made from it, and not at all where several
// could: a ZIP error is no WorkbookError, since three formats read ZIP.
TEST(ComponentErrors, ConvertThroughTheOneErrorThatCanHoldIt) {
    // Written with = so that the conversion has to be implicit. XlsxReadError has no variant of
    // its own for a compound-file error, so it goes through VbaReadError, which can hold one.
    const XlsxReadError from_cfb = cfb_error;
    ASSERT_TRUE(from_cfb.holds<XlsxReadError::Vba>());
    EXPECT_EQ(from_cfb.get<XlsxReadError::Vba>()->error, VbaReadError(cfb_error));

    // Other readers have a Password variant too, but each is a type of its own, so only
    // XlsReadError can be made from this one.
    const WorkbookError from_payload = XlsReadError::Password{};
    ASSERT_TRUE(from_payload.holds<WorkbookError::Xls>());
    EXPECT_EQ(from_payload.message(), "Xls error: Workbook is password protected");
    // Naming the XLSX payload keeps the format in the result; eof alone would become the
    // workbook's own Io variant.
    const WorkbookError from_xlsx_io = XlsxReadError::Io{eof};
    EXPECT_EQ(from_xlsx_io.message(), "Xlsx error: I/O error: " + eof_text);

    static_assert(!std::is_constructible_v<WorkbookError, platform::ZipError>);
    static_assert(!std::is_constructible_v<WorkbookError, platform::XmlError>);
    static_assert(!std::is_constructible_v<WorkbookError, CfbReadError>);  // Xls and Vba could hold it
    static_assert(!std::is_constructible_v<XlsReadError, platform::ZipError>);
    // Wrapping goes one way: a VbaReadError can hold a CfbReadError, but not the reverse.
    static_assert(!std::is_constructible_v<CfbReadError, VbaReadError>);
    // One step only: a compound-file payload is an XlsReadError's Cfb, never
    // its Vba, and no XlsxReadError at all.
    EXPECT_TRUE(XlsReadError(CfbReadError::EmptyRootDir{}).holds<XlsReadError::Cfb>());
    // This would need two steps in between, first CfbReadError and then VbaReadError.
    static_assert(!std::is_constructible_v<XlsxReadError, CfbReadError::EmptyRootDir>);
}

// Errors sit in the results of the hot loops: the shared machinery must add
// nothing to the size of the payload, and an error that is only a member,
// filled on failure, must be cheap to make.
TEST(ComponentErrors, AreTheSizeOfTheirPayload) {
    // The pointer only carries the type to the lambda and is not dereferenced, so null will do.
    // The checks run at compile time, and a broken one stops the build rather than failing the
    // test.
    const auto check = []<class E>(E*) {
        static_assert(sizeof(E) == sizeof(typename E::Payload));
        static_assert(std::is_nothrow_default_constructible_v<E>);
        static_assert(std::is_nothrow_move_constructible_v<E>);
    };
    // A new error type is covered only once it has a line here.
    check(static_cast<CfbReadError*>(nullptr));
    check(static_cast<VbaReadError*>(nullptr));
    check(static_cast<XlsxReadError*>(nullptr));
    check(static_cast<XlsReadError*>(nullptr));
    check(static_cast<XlsbReadError*>(nullptr));
    check(static_cast<OdsReadError*>(nullptr));
    check(static_cast<SheetDeserializeError*>(nullptr));
    check(static_cast<WorkbookError*>(nullptr));
}

// What the Python module reads back to build its exception: the variant,
// the component's message without the prefix, and the bare payloads.
TEST(WorkbookError, ExposesWhatTheModuleMaps) {
    const WorkbookError missing_sheet = XlsReadError(XlsReadError::WorksheetNotFound{"Data"});
    // An ASSERT and not an EXPECT, since the next line dereferences the pointer that get returns.
    ASSERT_TRUE(missing_sheet.holds<WorkbookError::Xls>());
    // This refers into missing_sheet and copies nothing, so it is valid only as long as that error
    // lives.
    const XlsReadError& xls = missing_sheet.get<WorkbookError::Xls>()->error;
    EXPECT_EQ(xls.message(), "Worksheet 'Data' not found");
    EXPECT_EQ(xls.get<XlsReadError::WorksheetNotFound>()->name, "Data");
    // Asking for a variant that is not held gives null and does not throw, so a caller can probe
    // one after another.
    EXPECT_EQ(missing_sheet.get<WorkbookError::Xlsx>(), nullptr);

    const WorkbookError eof_xml = XlsxReadError(XlsxReadError::XmlEof{"sheetData"});
    EXPECT_EQ(eof_xml.get<WorkbookError::Xlsx>()->error.get<XlsxReadError::XmlEof>()->name, "sheetData");

    // The text for an errno comes from the system and may vary by platform, so the expectation is
    // taken from the same error and not spelled out.
    const platform::IoError missing = platform::IoError::from_errno(ENOENT);
    const WorkbookError io = OdsReadError(missing);
    EXPECT_EQ(io.get<WorkbookError::Ods>()->error.get<OdsReadError::Io>()->error.message(), missing.message());

    const WorkbookError zip = XlsbReadError(platform::ZipError::not_found());
    // Two layers down, the text has lost both "Xlsb error: " and "Zip error: ", since each prefix
    // is added by the layer that wraps.
    EXPECT_EQ(zip.get<WorkbookError::Xlsb>()->error.get<XlsbReadError::Zip>()->error.message(),
              "specified file not found in archive");
}

}  // namespace
