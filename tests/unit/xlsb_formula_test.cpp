// BIFF12 formulas of defined names: token streams and the formula text they
// give, nested streams, and the error of every malformed stream.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "formula_test_support.hpp"
#include "xlsb/formula.hpp"

namespace lorvane::xlsb {
namespace {

using namespace lorvane::testing;
using E = XlsbReadError;

// Feeds hand-built BIFF12 token streams to the formula decoder and compares the text or the error
// that comes back. Small builders each write one token and << joins them in postfix order,
// operands before their operator. Tables of cases pass through decode, which supplies fixed sheet
// and name lists, and text_of, which turns a result into one comparable string. Further tests
// generate their streams: deep nesting, long runs, each single token byte and each shortened
// length.
Tokens Ref(std::uint32_t row, std::uint16_t col) { return Tokens{0x24} << u32(row) << u16(col); }
// Both rows come before both columns, so Area(0, 9, 0, 3) is $A$1:$D$10. The relative flags are
// or-ed into the column fields, where they drop the matching "$".
Tokens Area(std::uint32_t r1, std::uint32_t r2, std::uint16_t c1, std::uint16_t c2) {
    return Tokens{0x25} << u32(r1) << u32(r2) << u16(c1) << u16(c2);
}
// ixti counts from 0 into extern_sheets: 2 gives "Sheet 2", and 3 is past the end and gives
// "#REF!" in place of the sheet and its "!".
Tokens Ref3d(std::uint16_t ixti, std::uint32_t row, std::uint16_t col) {
    return Tokens{0x3A} << u16(ixti) << u32(row) << u16(col);
}
Tokens Area3d(std::uint16_t ixti, std::uint32_t r1, std::uint32_t r2, std::uint16_t c1, std::uint16_t c2) {
    return Tokens{0x3B} << u16(ixti) << u32(r1) << u32(r2) << u16(c1) << u16(c2);
}
// The count is in UTF-16 units, not bytes: "ab" writes a count of 2 and takes 7 bytes with the
// token byte.
Tokens Str(std::u16string_view text) {
    Tokens t = Tokens{0x17} << u16(static_cast<std::uint16_t>(text.size()));
    for (char16_t c : text) t << u16(c);
    return t;
}
// A nested token stream.
Tokens MemFunc(const Tokens& inner) {
    // The length is the inner stream's size in bytes and has 16 bits, so an inner stream above
    // 65535 bytes would get a wrapped length.
    return Tokens{0x29} << u16(static_cast<std::uint16_t>(inner.size())) << inner;
}
const Tokens range_op{0x11}, union_op{0x10};

const std::vector<std::string> extern_sheets = {"Data", "#ThisWorkbook", "Sheet 2"};
// Name tokens count from 1, unlike the sheets: Name(1) is Alpha. The decoder writes the name and
// not the formula stored beside it.
const std::vector<DefinedName> names = {{"Alpha", "Data!$A$1"}, {"Beta", "2"}};

Result<std::string, XlsbReadError> decode(const Tokens& t) {
    return decode_biff12_formula(t.bytes, extern_sheets, names);
}

// The prefix keeps a formula's text from being mistaken for an error message of the same wording,
// and shows the message when a case fails unexpectedly.
std::string text_of(const Result<std::string, XlsbReadError>& r) {
    return r ? "text " + *r : "error " + r.error().message();
}

struct TextCase {
    const char* what;
    Tokens tokens;
    std::string text;
};

// EXPECT lets the remaining cases run after a mismatch, and the label tells which one failed.
void expect_texts(const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) EXPECT_EQ(text_of(decode(c.tokens)), "text " + c.text) << c.what;
}

TEST(XlsbFormula, OperatorsAndConstants) {
    // Operators join the operands on top of the stack. In "right nested", 0x05 first makes 2*3 of
    // the top two, then add puts 1 in front, giving 1+2*3. Parentheses come from the paren token,
    // as "sum" and "parenthesised" show.
    expect_texts({
        {"no tokens", Tokens(), ""},
        {"missing argument alone", miss, ""},
        {"sum", Tokens() << Int(1) << Int(2) << add, "1+2"},
        {"parenthesised", Tokens() << Int(1) << Int(2) << add << paren, "(1+2)"},
        {"minus", Tokens() << Int(3) << Tokens{0x13}, "-3"},
        {"plus", Tokens() << Int(3) << Tokens{0x12}, "+3"},
        {"percent", Tokens() << Int(3) << Tokens{0x14}, "3%"},
        {"right nested", Tokens() << Int(1) << Int(2) << Int(3) << Tokens{0x05} << add, "1+2*3"},
        {"largest integer", Int(65535), "65535"},
        {"whole number", Num(1.0), "1"},
        {"half", Num(0.5), "0.5"},
        {"no exponent", Num(1e21), "1000000000000000000000"},
        {"true", Tokens{0x1D, 0x02}, "TRUE"},
        {"false", Tokens{0x1D, 0x00}, "FALSE"},
    });
    // Ordered by token byte, starting at 0x03: token 0x08 is entry 5, "&", and 0x11 is entry 14,
    // ":". The entries must stay in step with the loop's bounds.
    const char* ops[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>", " ", ",", ":"};
    for (std::uint8_t ptg = 0x03; ptg <= 0x11; ++ptg)
        EXPECT_EQ(text_of(decode(Tokens() << Int(1) << Int(2) << Tokens{ptg})),
                  std::string("text 1") + ops[ptg - 3] + "2")
            << int(ptg);
}

TEST(XlsbFormula, ErrorLiteralsAndStrings) {
    const std::pair<std::uint8_t, const char*> codes[] = {
        {0x00, "#NULL!"}, {0x07, "#DIV/0!"}, {0x0F, "#VALUE!"}, {0x17, "#REF!"},
        {0x1D, "#NAME?"}, {0x24, "#NUM!"},   {0x2A, "#N/A"},    {0x2B, "#GETTING_DATA"},
    };
    for (const auto& [code, text] : codes)
        EXPECT_EQ(text_of(decode(Tokens{0x1C, code})), std::string("text ") + text) << int(code);
    expect_texts({
        {"text", Str(u"hi"), "\"hi\""},
        {"inner quote stays single", Str(u"say \"x\""), "\"say \"x\"\""},
        {"empty", Str(u""), "\"\""},
        {"beyond ASCII", Str(u"\u00e9\u20ac"), "\"\xC3\xA9\xE2\x82\xAC\""},
        {"byte-order mark dropped", Str(u"\ufeffA"), "\"A\""},
        {"joined", Tokens() << Str(u"a") << Str(u"b") << Tokens{0x08}, "\"a\"&\"b\""},
    });
}

TEST(XlsbFormula, References) {
    // Rows and columns are stored from 0 and printed from 1. Row 0xFFFFFFFF therefore needs more
    // than 32 bits, or adding 1 would wrap to 0. The value and array classes add 0x20 and 0x40 to
    // the token byte: 0x44 and 0x64 read like 0x24.
    expect_texts({
        {"absolute", Ref(0, 0), "$A$1"},
        {"relative", Ref(0, 0 | rel_col | rel_row), "A1"},
        {"relative column", Ref(0, 1 | rel_col), "B$1"},
        {"relative row", Ref(0, 1 | rel_row), "$B1"},
        {"last row", Ref(1048575, 0x3FFF), "$XFD$1048576"},
        {"largest row field", Ref(0xFFFFFFFF, 0), "$A$4294967296"},
        {"value class", Tokens{0x44} << u32(4) << u16(2), "$C$5"},
        {"area", Area(0, 9, 0, 3), "$A$1:$D$10"},
        {"mixed area", Area(0, 9, 0 | rel_col, 3 | rel_row), "A$1:$D10"},
        {"array class area", Tokens{0x65} << u32(0) << u32(0) << u16(0) << u16(0), "$A$1:$A$1"},
        {"range of two cells", Tokens() << Ref(0, 0) << Ref(1, 1) << range_op, "$A$1:$B$2"},
        {"deleted cell", Tokens{0x2A} << u32(0) << u16(0), "#REF!"},
        {"deleted area", Tokens{0x6B} << u32(0) << u32(0) << u32(0), "#REF!"},
        {"3-D cell", Ref3d(0, 4, 2), "Data!$C$5"},
        {"3-D relative cell", Ref3d(2, 4, 2 | rel_col | rel_row), "Sheet 2!C5"},
        {"3-D area", Area3d(0, 0, 3, 0, 1 | rel_col), "Data!$A$1:B$4"},
        {"3-D deleted cell", Tokens{0x3C} << u16(1) << u32(0) << u16(0), "#ThisWorkbook!#REF!"},
        {"3-D deleted area", Tokens{0x5D} << u16(2) << u32(0) << u32(0) << u32(0), "Sheet 2!#REF!"},
        {"entry past the extern sheets", Ref3d(3, 4, 2), "#REF!$C$5"},
        {"3-D array class", Tokens{0x7A} << u16(0) << u32(0) << u16(0), "Data!$A$1"},
    });
}

TEST(XlsbFormula, NamesCallsAndOtherOperands) {
    // Must exist before the table runs, so that the line logged for the shared formula is caught.
    testing::DebugLog log;
    // Operands with no text to show, such as Name(0) or an array constant, still count as one
    // empty operand; without it the stream would end in a stack error. FuncVar takes its argument
    // count first and then the function number, while Func carries the number alone.
    expect_texts({
        {"first name", Name(1), "Alpha"},
        {"second name", Tokens{0x63} << u32(2), "Beta"},
        {"index 0", Name(0), ""},
        {"name not read yet", Name(3), ""},
        {"external name", Tokens{0x39} << u16(0) << u32(0), "EXTERNAL_WB_NAME"},
        {"external name, array class", Tokens{0x79} << u16(0) << u32(0), "EXTERNAL_WB_NAME"},
        {"array constant", Tokens{0x60} << u32(0) << u32(0) << u32(0) << u16(0), ""},
        {"table reference", Tokens{0x18, 0x19} << u32(0) << u32(0) << u32(0), ""},
        {"extended token 0x1D", Tokens{0x18, 0x1D} << u32(0), ""},
        {"variable count", Tokens() << Int(1) << Int(2) << FuncVar(2, 4), "SUM(1,2)"},
        {"no arguments", Func(19), "PI()"},
        {"fixed count", Tokens() << Int(1) << Int(2) << Func(39), "MOD(1,2)"},
        {"name as argument", Tokens() << Name(1) << FuncVar(1, 4), "SUM(Alpha)"},
        {"unnamed function", Tokens() << Int(1) << FuncVar(1, 217), "(1)"},
        {"missing arguments", Tokens() << miss << miss << FuncVar(2, 1), "IF(,)"},
        {"last function", Tokens() << Int(1) << FuncVar(1, 484), "AVERAGEIFS(1)"},
        {"shared or array formula", Tokens{0x01} << u16(0) << u16(0), ""},
    });
    // The whole list is compared, so a line logged by another case of the table would fail here
    // too.
    EXPECT_EQ(log.lines, std::vector<std::string>{"lorvane::xlsb: ignoring PtgExp array/shared formula"});
}

TEST(XlsbFormula, AttributeTokens) {
    // The sum attribute wraps the operand on top of the stack. The if and goto attributes carry
    // distances that are not followed: both branches are read in order, and the closing call takes
    // all three operands. After its 4-byte head, choose holds count + 1 offsets of 2 bytes, so
    // count 2 gives 4 + 6 = 10.
    expect_texts({
        {"sum", Tokens() << Area(0, 1, 0 | rel_col | rel_row, 1 | rel_col | rel_row) << Attr(0x10),
         "SUM(A1:B2)"},
        {"if", Tokens() << Ref(0, 0) << Attr(0x02, 7) << Int(1) << Attr(0x08, 3) << Int(2) << Attr(0x08, 3)
                        << FuncVar(3, 1),
         "IF($A$1,1,2)"},
        // A choose attribute of count 2 is 10 bytes; the token after it is read.
        {"choose", Tokens() << Int(1) << (Attr(0x04, 2) << u16(0) << u16(0) << u16(0)) << Int(5) << add, "1+5"},
        {"spaces are not written", Tokens() << Int(1) << Attr(0x40, 0x0200) << Attr(0x41, 0x0101), "1"},
        {"other types written as nothing",
         Tokens() << Attr(0x01) << Attr(0x20) << Attr(0x21) << Attr(0x80) << Int(1),
         "1"},
    });
}

TEST(XlsbFormula, NestedStreams) {
    // A nested stream hands its result to the outer stack as one operand, which is why the call
    // around the union has an argument count of 1 despite the comma. An empty nested stream gives
    // an empty operand, so the add after it yields "+1".
    expect_texts({
        {"area", MemFunc(Area(0, 1, 0, 1)), "$A$1:$B$2"},
        {"union in a call",
         Tokens() << MemFunc(Tokens() << Ref(0, 0) << Ref(1, 1) << union_op) << FuncVar(1, 4),
         "SUM($A$1,$B$2)"},
        {"after an operand", Tokens() << Int(1) << MemFunc(Int(2)) << add, "1+2"},
        {"empty", Tokens() << MemFunc(Tokens()) << Int(1) << add, "+1"},
        {"inside another", MemFunc(Tokens() << Int(1) << MemFunc(Int(2)) << add), "1+2"},
        {"value class", Tokens{0x49} << u16(3) << Int(4), "4"},
    });
    // Nesting of any depth, without recursion.
    Tokens deep = Int(7);
    // Each round adds 3 bytes. The last one wraps 60000 bytes, which still fits the 16-bit length;
    // more than 21845 rounds would overflow it.
    for (int i = 0; i < 20000; ++i) deep = MemFunc(deep);
    EXPECT_EQ(text_of(decode(deep)), "text 7");
}

TEST(XlsbFormula, LongRunsStayExact) {
    Tokens minus = Int(1);
    // Each minus goes in front of the text so far, so a decoder that rebuilt the string for every
    // token would do quadratic work here.
    for (int i = 0; i < 20000; ++i) minus << Tokens{0x13};
    EXPECT_EQ(text_of(decode(minus)), "text " + std::string(20000, '-') + "1");

    Tokens calls = Int(1);
    std::string expected = "1";
    // Stream and expected text grow together, five characters a call, up to 25001. The limit on
    // text growth must let this through.
    for (int i = 0; i < 5000; ++i) {
        calls << FuncVar(1, 24);
        expected = "ABS(" + expected + ")";
    }
    EXPECT_EQ(text_of(decode(calls)), "text " + expected);
}

TEST(XlsbFormula, TextGrowthIsBounded) {
    // A name that is referred to over and over would copy its text each
    // time; the formula text stays within a multiple of the token bytes.
    const std::vector<DefinedName> long_names = {{std::string(255, 'N'), "1"}, {std::string(20000, 'L'), "1"}};
    // The same sheets, but names long enough for a 5-byte token to stand for a large text.
    const auto decode_long = [&](const Tokens& t) {
        return decode_biff12_formula(t.bytes, extern_sheets, long_names);
    };
    EXPECT_EQ(text_of(decode_long(Name(1))), "text " + std::string(255, 'N'));
    Tokens many = Name(1);
    for (int i = 0; i < 100; ++i) many << Name(1) << union_op;
    // 101 names of 255 characters and 100 commas are 25855, the same as 101 * 256 - 1. The stream
    // of 605 bytes is long enough to allow that much.
    EXPECT_EQ(decode_long(many)->size(), 101 * 256 - 1);

    // One token asking for 20000 characters is refused, and the error gives the length that was
    // asked for.
    const auto r = decode_long(Name(2));
    ASSERT_FALSE(r);
    ASSERT_NE(r.error().get<E::Unrecognized>(), nullptr);
    EXPECT_EQ(r.error().get<E::Unrecognized>()->typ, "formula text length");
    EXPECT_EQ(r.error().message(), "Unrecognized formula text length: 20000");
}

struct ErrorCase {
    const char* what;
    Tokens tokens;
    XlsbReadError error;
};

// Compares messages rather than error values, so two kinds of error with the same wording would
// pass for each other.
void expect_errors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases)
        EXPECT_EQ(text_of(decode(c.tokens)), "error " + c.error.message()) << c.what;
}

