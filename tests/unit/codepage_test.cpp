// Code-page numbers and the three modes of BIFF string decoding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/codepage.hpp"

namespace lorvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Codepage, EveryNumberOfTheTable) {
    // Several numbers may share one encoding, such as 949, 20949 and 51949, so the lookup is
    // checked per number and not per name.
    const std::pair<std::uint16_t, const char*> table[] = {
        {866, "IBM866"},        {874, "windows-874"},   {28601, "windows-874"},  {932, "Shift_JIS"},
        {936, "GBK"},           {20936, "GBK"},         {51936, "GBK"},          {949, "EUC-KR"},
        {20949, "EUC-KR"},      {51949, "EUC-KR"},      {950, "Big5"},           {951, "Big5"},
        {1200, "UTF-16LE"},     {21010, "UTF-16LE"},    {1201, "UTF-16BE"},      {1250, "windows-1250"},
        {1251, "windows-1251"}, {1252, "windows-1252"}, {1253, "windows-1253"},  {1254, "windows-1254"},
        {1255, "windows-1255"}, {1256, "windows-1256"}, {1257, "windows-1257"},  {1258, "windows-1258"},
        {28591, "windows-1252"}, {28599, "windows-1254"}, {10000, "macintosh"},  {10007, "x-mac-cyrillic"},
        {10017, "x-mac-cyrillic"}, {20866, "KOI8-R"},   {21866, "KOI8-U"},       {20932, "EUC-JP"},
        {28592, "ISO-8859-2"},  {28593, "ISO-8859-3"},  {28594, "ISO-8859-4"},   {28595, "ISO-8859-5"},
        {28596, "ISO-8859-6"},  {28597, "ISO-8859-7"},  {28598, "ISO-8859-8"},   {28600, "ISO-8859-10"},
        {28603, "ISO-8859-13"}, {28604, "ISO-8859-14"}, {28605, "ISO-8859-15"},  {28606, "ISO-8859-16"},
        {38598, "ISO-8859-8-I"}, {50220, "ISO-2022-JP"}, {50221, "ISO-2022-JP"}, {50222, "ISO-2022-JP"},
        {50225, "replacement"}, {50227, "replacement"}, {52936, "replacement"},  {54936, "gb18030"},
        {65001, "UTF-8"},
    };
    // Guards the list itself: a row lost or added in an edit fails here, where the loop would not
    // notice.
    EXPECT_EQ(std::size(table), 53u);
    for (const auto& [cp, name] : table) {
        auto enc = encoding_for_codepage(cp);
        // Stops the test before enc is dereferenced without a value; the number in the message
        // tells which row failed.
        ASSERT_TRUE(enc) << cp;
        EXPECT_EQ(enc->name(), name) << cp;
    }
}

TEST(Codepage, NumbersOutsideTheTable) {
    // 28602 lies between the mapped 28601 and 28603, so a lookup that accepted a whole range of
    // numbers would fail here.
    for (std::uint16_t cp : {0, 437, 850, 1, 28602, 65000, 65535}) {
        auto enc = encoding_for_codepage(cp);
        ASSERT_FALSE(enc) << cp;
        // The error carries the number asked for, and both the error value and its text are
        // compared.
        EXPECT_EQ(enc.error(), CfbReadError(CfbReadError::CodePageNotFound{cp}));
        EXPECT_EQ(enc.error().message(), "Codepage " + std::to_string(cp) + " not found");
    }
}

// One call of decode_biff_text and what it should append and report. The flag in high_byte chooses
// the mode; codepage matters when there is no flag.
struct BiffCase {
    std::uint16_t codepage;
    Bytes bytes;
    // A limit in UTF-16 units when the high byte is set, in bytes otherwise. It may exceed what
    // the bytes hold, in which case the input ends the text.
    std::size_t max_chars;
    std::optional<bool> high_byte;
    const char* text;
    // Units taken, then bytes taken. In the first case five bytes hold two whole units, so the
    // counts are 2 and 4 and the odd byte is left. A dropped mark still counts, and a two-byte
    // character counts as 2 when there is no flag.
    BiffTextCounts counts;
};

