// Column letters and "_xHHHH_" escapes.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/text_utils.hpp"

namespace lorvane {
namespace {

// Columns count from zero, and the letters have no zero digit: A to Z stand for 1 to 26 of column
// + 1. Column 701 is 26 * 26 + 26 - 1, hence "ZZ". For the largest input column + 1 is 2^32, which
// no longer fits in 32 bits.
TEST(ColumnLetters, BijectiveBase26) {
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {0, "A"},       {25, "Z"},       {26, "AA"},     {27, "AB"},        {701, "ZZ"},
        {702, "AAA"},   {16383, "XFD"},  {18277, "ZZZ"}, {18278, "AAAA"},  {65535, "CRXP"},
        {0xFFFFFFFFu, "MWLQKWV"},
    };
    for (const auto& [column, letters] : cases) {
        // The text already present must survive, since the function appends to its argument.
        std::string out = "=";
        write_column_letters(column, out);
        EXPECT_EQ(out, "=" + letters) << column;
    }
}

// An escape is exactly seven characters: "_", a lower-case "x", four hex digits of either case and
// "_". A sign is not a digit, and a position at or past the end gives no value.
TEST(XEscape, ParseAt) {
    struct Case {
        std::string text;
        std::size_t position;
        // Surrogate halves come back as raw 16-bit units; pairing them is left to decoding.
        std::optional<std::uint16_t> value;
    };
    const std::vector<Case> cases = {
        {"_x0041_", 0, 0x41},   {"a_xD83d_", 1, 0xD83D}, {"_xFFFF_", 0, 0xFFFF},
        {"_X0041_", 0, {}},     {"_x004_", 0, {}},       {"_x0041", 0, {}},
        {"_x00G1_", 0, {}},     {"_x0041-", 0, {}},      {"a_x0041_", 0, {}},
        {"_x0041_", 1, {}},     {"_x0041_", 7, {}},      {"_x0041_", 100, {}},
        {"_x+041_", 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_x_escape_at(c.text, c.position), c.value) << c.text << " @" << c.position;
}

// A failed underscore must not use up the next one. In the first text the underscore at 1 is
// followed by another, so the match starts at 2.
TEST(XEscape, FindTriesEachUnderscore) {
    EXPECT_EQ(find_x_escape("a__x0041_b", 0), (XEscape{2, 0x41}));
    // The search starts inside the first escape, whose closing underscore at 6 opens nothing, so
    // the match is at 7.
    EXPECT_EQ(find_x_escape("_x0041__x0042_", 1), (XEscape{7, 0x42}));
    EXPECT_EQ(find_x_escape("_x0041_", 1), std::nullopt);
    EXPECT_EQ(find_x_escape("no escapes", 0), std::nullopt);
    EXPECT_EQ(find_x_escape("_x0041_", 50), std::nullopt);
}

// Decoding is a single pass, and its output is not read again. A high and a low surrogate in a row
// join into one character: D83D and DE00 give U+1F600. A half without its partner becomes U+FFFD.
TEST(XEscape, Decode) {
    struct Case {
        std::string text;
        std::string decoded;
    };
    const std::vector<Case> cases = {
        {"a_x0041_b", "aAb"},
        {"_x005F_x0041_", "_x0041_"},                       // an escaped "_" protects what follows
        {"_x005F__x0041_", "_A"},
        {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},             // surrogate pair
        {"_xD83D_", "\xEF\xBF\xBD"},                        // lone high surrogate
        {"_xD83D_x", "\xEF\xBF\xBD" "x"},
        {"_xD83D__x0041_", "\xEF\xBF\xBD" "A"},             // high surrogate, then an ordinary escape
        {"_xDE00_", "\xEF\xBF\xBD"},                        // lone low surrogate
        {"_xD83D__xD83D__xDE00_", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"_x00e9_t_x00E9_", "\xC3\xA9t\xC3\xA9"},
        {"_x000D__x000A_", "\r\n"},
        {"x_x0031_y_z", "x1y_z"},
    };
    for (const auto& c : cases) {
        auto d = decode_x_escapes(c.text);
        EXPECT_EQ(d.view(), c.decoded) << c.text;
        EXPECT_FALSE(d.is_borrowed()) << c.text;
    }
}

TEST(XEscape, TextWithoutEscapesIsNotCopied) {
    // The loop variable is a string of its own, so the borrowed view has storage that lives until
    // the end of the body.
    for (const std::string text : {"plain _x12_ text", "_X0041_", "", "_x0041"}) {
        auto d = decode_x_escapes(text);
        EXPECT_TRUE(d.is_borrowed()) << text;
        // Equal pointers, not just equal text, prove that nothing was copied.
        EXPECT_EQ(d.view().data(), text.data()) << text;
        EXPECT_EQ(std::move(d).into_string(), text);
    }
}

// Every White_Space character goes, at both ends, whatever its UTF-8
// length; characters next to them that are none, and malformed bytes, stay.
TEST(TrimWhiteSpace, UnicodeWhiteSpaceAtBothEnds) {
    // The lone bytes 85 and A0 also end the encodings of U+0085 and U+00A0, so trimming has to
    // match whole sequences and not single bytes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {" a b ", "a b"},
        {"\xC2\x85\xC2\xA0x\xC2\xA0", "x"},                    // U+0085, U+00A0
        {"\xE1\x9A\x80x\xE2\x80\x80\xE2\x80\x8A", "x"},        // U+1680, U+2000, U+200A
        {"\xE2\x80\xA8\xE2\x80\xA9x\xE2\x80\xAF", "x"},        // U+2028, U+2029, U+202F
        {"\xE2\x81\x9Fx\xE3\x80\x80", "x"},                    // U+205F, U+3000
        {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // U+200B is no white space
        {"\xC2\xA1x\xC2\xA1", "\xC2\xA1x\xC2\xA1"},            // nor U+00A1
        {"\x85x\xA0", "\x85x\xA0"},                            // lone continuation bytes
        {"x\xE2\x80", "x\xE2\x80"},                            // a cut sequence
        {" \xE3\x80\x80 1 \xC2\xA0", "1"},
    };
    for (const auto& [text, trimmed] : cases) EXPECT_EQ(trim_white_space(text), trimmed) << text;
}

TEST(MaybeOwnedText, MoveKeepsTheView) {
    auto d = decode_x_escapes("s_x0041_");  // short: lives in the small-string buffer
    // Moving a short string changes the address of its characters, so a view stored as a pointer
    // would still refer to the old object.
    MaybeOwnedText moved = std::move(d);
    EXPECT_EQ(moved.view(), "sA");
}

}  // namespace
}  // namespace lorvane