TEST(XlsbFormula, StackErrors) {
    // A stream that has tokens must end with exactly one operand. An operator fails as soon as it
    // lacks operands, even if more follow, and inside a nested stream it cannot take those of the
    // outer one: in 1, nested(2, add) the add sees only the 2.
    expect_errors({
        {"two operands left", Tokens() << Int(1) << Int(2), E::StackLen{}},
        {"no operand left", Attr(0x01), E::StackLen{}},
        {"operator on an empty stack", add, E::StackLen{}},
        {"operator with one operand", Tokens() << Int(1) << add << Int(2), E::StackLen{}},
        {"minus on an empty stack", Tokens{0x13}, E::StackLen{}},
        {"parenthesis on an empty stack", paren, E::StackLen{}},
        {"percent on an empty stack", Tokens() << Tokens{0x14} << Int(1), E::StackLen{}},
        {"sum attribute on an empty stack", Attr(0x10), E::StackLen{}},
        {"function short of arguments", Tokens() << Int(1) << FuncVar(2, 4), E::StackLen{}},
        {"variable function called with a fixed count", Tokens() << Int(1) << Func(4), E::StackLen{}},
        // A nested stream is a formula of its own.
        {"nested stream of two operands", MemFunc(Tokens() << Int(1) << Int(2)), E::StackLen{}},
        {"nested stream of none", MemFunc(Attr(0x01)), E::StackLen{}},
        {"nested operator reaching outside", Tokens() << Int(1) << MemFunc(Tokens() << Int(2) << add),
         E::StackLen{}},
        {"nested call reaching outside", Tokens() << Int(1) << MemFunc(Tokens() << Int(2) << FuncVar(2, 4)),
         E::StackLen{}},
    });
    // The table takes its expected text from message() itself, so the wording is pinned by a
    // literal here.
    EXPECT_EQ(decode(add).error().message(), "Invalid stack length");
}