TEST(Codepage, DecodeBiffTextInItsThreeModes) {
    // Besides plain text, the rows cover input cut inside a character, byte order marks, empty
    // input and a limit of zero.
    const BiffCase cases[] = {
        // High byte set: UTF-16LE, a whole unit or none.
        {1252, {0x41, 0x00, 0x42, 0x00, 0x43}, 3, true, "AB", {2, 4}},
        {1252, {0x41, 0x00, 0x42, 0x00}, 1, true, "A", {1, 2}},
        {1252, {0xFF, 0xFE, 0x41, 0x00}, 2, true, "A", {2, 4}},  // the mark is dropped
        {1252, {0xEF, 0xBB, 0xBF, 0x41}, 2, true, "A", {2, 4}},  // a UTF-8 mark too
        {1252, {0x3D, 0xD8, 0x00, 0xDE}, 2, true, "\U0001F600", {2, 4}},
        {1252, {0x3D, 0xD8, 0x00, 0xDE}, 1, true, "\uFFFD", {1, 2}},  // half a pair
        {1252, {0x41}, 5, true, "", {0, 0}},
        // High byte clear: each byte one character, never a mark.
        {1252, {0x48, 0xE9}, 2, false, "H\u00E9", {2, 2}},
        {1252, {0xFF, 0xFE, 0x80}, 9, false, "\u00FF\u00FE\u0080", {3, 3}},
        // No flag: the workbook's code page.
        {1251, {0xC0}, 1, std::nullopt, "\u0410", {1, 1}},
        {1252, {0x80, 0x81, 0x41}, 2, std::nullopt, "\u20AC\u0081", {2, 2}},
        {28591, {0x80}, 1, std::nullopt, "\u20AC", {1, 1}},
        {1200, {0x48, 0xE9}, 2, std::nullopt, "H\u00E9", {2, 2}},  // UTF-16 widens bytes
        {1201, {0xFE, 0xFF}, 2, std::nullopt, "\u00FE\u00FF", {2, 2}},
        {65001, {0xE2, 0x82, 0xAC}, 3, std::nullopt, "\u20AC", {3, 3}},
        {65001, {0xE2, 0x82, 0xAC}, 2, std::nullopt, "\uFFFD", {2, 2}},
        {932, {0x82, 0xA0, 0x82, 0xA2}, 4, std::nullopt, "\u3042\u3044", {4, 4}},
        {936, {0xC4, 0xE3, 0xBA, 0xC3}, 4, std::nullopt, "\u4F60\u597D", {4, 4}},
        {949, {0xC7, 0xD1}, 2, std::nullopt, "\uD55C", {2, 2}},
        {950, {0xA4, 0xA4}, 2, std::nullopt, "\u4E2D", {2, 2}},
        {10000, {0x8E}, 1, std::nullopt, "\u00E9", {1, 1}},
        {1252, {0xEF, 0xBB, 0xBF, 0x41}, 4, std::nullopt, "A", {4, 4}},
        {932, {0xFF, 0xFE, 0x42, 0x30}, 4, std::nullopt, "\u3042", {4, 4}},
        {50225, {0x41}, 1, std::nullopt, "\uFFFD", {1, 1}},
        {1252, {}, 3, std::nullopt, "", {0, 0}},
        {1252, {0x41}, 0, std::nullopt, "", {0, 0}},
    };
    for (const BiffCase& c : cases) {
        // Text already in the output must survive, as the decoder appends; an implementation that
        // assigned to out would lose the "<".
        std::string out = "<";
        const BiffTextCounts got =
            decode_biff_text(encoding_for_codepage(c.codepage).value(), c.bytes, c.max_chars, out, c.high_byte);
        // Both checks go on after a failure, so one run shows all rows that are wrong.
        EXPECT_EQ(out, std::string("<") + c.text) << "codepage " << c.codepage;
        EXPECT_EQ(got, c.counts) << "codepage " << c.codepage;
    }
}

}  // namespace
}  // namespace lorvane
