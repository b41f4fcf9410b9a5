// BIFF cell formulas: token streams and the formula text they give, and the
// error of every malformed stream.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/function_table.hpp"
#include "formula_test_support.hpp"
#include "xls/formula.hpp"

namespace lorvane::xls {
namespace {

using namespace lorvane::testing;
using E = XlsReadError;

// The BIFF8 layout: a zero-based row, then a column word whose top bits are the relative flags.
// Callers add rel_col and rel_row to the column, not to the row.
Tokens Ref(std::uint16_t row, std::uint16_t col) { return Tokens{0x24} << u16(row) << u16(col); }
// Both rows come before both columns, in the token as in the parameters: Area(0, 9, 0, 3) is
// $A$1:$D$10.
Tokens Area(std::uint16_t r1, std::uint16_t r2, std::uint16_t c1, std::uint16_t c2) {
    return Tokens{0x25} << u16(r1) << u16(r2) << u16(c1) << u16(c2);
}
// An attribute token of type 0x40, which puts count characters in front of the operand on top of
// the stack. The type selects the character.
Tokens Space(std::uint8_t type, std::uint8_t count) { return Tokens{0x19, 0x40, type, count}; }
// ixti is an index into xtis, not a sheet number: index 0 leads to sheet 1, which is Data.
Tokens Ref3d(std::uint16_t ixti, std::uint16_t row, std::uint16_t col) {
    return Tokens{0x3A} << u16(ixti) << u16(row) << u16(col);
}
Tokens Area3d(std::uint16_t ixti, std::uint16_t r1, std::uint16_t r2, std::uint16_t c1, std::uint16_t c2) {
    return Tokens{0x3B} << u16(ixti) << u16(r1) << u16(r2) << u16(c1) << u16(c2);
}
Tokens Str8(std::string_view text) {  // BIFF8, one byte a character
    // The count is a single byte, so a text of more than 255 bytes would not fit. The third byte
    // is the flags byte, 0 for one byte a character.
    Tokens t{0x17, static_cast<std::uint8_t>(text.size()), 0x00};
    for (char c : text) t << static_cast<std::uint8_t>(c);
    return t;
}
const Tokens mul{0x05};

// Entries of xtis refer to these by zero-based position.
const std::vector<SheetInfo> sheets = {{"Sheet1"}, {"Data"}, {"My Sheet"}};
// Name tokens count from 1, so Name(1) is Alpha and Name(2) is Beta.
const std::vector<DefinedName> names = {{"Alpha", "Sheet1!$A$1"}, {"Beta", "2"}};
// Entry 0 names sheet 1 (Data), entry 1 sheet 0, entry 2 a sheet that is not there.
const std::vector<Xti> xtis = {{0, 1, 1}, {0, 0, 0}, {0, 9, 9}};

// The token data of a Formula record: the token count, then the tokens.
Bytes with_count(const Tokens& t) {
    // The count has 16 bits, so a stream must stay under 65536 bytes. The longest one here, in
    // LongRunsStayExact, has 20003: an integer token of 3 bytes and 20000 tokens of one byte.
    Bytes data = u16(static_cast<std::uint16_t>(t.size())).bytes;
    data.insert(data.end(), t.bytes.begin(), t.bytes.end());
    return data;
}

Result<std::string, XlsReadError> decode(const Tokens& t, BiffVersion version = BiffVersion::Biff8,
                                         platform::TextEncoding encoding = platform::UTF_16LE) {
    // The count is put in front here, so the tests write tokens only. Tests of the count itself
    // call the decoder directly.
    return decode_biff8_formula(with_count(t), sheets, names, xtis, encoding, version);
}

// Turns both outcomes into one string, so that a mismatch shows the text or the error that came
// instead. The prefix keeps a formula text from ever equalling an error.
std::string text_of(const Result<std::string, XlsReadError>& r) {
    return r ? "text " + *r : "error " + r.error().debug_string();
}

struct TextCase {
    const char* what;
    Tokens tokens;
    std::string text;
};

void expect_texts(const std::vector<TextCase>& cases, BiffVersion version = BiffVersion::Biff8,
                  platform::TextEncoding encoding = platform::UTF_16LE) {
    // EXPECT and not ASSERT, so that one failing case does not hide the ones after it; the label
    // tells which one failed.
    for (const TextCase& c : cases)
        EXPECT_EQ(text_of(decode(c.tokens, version, encoding)), "text " + c.text) << c.what;
}

TEST(XlsFormula, OperatorsAndConstants) {
    // Operands are pushed and an operator joins the top two, the deeper one on the left.
    // Parentheses come only from their own token: (1+2)*3 without it and 1+(2*3) both give 1+2*3.
    expect_texts({
        {"sum", Tokens() << Int(1) << Int(2) << add, "1+2"},
        {"parenthesised", Tokens() << Int(1) << Int(2) << add << paren, "(1+2)"},
        {"minus", Tokens() << Int(5) << Tokens{0x13}, "-5"},
        {"plus", Tokens() << Int(5) << Tokens{0x12}, "+5"},
        {"percent", Tokens() << Int(50) << Tokens{0x14}, "50%"},
        {"left to right", Tokens() << Int(1) << Int(2) << add << Int(3) << mul, "1+2*3"},
        {"right nested", Tokens() << Int(1) << Int(2) << Int(3) << mul << add, "1+2*3"},
        {"unary inside binary", Tokens() << Int(1) << Int(2) << Tokens{0x13} << add, "1+-2"},
        {"largest integer", Int(65535), "65535"},
        {"whole number", Num(2.0), "2"},
        {"fraction", Num(-0.25), "-0.25"},
        {"shortest digits", Num(0.1), "0.1"},
        {"no exponent", Num(1e21), "1000000000000000000000"},
        {"true", Tokens{0x1D, 0x01}, "TRUE"},
        {"any non-zero byte is true", Tokens{0x1D, 0x80}, "TRUE"},
        {"false", Tokens{0x1D, 0x00}, "FALSE"},
        {"missing argument", miss, ""},
    });
    // Indexed by token less 3, so the order must be that of the binary operator tokens 0x03 to
    // 0x11. The last three are intersection (a space), union and range.
    const char* ops[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>", " ", ",", ":"};
    for (std::uint8_t ptg = 0x03; ptg <= 0x11; ++ptg)
        EXPECT_EQ(text_of(decode(Tokens() << Int(1) << Int(2) << Tokens{ptg})),
                  std::string("text 1") + ops[ptg - 3] + "2")
            << int(ptg);
}

TEST(XlsFormula, TokenDataBeyondTheCountIsIgnored) {
    Bytes data = with_count(Int(7));
    // Added after the count was written, so the count still says 3 bytes. If the decoder ran on to
    // the end of the data, it would meet this byte and fail.
    data.push_back(0xFF);  // not a token
    EXPECT_EQ(text_of(decode_biff8_formula(data, sheets, names, xtis, platform::UTF_16LE, BiffVersion::Biff8)),
              "text 7");
}

TEST(XlsFormula, ErrorLiterals) {
    const std::pair<std::uint8_t, const char*> codes[] = {
        {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
        {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"},    {0x2B, "#GETTING_DATA"},
    };
    // The token 0x1C is followed by one byte with the error code; codes outside this table are
    // refused, as TokenErrors checks.
    for (const auto& [code, text] : codes)
        EXPECT_EQ(text_of(decode(Tokens{0x1C, code})), std::string("text ") + text) << int(code);
}

TEST(XlsFormula, StringConstants) {
    // The count is in characters, not bytes: the utf-16 case has count 2 and four bytes of text,
    // 0x20AC (the euro sign) and A. Its expected literal is split before the A, because A is a hex
    // digit and would otherwise be read as part of the \xAC escape.
    expect_texts({
        {"one byte a character", Str8("hi"), "\"hi\""},
        {"inner quotes stay single", Str8("a\"b"), "\"a\"b\""},
        {"empty", Str8(""), "\"\""},
        {"latin-1 bytes", Tokens{0x17, 0x02, 0x00, 0x48, 0xE9}, "\"H\xC3\xA9\""},
        {"utf-16", Tokens{0x17, 0x02, 0x01, 0xAC, 0x20, 0x41, 0x00}, "\"\xE2\x82\xAC" "A\""},
        {"joined", Tokens() << Str8("a") << Str8("b") << Tokens{0x08}, "\"a\"&\"b\""},
    });
    // Before BIFF8 the text is in the workbook's code page, with no flags byte.
    expect_texts({{"code page", Tokens{0x17, 0x02, 0xC0, 0x41}, "\"\xD0\x90" "A\""}}, BiffVersion::Biff5,
                 platform::TextEncoding(platform::EncodingKind::Windows1251));
}

TEST(XlsFormula, CellAndAreaReferences) {
    // A set flag means relative and drops the dollar sign. The value class case reads row 4 and
    // column word 0xC002: column 2 with both flags, which is C5, as rows and columns count from
    // zero. The column keeps 14 bits, so 0x3FFF is the last one, XFD. The classes 0x24, 0x44 and
    // 0x64 give the same text.
    expect_texts({
        {"relative", Ref(0, 1 | rel_col | rel_row), "B1"},
        {"absolute", Ref(0, 1), "$B$1"},
        {"relative column", Ref(0, 1 | rel_col), "B$1"},
        {"relative row", Ref(0, 1 | rel_row), "$B1"},
        {"last row", Ref(65535, 0), "$A$65536"},
        {"last column", Ref(0, 0x3FFF), "$XFD$1"},
        {"value class", Tokens{0x44, 0x04, 0x00, 0x02, 0xC0}, "C5"},
        {"array class", Tokens{0x64, 0x04, 0x00, 0x02, 0x00}, "$C$5"},
        {"area", Area(0, 9, 0, 3), "$A$1:$D$10"},
        {"relative area", Area(1, 2, 0 | rel_col | rel_row, 1 | rel_row), "A2:$B3"},
        {"area classes", Tokens{0x45} << u16(0) << u16(1) << u16(0) << u16(0), "$A$1:$A$2"},
        {"range operator", Tokens() << Ref(0, 0) << Ref(1, 1) << Tokens{0x11}, "$A$1:$B$2"},
        {"deleted cell", Tokens{0x2A, 0, 0, 0, 0}, "#REF!"},
        {"deleted area", Tokens{0x4B, 0, 0, 0, 0, 0, 0, 0, 0}, "#REF!"},
    });
    // The older layout: relative flags in the row field, one-byte columns,
    // areas always absolute.
    expect_texts(
        {
            {"relative", Tokens{0x24} << u16(4 | rel_col | rel_row) << 2, "C5"},
            {"absolute", Tokens{0x24} << u16(4) << 2, "$C$5"},
            {"relative column", Tokens{0x24} << u16(4 | rel_col) << 2, "C$5"},
            {"row in 14 bits", Tokens{0x24} << u16(0x3FFF | rel_row) << 0, "$A16384"},
            {"area", Tokens{0x25} << u16(0 | rel_row) << u16(9 | rel_col) << 0 << 3, "$A$1:$D$10"},
            {"deleted cell", Tokens{0x2A, 0, 0, 0}, "#REF!"},
            {"deleted area", Tokens{0x2B, 0, 0, 0, 0, 0, 0}, "#REF!"},
        },
        BiffVersion::Biff5);
}

TEST(XlsFormula, ThreeDimensionalReferences) {
    // The first field is looked up in xtis and the sheet it gives in sheets; a miss in either puts
    // #REF! in place of the sheet name and its exclamation mark, hence #REF!$C$5. A deleted
    // reference keeps its sheet, so with both missing the text is #REF!#REF!. The relative flags
    // count for a cell but not for an area, which is written absolute.
    expect_texts({
        {"cell", Ref3d(0, 4, 2), "Data!$C$5"},
        {"relative cell", Ref3d(1, 4, 2 | rel_col | rel_row), "Sheet1!C5"},
        {"value class", Tokens{0x5A} << u16(0) << u16(0) << u16(0), "Data!$A$1"},
        {"entry past the table", Ref3d(7, 4, 2), "#REF!$C$5"},
        {"sheet past the list", Ref3d(2, 4, 2), "#REF!$C$5"},
        {"area", Area3d(0, 0, 9, 0, 3), "Data!$A$1:$D$10"},
        {"area flags ignored", Area3d(1, 0, 9, 0 | rel_col | rel_row, 3 | rel_row), "Sheet1!$A$1:$D$10"},
        {"deleted cell", Tokens{0x3C} << u16(0) << u16(0) << u16(0), "Data!#REF!"},
        {"deleted area", Tokens{0x7D} << u16(1) << u32(0) << u32(0), "Sheet1!#REF!"},
        {"deleted area, no entry", Tokens{0x3D} << u16(9) << u32(0) << u32(0), "#REF!#REF!"},
    });
    // The 3-D tokens keep the BIFF8 layout in every version.
    expect_texts({{"older stream", Ref3d(0, 4, 2), "Data!$C$5"}}, BiffVersion::Biff5);
}

TEST(XlsFormula, NamesAndOtherOperands) {
    // Set up before the decoding, so that it catches the lines logged by the cases below.
    testing::DebugLog log;
    // Names count from 1, so index 0 has no name, and neither 0 nor 0xFFFFFFFF may wrap round to a
    // valid entry. The extended token is passed over with its 5 bytes and leaves the stack alone.
    // A shared or array formula gives an empty text instead of an error.
    expect_texts({
        {"first name", Name(1), "Alpha"},
        {"second name", Tokens{0x43} << u32(2), "Beta"},
        {"index 0", Name(0), "#REF!"},
        {"past the names", Name(3), "#REF!"},
        {"huge index", Name(0xFFFFFFFF), "#REF!"},
        {"external name", Tokens{0x39} << u16(1) << u16(0) << u16(0), "[PtgNameX]"},
        {"array constant", Tokens{0x40, 0, 0, 0, 0, 0, 0, 0}, "{PtgArray}"},
        {"extended token passed over", Tokens() << Int(1) << Tokens{0x18, 1, 2, 3, 4, 5}, "1"},
        // The cell of a shared or array formula points at its master cell.
        {"shared or array formula", Tokens{0x01} << u16(3) << u16(4), ""},
    });
    // Exactly one line: the shared formula logs it, and none of the other cases logs anything.
    EXPECT_EQ(log.lines, std::vector<std::string>{"lorvane::xls: ignoring PtgExp array/shared formula"});
}

TEST(XlsFormula, FunctionCalls) {
    // FuncVar carries its argument count before the function number; Func carries only the number,
    // and the count comes from the function table: 27 is ROUND with two arguments. The arguments
    // are taken off the stack and joined by commas in the order they were pushed. A missing
    // argument is an empty operand, so its comma stays. A function without a name still writes its
    // parentheses.
    expect_texts({
        {"variable count",
         Tokens() << Ref(0, 0 | rel_col | rel_row) << Ref(1, 1 | rel_col | rel_row) << FuncVar(2, 4),
         "SUM(A1,B2)"},
        {"no arguments", Func(19), "PI()"},
        {"fixed count", Tokens() << Num(1.5) << Int(0) << Func(27), "ROUND(1.5,0)"},
        {"variable count of one", Tokens() << Area(0, 1, 0, 0) << FuncVar(1, 0), "COUNT($A$1:$A$2)"},
        {"variable count of none", FuncVar(0, 74), "NOW()"},
        {"missing argument", Tokens() << Ref(0, 0) << miss << Int(2) << FuncVar(3, 1), "IF($A$1,,2)"},
        {"nested", Tokens() << Int(1) << Func(24) << Int(2) << FuncVar(2, 7), "MAX(ABS(1),2)"},
        {"call as an operand", Tokens() << Func(19) << Int(2) << mul, "PI()*2"},
        {"unnamed function", Tokens() << Int(1) << FuncVar(1, 202), "(1)"},
        {"last function", Tokens() << Int(1) << Int(2) << FuncVar(2, 484), "AVERAGEIFS(1,2)"},
        {"value class", Tokens{0x41} << u16(19), "PI()"},
        {"array class", Tokens() << Int(4) << Tokens{0x62, 0x01} << u16(20), "SQRT(4)"},
    });
}

TEST(XlsFormula, AttributeTokens) {
    // Type 0x10 wraps the top operand in SUM; the jump and volatile types leave the stack alone.
    // The choose type is followed by a jump table of one entry more than its count, so two options
    // have three entries and none still has one. Spaces go in front of the top operand only,
    // giving "1+ 2". Even space types write a space and odd ones a carriage return, and each later
    // token lands further left.
    expect_texts({
        {"sum of one area", Tokens() << Area(0, 1, 0 | rel_col | rel_row, 1 | rel_col | rel_row) << Attr(0x10),
         "SUM(A1:B2)"},
        // IF with its jump attributes, as written.
        {"if", Tokens() << Ref(0, 0) << Attr(0x02, 7) << Int(1) << Attr(0x08, 3) << Int(2) << Attr(0x08, 3)
                        << FuncVar(3, 1),
         "IF($A$1,1,2)"},
        {"volatile", Tokens() << Attr(0x01) << Func(63), "RAND()"},
        {"choose", Tokens() << Int(1) << (Attr(0x04, 2) << u16(6) << u16(9) << u16(12)) << Int(5) << Int(6)
                            << FuncVar(3, 100),
         "CHOOSE(1,5,6)"},
        {"choose of no options", Tokens() << Int(1) << (Attr(0x04, 0) << u16(0)), "1"},
        {"types 0x20 and 0x21", Tokens() << Attr(0x20) << Int(3) << Attr(0x21), "3"},
        {"spaces", Tokens() << Ref(0, 0) << Space(0, 2), "  $A$1"},
        {"spaces before the right operand", Tokens() << Int(1) << Int(2) << Space(2, 1) << add, "1+ 2"},
        {"carriage returns", Tokens() << Int(1) << Space(1, 2), "\r\r1"},
        {"every space type", Tokens() << Int(1) << Space(3, 1) << Space(4, 1) << Space(5, 1) << Space(6, 1),
         " \r \r1"},
        {"no spaces", Tokens() << Int(1) << Space(0, 0), "1"},
        {"space type 0x41", Tokens() << Int(1) << Tokens{0x19, 0x41, 0x00, 0x01}, " 1"},
    });
}

TEST(XlsFormula, FunctionTableEdges) {
    struct Entry {
        std::size_t iftab;
        const char* name;
        int argc;
    };
    // The values on both sides of gaps and at the ends of the table, where a lost or doubled entry
    // would shift all that follow. The function number in a token is the index, so such a shift
    // would give wrong names without any error.
    const Entry edges[] = {
        {0, "COUNT", 255},   {1, "IF", 3},         {4, "SUM", 255},     {10, "NA", 0},
        {11, "NPV", 254},    {19, "PI", 0},        {100, "CHOOSE", 255}, {202, "", 0},
        {203, "", 0},        {217, "", 0},         {218, "", 0},        {249, "", 0},
        {250, "", 0},        {255, "User", 255},   {333, "", 4},        {338, "PIVOT.ADD.DATA", 9},
        {358, "GETPIVOTDATA", 128}, {480, "IFERROR", 2}, {481, "COUNTIFS", 128}, {482, "SUMIFS", 129},
        {483, "AVERAGEIF", 3}, {484, "AVERAGEIFS", 129},
    };
    for (const Entry& e : edges) {
        const FormulaFunction* f = formula_function(e.iftab);
        // Must stop the test, since the pointer is used next.
        ASSERT_NE(f, nullptr) << e.iftab;
        EXPECT_EQ(f->name, e.name) << e.iftab;
        EXPECT_EQ(f->argument_count, e.argc) << e.iftab;
    }
    EXPECT_EQ(formula_function_count, 485u);
    // The first index past the table gives a null pointer, not an empty entry; formulas that use
    // it fail with IfTab.
    EXPECT_EQ(formula_function(485), nullptr);
    std::size_t unnamed = 0;
    for (std::size_t i = 0; i < formula_function_count; ++i) unnamed += formula_function(i)->name.empty();
    // These seven are all among the entries above: 202, 203, 217, 218, 249, 250 and 333.
    EXPECT_EQ(unnamed, 7u);
}

TEST(XlsFormula, LongRunsStayExact) {
    // Tokens that put text before an operand, many times over one operand.
    Tokens minus = Int(1);
    // Each token puts one more minus in front of the same operand, so the text grows at its left
    // end 20000 times.
    for (int i = 0; i < 20000; ++i) minus << Tokens{0x13};
    EXPECT_EQ(text_of(decode(minus)), "text " + std::string(20000, '-') + "1");

    Tokens spaces = Int(1);
    for (int i = 0; i < 1000; ++i) spaces << Space(0, 255) << Space(1, 1);
    std::string expected;
    // The carriage return comes first although its token comes second in each round, because each
    // token writes in front of what is already there.
    for (int i = 0; i < 1000; ++i) expected += "\r" + std::string(255, ' ');
    EXPECT_EQ(text_of(decode(spaces)), "text " + expected + "1");

    // A right-nested chain: 1+(2+(3+...)) written without parentheses.
    Tokens chain;
    // The expected text is built along with the tokens. The digits repeat from 0 to 9, which makes
    // a lost or swapped operand show.
    std::string chain_text;
    for (int i = 0; i < 5000; ++i) {
        chain << Int(static_cast<std::uint16_t>(i % 10));
        chain_text += (i ? "+" : "") + std::to_string(i % 10);
    }
    // One operator fewer than operands, so 4999. All 5000 operands are on the stack before the
    // first one runs, and it joins the last two.
    for (int i = 1; i < 5000; ++i) chain << add;
    EXPECT_EQ(text_of(decode(chain)), "text " + chain_text);
}

struct ErrorCase {
    const char* what;
    Tokens tokens;
    XlsReadError error;
};

// The debug text holds the kind of the error and its values, so the lengths and codes are compared
// as well.
void expect_errors(const std::vector<ErrorCase>& cases, BiffVersion version = BiffVersion::Biff8) {
    for (const ErrorCase& c : cases)
        EXPECT_EQ(text_of(decode(c.tokens, version)), "error " + c.error.debug_string()) << c.what;
}

TEST(XlsFormula, StackErrors) {
    // InvalidFormula carries the number of operands left at the end, which has to be exactly one.
    // StackLen is raised at the token that finds too few, even if operands follow, as in the
    // percent case. SUM has 255 arguments in the function table, so calling it with a fixed count
    // asks for 255 operands and fails with one.
    expect_errors({
        {"two operands left", Tokens() << Int(1) << Int(2), E::InvalidFormula{2}},
        {"no operand left", Attr(0x01), E::InvalidFormula{0}},
        {"operator on an empty stack", add, E::StackLen{}},
        // An operator with only its right operand would prefix whatever
        // follows: 1, +, 2 is no formula.
        {"operator with one operand", Tokens() << Int(1) << add << Int(2), E::StackLen{}},
        {"minus on an empty stack", Tokens{0x13}, E::StackLen{}},
        {"plus on an empty stack", Tokens{0x12}, E::StackLen{}},
        {"percent on an empty stack", Tokens() << Tokens{0x14} << Int(5), E::StackLen{}},
        {"parenthesis on an empty stack", paren, E::StackLen{}},
        {"sum attribute on an empty stack", Attr(0x10), E::StackLen{}},
        {"space attribute on an empty stack", Space(0, 1), E::StackLen{}},
        {"function short of arguments", Tokens() << Int(1) << FuncVar(2, 4), E::StackLen{}},
        {"fixed count short of arguments", Tokens() << Int(1) << Func(27), E::StackLen{}},
        {"variable function called with a fixed count", Tokens() << Int(1) << Func(4), E::StackLen{}},
    });
}

TEST(XlsFormula, TokenErrors) {
    // The value in each error is the one read from the stream. A function number is not masked:
    // 0x8004 is refused and not taken as 4, which would be SUM. The external name token is known
    // as 0x39, but its array class 0x79 is not.
    expect_errors({
        {"unknown token", Tokens{0x26}, E::Unrecognized{"ptg", 0x26}},
        {"token 0", Tokens{0x00}, E::Unrecognized{"ptg", 0x00}},
        {"data table", Tokens{0x02} << u16(0) << u16(0), E::Unrecognized{"ptg", 0x02}},
        {"external name, array class", Tokens{0x79} << u16(1) << u32(0), E::Unrecognized{"ptg", 0x79}},
        {"token 0x80", Tokens{0x80}, E::Unrecognized{"ptg", 0x80}},
        {"unknown error code", Tokens{0x1C, 0x01}, E::Unrecognized{"BErr", 0x01}},
        {"function past the table", Func(485), E::IfTab{485}},
        {"variable function past the table", Tokens() << Int(1) << FuncVar(1, 0x8004), E::IfTab{0x8004}},
        {"unknown attribute", Attr(0x80), E::Etpg{0x80}},
        {"attribute 0", Attr(0x00), E::Etpg{0x00}},
        {"space type past 6", Tokens() << Int(1) << Space(7, 1), E::Unrecognized{"PtgAttrSpaceType", 7}},
    });
    EXPECT_EQ(decode(Tokens{0x26}).error().message(), "Unrecognized ptg: 0x26");
    // The number is written in hexadecimal: 485 is 1E5.
    EXPECT_EQ(decode(Func(485)).error().message(), "Invalid iftab 1E5");
    EXPECT_EQ(decode(Attr(0x80)).error().message(), "Invalid etpg 80");
}

TEST(XlsFormula, ShortTokenData) {
    // Takes the data as it is, without with_count, so that the count can be missing or promise
    // more than there is.
    const auto decode_data = [](Bytes data) {
        return text_of(decode_biff8_formula(data, sheets, names, xtis, platform::UTF_16LE, BiffVersion::Biff8));
    };
    EXPECT_EQ(decode_data({}), "error " + E(E::Len{2, 0, "Formula"}).debug_string());
    EXPECT_EQ(decode_data({0x03}), "error " + E(E::Len{2, 1, "Formula"}).debug_string());
    // A count of 0 is valid by itself; the formula then fails because no operand is left.
    EXPECT_EQ(decode_data({0x00, 0x00}), "error " + E(E::InvalidFormula{0}).debug_string());
    // The count promises 3 bytes but 2 follow, so with the count itself 5 are expected and 4
    // found.
    EXPECT_EQ(decode_data({0x03, 0x00, 0x1E, 0x01}), "error " + E(E::Len{5, 4, "Formula"}).debug_string());
}

TEST(XlsFormula, TokensCutShort) {
    // Lengths leave out the token byte, and for the text of a BIFF8 string also its count byte.
    // Three narrow characters need 4 bytes, the flags and the text, of which 2 are there; two wide
    // ones need 1 + 2 * 2 = 5, of which 4 are there.
    expect_errors({
        {"shared formula", Tokens{0x01, 0x00, 0x00}, E::Len{4, 2, "PtgExp"}},
        {"string without its count", Tokens{0x17}, E::Len{1, 0, "PtgStr"}},
        {"string without its flags", Tokens{0x17, 0x02}, E::Len{1, 0, "XLUnicodeStringNoCch"}},
        {"string short of bytes", Tokens{0x17, 0x03, 0x00, 'a'}, E::Len{4, 2, "XLUnicodeStringNoCch"}},
        {"wide string short of bytes", Tokens{0x17, 0x02, 0x01, 'a', 0, 'b'},
         E::Len{5, 4, "XLUnicodeStringNoCch"}},
    });
    EXPECT_EQ(decode(Tokens{0x01, 0x00, 0x00}).error().debug_string(),
              "Len { expected: 4, found: 2, typ: \"PtgExp\" }");
    // After the token byte come the type, a count of 1 in two bytes and two jump entries of two
    // bytes: 1 + 2 + 4 = 7, of which 5 are there.
    expect_errors({{"choose short of its jump table", Tokens{0x19, 0x04, 0x01, 0x00, 0x00, 0x00},
                    E::Len{7, 5, "PtgAttr"}}});
    // Here the count byte is part of the length: 1 + 3 characters are expected, and the count and
    // one character are found.
    expect_errors({{"older string short of bytes", Tokens{0x17, 0x03, 'a'}, E::Len{4, 2, "PtgStr"}}},
                  BiffVersion::Biff5);

    // Every other token, cut anywhere, fails with its length.
    const Tokens whole[] = {
        Int(1), Num(1), Tokens{0x1D, 0x01}, Tokens{0x1C, 0x07}, Ref(0, 0), Area(0, 0, 0, 0),
        Tokens{0x2A, 0, 0, 0, 0}, Tokens{0x2B, 0, 0, 0, 0, 0, 0, 0, 0}, Func(19), FuncVar(0, 19), Name(1),
        Tokens{0x39, 0, 0, 0, 0, 0, 0}, Ref3d(0, 0, 0), Area3d(0, 0, 0, 0, 0), Tokens{0x3C, 0, 0, 0, 0, 0, 0},
        Tokens{0x3D, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Tokens{0x20, 0, 0, 0, 0, 0, 0, 0},
        Tokens{0x18, 0, 0, 0, 0, 0},
        Attr(0x01),
    };
    for (const Tokens& t : whole) {
        const auto whole_result = decode(t);  // whole, it is read (leaving an operand or not)
        // A token alone need not make a formula: Attr(0x01) leaves no operand and fails with
        // InvalidFormula. Only a length error would mean that the whole token was taken as too
        // short.
        ASSERT_TRUE(whole_result || !whole_result.error().get<E::Len>()) << text_of(whole_result);
        // Starts at 1 to keep the token byte; without it the stream would be empty, which is a
        // different error.
        for (std::size_t n = 1; n < t.size(); ++n) {
            Tokens cut;
            cut.bytes.assign(t.bytes.begin(), t.bytes.begin() + static_cast<std::ptrdiff_t>(n));
            const auto r = decode(cut);
            ASSERT_FALSE(r) << int(t.bytes[0]) << " cut to " << n;
            ASSERT_NE(r.error().get<E::Len>(), nullptr) << r.error().debug_string();
            // The token byte is not counted on either side: an integer token of 3 bytes cut to 2
            // gives 1 found and 2 expected.
            EXPECT_EQ(r.error().get<E::Len>()->found, n - 1) << r.error().debug_string();
            EXPECT_EQ(r.error().get<E::Len>()->expected, t.size() - 1) << r.error().debug_string();
        }
    }
}

}  // namespace
}  // namespace lorvane::xls