TEST(XlsbFormula, TokenErrors) {
    // 484 is the last function, so 485 is the first number to fail. The high bit of 0x8004 is not
    // masked off, or the call would read as function 4, SUM.
    expect_errors({
        {"function past the table", Func(485), E::IfTab{485}},
        {"variable function past the table", Tokens() << Int(1) << FuncVar(1, 0x8004), E::IfTab{0x8004}},
        {"attribute 0", Attr(0x00), E::Etpg{0x00}},
        {"unknown attribute", Attr(0x03), E::Etpg{0x03}},
        {"unknown extended token", Tokens{0x18, 0x05} << u32(0), E::Etpg{0x05}},
        {"unknown error code", Tokens{0x1C, 0x01}, E::UnsupportedErrorCode{0x01}},
    });
    EXPECT_EQ(decode(Func(485)).error().message(), "Unsupported iftab 485");
    EXPECT_EQ(decode(Attr(0x03)).error().message(), "Unsupported etpg 3");
    EXPECT_EQ(decode(Tokens{0x1C, 0x01}).error().message(), "Unsupported BErr 1");
    EXPECT_EQ(decode(Tokens{0x26}).error().message(), "Unsupported Ptf 38");

    // Every token byte that is not read, alone, fails with itself.
    const std::set<std::uint8_t> bases = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x29, 0x2A,
                                          0x2B, 0x39, 0x3A, 0x3B, 0x3C, 0x3D};
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
        const auto ptg = static_cast<std::uint8_t>(b);
        // Tokens from 0x20 to 0x7F are folded to their base class before the lookup: 0x44 becomes
        // 0x24 and is read, while 0x46 becomes 0x26 and is not.
        const bool read = ptg == 0x01 || (ptg >= 0x03 && ptg <= 0x19) || (ptg >= 0x1C && ptg <= 0x1F) ||
                          (ptg >= 0x20 && ptg < 0x80 && bases.count(0x20 | (ptg & 0x1F)));
        const auto r = decode(Tokens{ptg});
        if (read) {
            // A token that is read may still fail alone, for want of operands or of its remaining
            // bytes; only the unsupported-token error is ruled out. A success ends the test of r
            // before error() is reached.
            EXPECT_TRUE(r || !r.error().get<E::UnsupportedPtg>()) << b;
        } else {
            ASSERT_FALSE(r) << b;
            EXPECT_EQ(r.error(), E(E::UnsupportedPtg{ptg})) << b;
        }
    }
}

