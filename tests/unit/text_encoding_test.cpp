// The text-encoding decoder: a characteristic character of every encoding,
// resynchronisation after malformed input, lossy UTF-8, UTF-16 and
// byte-order-mark sniffing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_encoding.hpp"
#include "platform/utf8.hpp"

namespace lorvane::platform {
namespace {

using K = EncodingKind;
using Bytes = std::vector<std::uint8_t>;

struct Case {
    EncodingKind kind;
    Bytes bytes;
    const char* utf8;
};

std::string show(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        char buf[5];
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    return out;
}

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const std::string got = decode(TextEncoding(c.kind), c.bytes);
        EXPECT_EQ(show(got), show(c.utf8)) << TextEncoding(c.kind).name() << " bytes " << show(std::string(c.bytes.begin(), c.bytes.end()));
        EXPECT_TRUE(is_valid_utf8(got));
    }
}

TEST(TextEncoding, CharacteristicCharacterOfEachEncoding) {
    check({
        {K::Windows1252, {0x41, 0x80, 0x9F, 0xE9}, "A\u20AC\u0178\u00E9"},
        // The five bytes Windows leaves undefined are C1 controls.
        {K::Windows1252, {0x81, 0x8D, 0x8F, 0x90, 0x9D}, "\u0081\u008D\u008F\u0090\u009D"},
        {K::Windows1250, {0x8A, 0x81, 0xB9}, "\u0160\u0081\u0105"},
        {K::Windows1251, {0xC0, 0x98, 0xFF}, "\u0410\u0098\u044F"},
        {K::Windows1253, {0xC1, 0xD2}, "\u0391\uFFFD"},
        {K::Windows1254, {0xD0, 0xFD}, "\u011E\u0131"},
        // No composition: a base letter and its mark stay two characters.
        {K::Windows1255, {0xE0, 0xC8}, "\u05D0\u05B8"},
        {K::Windows1256, {0xC7, 0x81}, "\u0627\u067E"},
        {K::Windows1257, {0xC0, 0x83}, "\u0104\u0083"},
        {K::Windows1258, {0x41, 0xEC}, "A\u0301"},
        {K::Windows874, {0xA1, 0x85, 0x81, 0xDB}, "\u0E01\u2026\u0081\uFFFD"},
        {K::Ibm866, {0x80, 0xFF}, "\u0410\u00A0"},
        {K::Iso8859_2, {0xA1, 0x80}, "\u0104\u0080"},
        {K::Iso8859_3, {0xA1, 0xA5}, "\u0126\uFFFD"},
        {K::Iso8859_4, {0xA2}, "\u0138"},
        {K::Iso8859_5, {0xB0}, "\u0410"},
        {K::Iso8859_6, {0xC7}, "\u0627"},
        {K::Iso8859_7, {0xA1, 0xC1}, "\u2018\u0391"},
        {K::Iso8859_8, {0xE0}, "\u05D0"},
        {K::Iso8859_8I, {0xE0, 0xFD}, "\u05D0\u200E"},
        {K::Iso8859_10, {0xA1}, "\u0104"},
        {K::Iso8859_13, {0xA1}, "\u201D"},
        {K::Iso8859_14, {0xA1}, "\u1E02"},
        {K::Iso8859_15, {0xA4}, "\u20AC"},
        {K::Iso8859_16, {0xA4, 0xAA}, "\u20AC\u0218"},
        {K::Koi8R, {0xC1, 0xE1}, "\u0430\u0410"},
        {K::Koi8U, {0xA4, 0xAE, 0xBE}, "\u0454\u045E\u040E"},
        {K::Macintosh, {0x80, 0xDB, 0xC6, 0xF0}, "\u00C4\u20AC\u2206\uF8FF"},
        {K::XMacCyrillic, {0x80, 0xA2, 0xFF}, "\u0410\u0490\u20AC"},
        // Shift_JIS is Windows-31J: NEC and IBM rows, user-defined area.
        {K::ShiftJis, {0x82, 0xA0, 0x81, 0x60, 0x5C, 0x7E, 0x80, 0xA1},
         "\u3042\uFF5E\\~\u0080\uFF61"},
        {K::ShiftJis, {0x87, 0x40, 0xED, 0x40, 0xFA, 0x40, 0xF0, 0x40, 0xF9, 0xFC},
         "\u2460\u7E8A\u2170\uE000\uE757"},
        // EUC-KR is the Unified Hangul Code.
        {K::EucKr, {0xB0, 0xA1, 0x81, 0x41, 0xA2, 0xE6}, "\uAC00\uAC02\u20AC"},
        // GBK decodes as gb18030 does.
        {K::Gbk, {0xC4, 0xE3, 0x81, 0x40, 0x80, 0xA2, 0xE3}, "\u4F60\u4E02\u20AC\u20AC"},
        {K::Gbk, {0x81, 0x30, 0x81, 0x30, 0xFE, 0x51}, "\u0080\uE816"},
        {K::Gb18030, {0x90, 0x30, 0x81, 0x30, 0xE3, 0x32, 0x9A, 0x35, 0x81, 0x35, 0xF4, 0x37},
         "\U00010000\U0010FFFF\uE7C7"},
        // Big5 with the Hong Kong extensions, letters with marks included.
        {K::Big5, {0xA4, 0xA4, 0x88, 0x40, 0x88, 0x62, 0x88, 0xA5}, "\u4E2D\u31C0\u00CA\u0304\u00EA\u030C"},
        // EUC-JP: JIS X 0208 as Windows maps it, half-width katakana, JIS X 0212.
        {K::EucJp, {0xA4, 0xA2, 0xA1, 0xC1, 0xAD, 0xA1, 0x8E, 0xA1, 0x8F, 0xB0, 0xA1, 0xF9, 0xA1},
         "\u3042\uFF5E\u2460\uFF61\u4E02\u7E8A"},
        {K::Iso2022Jp, {'A', 0x1B, '$', 'B', 0x46, 0x7C, 0x4B, 0x5C, 0x1B, '(', 'B', 'z'}, "A\u65E5\u672Cz"},
        {K::Iso2022Jp, {0x1B, '(', 'J', 0x5C, 0x7E, 0x1B, '(', 'I', 0x21, 0x1B, '$', '@', 0x30, 0x21},
         "\u00A5\u203E\uFF61\u4E9C"},
        {K::Replacement, {0x41, 0x42}, "\uFFFD"},
        {K::Replacement, {}, ""},
        {K::Utf8, {0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}, "\u20AC\U0001F600"},
        {K::Utf16Le, {0x41, 0x00, 0xAC, 0x20}, "A\u20AC"},
        {K::Utf16Be, {0x00, 0x41, 0x20, 0xAC}, "A\u20AC"},
    });
}