TEST(XlsbFormula, TokensCutShort) {
    // Each entry is one token with its full payload. An entry need not be a valid formula when
    // whole, since just its shortened forms are decoded.
    const Tokens whole[] = {
        Tokens{0x01} << u32(0), Int(1), Num(1), Tokens{0x1D, 0x01}, Tokens{0x1C, 0x07}, Ref(0, 0),
        Area(0, 0, 0, 0),
        Tokens{0x2A} << u32(0) << u16(0), Tokens{0x2B} << u32(0) << u32(0) << u32(0), Func(19), FuncVar(0, 19),
        Name(1), Tokens{0x39} << u16(0) << u32(0), Ref3d(0, 0, 0), Area3d(0, 0, 0, 0, 0),
        Tokens{0x3C} << u16(0) << u32(0) << u16(0), Tokens{0x3D} << u16(0) << u32(0) << u32(0) << u32(0),
        Tokens{0x20} << u32(0) << u32(0) << u32(0) << u16(0), Tokens{0x18, 0x19} << u32(0) << u32(0) << u32(0),
        Tokens{0x18, 0x1D} << u32(0), Attr(0x01), Attr(0x04, 1) << u16(0) << u16(0), Str(u"ab"),
        MemFunc(Int(1)),
    };
    for (const Tokens& t : whole) {
        // Starts at 1 because an empty stream is valid and gives empty text, and stops one byte
        // short of the whole token.
        for (std::size_t n = 1; n < t.size(); ++n) {
            Tokens cut;
            cut.bytes.assign(t.bytes.begin(), t.bytes.begin() + static_cast<std::ptrdiff_t>(n));
            const auto r = decode(cut);
            ASSERT_FALSE(r) << int(t.bytes[0]) << " cut to " << n;
            const auto* e = r.error().get<E::Unrecognized>();
            ASSERT_NE(e, nullptr) << r.error().message();
            EXPECT_TRUE(e->typ.ends_with(" length")) << e->typ;
            // The reported value counts the bytes present from the token byte on, so a token at
            // the start of the stream reports the cut length itself.
            EXPECT_EQ(e->val, std::to_string(n)) << r.error().message();
        }
    }
    EXPECT_EQ(decode(Tokens{0x24, 0x00, 0x00}).error().message(), "Unrecognized PtgRef length: 3");
    // A nested stream longer than what is left, and a token running past the
    // end of its nested stream though the bytes after it are there.
    expect_errors({
        {"nested length past the end", Tokens{0x29} << u16(4) << Int(1),
         E::Unrecognized{"PtgMemFunc length", "6"}},
        {"token past its nested stream", Tokens{0x29} << u16(2) << Int(1),
         E::Unrecognized{"PtgInt length", "2"}},
    });
}

}  // namespace
}  // namespace lorvane::xlsb