TEST(TextEncoding, MalformedInputBecomesReplacementAndDecodingGoesOn) {
    check({
        // A bad pair drops its lead; an ASCII second byte is read again.
        {K::ShiftJis, {0x81, 0x7F, 0x85, 0x40, 0x85, 0xA0, 0x41, 0xA0, 0xFD, 0x41, 0x82},
         "\uFFFD\x7F\uFFFD@\uFFFDA\uFFFD\uFFFDA\uFFFD"},
        {K::EucKr, {0xC9, 0x41, 0x80, 0xFF, 0xB0}, "\uFFFDA\uFFFD\uFFFD\uFFFD"},
        {K::Big5, {0x81, 0x40, 0xA4, 0xA0, 0x80, 0x41}, "\uFFFD@\uFFFD\uFFFDA"},
        {K::EucJp, {0x8E, 0xE0, 0x8F, 0xA1, 0x41, 0xA1, 0x41, 0x80, 0xA4}, "\uFFFD\uFFFDA\uFFFDA\uFFFD\uFFFD"},
        // Four-byte gb18030: a bad third or fourth byte drops only the first.
        {K::Gb18030, {0x81, 0x30, 0x41, 0x30}, "\uFFFD0A0"},
        {K::Gb18030, {0x84, 0x31, 0xA5, 0x30, 0x81, 0x7F, 0xFF}, "\uFFFD\uFFFD\x7F\uFFFD"},
        {K::Gb18030, {0x41, 0x81, 0x30, 0x81}, "A\uFFFD"},
        {K::Iso2022Jp, {0x80, 0x1B, '(', 'X'}, "\uFFFD\uFFFD(X"},
        {K::Iso2022Jp, {0x1B, '$', 'B', 0x1B, '(', 'B', 'a'}, "\uFFFDa"},
        {K::Iso2022Jp, {0x1B, '$', 'B', 0x46}, "\uFFFD"},
        {K::Iso2022Jp, {'a', 0x1B}, "a\uFFFD"},
        {K::Iso2022Jp, {'a', 0x1B, '$'}, "a\uFFFD$"},
        // ESC not followed by "$" or "(": the byte after it is read again in the
        // two-byte state, where it is left without a trail.
        {K::Iso2022Jp, {0x1B, '(', 'I', 0x60, 0x1B, '$', 'B', 0x1B, 'x'}, "\uFFFD\uFFFD\uFFFD"},
    });
}

TEST(TextEncoding, LossyUtf8ReplacesEachMaximalSubpart) {
    struct U {
        Bytes in;
        const char* out;
    } cases[] = {
        {{0x61, 0xF1, 0x80, 0x80, 0xE1, 0x80, 0xC2, 0x62, 0x80, 0x63, 0x80, 0xBF, 0x64},
         "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
        {{0xED, 0xA0, 0x80}, "\uFFFD\uFFFD\uFFFD"},  // a surrogate
        {{0xC0, 0x80}, "\uFFFD\uFFFD"},              // overlong
        {{0xF4, 0x90, 0x80, 0x80}, "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {{0x41, 0xE2, 0x82}, "A\uFFFD"},
        {{0xEF, 0xBB, 0xBF, 0x41}, "\uFEFFA"},  // no sniffing here
    };
    for (const U& c : cases) {
        const std::string in(c.in.begin(), c.in.end());
        EXPECT_EQ(show(utf8_lossy(in)), show(c.out));
        EXPECT_EQ(show(decode(UTF_8, c.in)), show(c.out));
    }
    const std::string valid = "plain \u00E9\u20AC\U0001F600 text";
    EXPECT_EQ(utf8_lossy(valid), valid);
    std::string out = "x";
    append_utf8_lossy("y", out);
    EXPECT_EQ(out, "xy");
}

TEST(TextEncoding, Utf16Surrogates) {
    check({
        {K::Utf16Le, {0x41, 0x00, 0x3D, 0xD8, 0x00, 0xDE}, "A\U0001F600"},
        {K::Utf16Be, {0xD8, 0x3D, 0xDE, 0x00}, "\U0001F600"},
        {K::Utf16Le, {0x3D, 0xD8, 0x41, 0x00}, "\uFFFDA"},  // lone high, then read again
        {K::Utf16Le, {0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}, "\uFFFD\U0001F600"},
        {K::Utf16Le, {0x00, 0xDE, 0x41, 0x00}, "\uFFFDA"},  // lone low
        {K::Utf16Le, {0x41, 0x00, 0x42}, "A\uFFFD"},        // odd byte
        {K::Utf16Le, {0x3D, 0xD8}, "\uFFFD"},
        {K::Utf16Le, {0x3D, 0xD8, 0x41}, "\uFFFD"},  // both at the end: one
    });
    // A NUL unit is text like any other.
    EXPECT_EQ(decode(UTF_16LE, Bytes{0x41, 0x00, 0x00, 0x00, 0x42, 0x00}), std::string("A\0B", 3));
    // Without sniffing, a mark is the character U+FEFF.
    EXPECT_EQ(decode(UTF_16LE, Bytes{0xFF, 0xFE, 0x41, 0x00}), "\uFEFFA");
}

TEST(TextEncoding, ByteOrderMarkSniffing) {
    struct S {
        TextEncoding fallback;
        Bytes in;
        const char* out;
    } cases[] = {
        {WINDOWS_1252, {0xEF, 0xBB, 0xBF, 0xE2, 0x82, 0xAC}, "\u20AC"},
        {UTF_16LE, {0xEF, 0xBB, 0xBF, 0x41}, "A"},
        {WINDOWS_1252, {0xFF, 0xFE, 0x41, 0x00}, "A"},
        {UTF_16LE, {0xFE, 0xFF, 0x00, 0x41}, "A"},
        {UTF_16LE, {0xFF, 0xFE}, ""},
        {WINDOWS_1252, {0xEF, 0xBB}, "\u00EF\u00BB"},  // too short for a mark
        {UTF_16BE, {0x00, 0x41}, "A"},
    };
    for (const S& c : cases) EXPECT_EQ(show(decode_with_bom_sniffing(c.fallback, c.in)), show(c.out));
    EXPECT_FALSE(sniff_bom(Bytes{0xEF, 0xBB}).has_value());
    const auto bom = sniff_bom(Bytes{0xFE, 0xFF, 0x00});
    ASSERT_TRUE(bom.has_value());
    EXPECT_EQ(bom->encoding, UTF_16BE);
    EXPECT_EQ(bom->length, 2u);
}

TEST(TextEncoding, Latin1WideningAndAppending) {
    std::string out = "x";
    append_latin1(Bytes{0x48, 0xE9, 0x00, 0xFF}, out);
    EXPECT_EQ(out, std::string("xH\u00E9\0\u00FF", 7));
    decode_append(TextEncoding(K::Windows1251), Bytes{0xC0}, out);
    EXPECT_EQ(out.substr(out.size() - 2), "\u0410");
}

TEST(TextEncoding, LongMixedInputsKeepTheirAsciiRuns) {
    // The ASCII fast path works in blocks of eight; put high bytes at every
    // offset around a block edge.
    for (std::size_t at = 0; at < 20; ++at) {
        Bytes in(24, 'a');
        in[at] = 0x80;
        std::string want(24, 'a');
        want.replace(at, 1, "\u20AC");
        EXPECT_EQ(decode(WINDOWS_1252, in), want) << at;
        EXPECT_EQ(decode(TextEncoding(K::ShiftJis), in), std::string(want).replace(at, 3, "\u0080")) << at;
    }
}

TEST(TextEncoding, Names) {
    EXPECT_EQ(UTF_8.name(), "UTF-8");
    EXPECT_EQ(TextEncoding(K::ShiftJis).name(), "Shift_JIS");
    EXPECT_EQ(TextEncoding(K::Gb18030).name(), "gb18030");
    EXPECT_EQ(TextEncoding(K::XMacCyrillic).name(), "x-mac-cyrillic");
    EXPECT_EQ(TextEncoding(K::Replacement).name(), "replacement");
    EXPECT_EQ(TextEncoding(K::Iso8859_8I).name(), "ISO-8859-8-I");
    EXPECT_EQ(TextEncoding(), UTF_8);
    EXPECT_TRUE(UTF_16BE.is_utf16());
    EXPECT_FALSE(WINDOWS_1252.is_utf16());
}

}  // namespace
}  // namespace lorvane::platform
