// Result, the text formatter, the logging facade and the seeded hasher.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hash.hpp"
#include "platform/log.hpp"
#include "platform/result.hpp"
#include "platform/text_format.hpp"

namespace lorvane::platform {
namespace {

struct SmallError {
    int code;
};
struct BigError {
    // Not explicit, so a failure can turn into this type while it passes up. The factor 10 makes
    // the conversion visible: code 1 arrives as 10.
    BigError(SmallError e) : code(e.code * 10) {}
    int code;
};

// The subtraction gives the digit's value because '0' to '9' are consecutive: '7' - '0' is 7.
Result<int, SmallError> parse_digit(char c) {
    if (c < '0' || c > '9') return fail(SmallError{1});
    return c - '0';
}

Result<int, BigError> sum_digits(std::string_view s) {
    int total = 0;
    // LV_TRY yields the digit or returns from sum_digits at once, so characters after the first
    // bad one are not looked at.
    for (char c : s) total += LV_TRY(parse_digit(c));
    return total;
}

Result<void, SmallError> check_even(int v) {
    // Any non-zero remainder is true, so negative odd numbers fail as well: -3 % 2 is -1.
    if (v % 2) return fail(SmallError{3});
    return ok;
}

Result<int, BigError> half_if_even(int v) {
    // The form for results without a value: it only returns on failure, so the division below sees
    // even numbers alone.
    LV_TRY_VOID(check_even(v));
    return v / 2;
}

TEST(Result, TryPassesFailuresUpAndConvertsThem) {
    auto good = sum_digits("123");
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good.value(), 6);

    auto bad = sum_digits("1x3");
    ASSERT_FALSE(bad.has_value());
    // parse_digit fails with code 1 at 'x', and the conversion to BigError makes it 10.
    EXPECT_EQ(bad.error().code, 10);

    EXPECT_EQ(half_if_even(8).value(), 4);
    // For 7 the check fails with code 3, which arrives as 30.
    EXPECT_EQ(half_if_even(7).error().code, 30);
}

TEST(Result, WrongAccessIsAnInternalFault) {
    Result<int, SmallError> r = fail(SmallError{2});
    // Asking for the wrong side throws and is not undefined behaviour, so code must check
    // has_value first or use value_or.
    EXPECT_THROW(r.value(), InternalFault);
    Result<int, SmallError> v = 5;
    EXPECT_THROW(v.error(), InternalFault);
    EXPECT_EQ(r.value_or(9), 9);
}

TEST(Result, AndThenAndMapChain) {
    // and_then takes a function that may fail itself, map one that just returns a value. The chain
    // runs '4' to 4 to 8 to "8".
    auto r = parse_digit('4')
                 .and_then([](int v) -> Result<int, SmallError> { return v * 2; })
                 .map([](int v) { return std::to_string(v); });
    EXPECT_EQ(r.value(), "8");
    // On a failure the function given to map is not called, and the error passes through with its
    // code unchanged.
    auto e = parse_digit('z').map([](int v) { return v + 1; });
    EXPECT_EQ(e.error().code, 1);
}

TEST(Result, HoldsMoveOnlyValues) {
    Result<std::unique_ptr<int>, SmallError> r = std::make_unique<int>(7);
    // The value has to be moved out of the result, since a unique_ptr can't be copied.
    auto p = std::move(r).value();
    EXPECT_EQ(*p, 7);
}

TEST(TextFormat, FillsPlaceholdersInOrder) {
    struct Case {
        std::string got, want;
    };
    // Doubled braces give single ones, and a placeholder without an argument stays as it is. The
    // large number is the highest 64-bit unsigned value, which a signed conversion would get
    // wrong. Doubles are written without needless digits or an exponent: 1.0 gives "1".
    const std::vector<Case> cases = {
        {format("Cannot find {} stream", "Book"), "Cannot find Book stream"},
        {format("Invalid {}, expecting {} found {}", "sector shift", "0x09 or 0x0C", 10u),
         "Invalid sector shift, expecting 0x09 or 0x0C found 10"},
        {format("{} and {}", -5, std::uint64_t{18446744073709551615ull}),
         "-5 and 18446744073709551615"},
        {format("braces {{}} stay"), "braces {} stay"},
        {format("missing {}"), "missing {}"},
        // An argument's own braces are text, never a placeholder.
        {format("name {}!", "{}{}"), "name {}{}!"},
        {format("{}", 0.1), "0.1"},
        {format("{}", 1.0), "1"},
        {format("{}", -2.5e-3), "-0.0025"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(TextFormat, HexadecimalHasNoPrefixAndNoLeadingZeros) {
    const auto hex = [](std::uint64_t v, bool upper) {
        // Starts with a character already in place, so the tests show that the functions append
        // and don't overwrite.
        std::string out = "x";
        upper ? lorvane::platform::append_upper_hex(out, v) : lorvane::platform::append_lower_hex(out, v);
        return out;
    };
    // Zero still writes one digit, even though leading zeros are dropped.
    EXPECT_EQ(hex(0, true), "x0");
    EXPECT_EQ(hex(0x0A, true), "xA");
    // 485 is 1 * 256 + 14 * 16 + 5, hence 1E5.
    EXPECT_EQ(hex(485, true), "x1E5");
    EXPECT_EQ(hex(485, false), "x1e5");
    EXPECT_EQ(hex(UINT64_MAX, true), "xFFFFFFFFFFFFFFFF");
}

TEST(Log, RecordsReachAnInstalledSinkOnlyUpToItsLevel) {
    std::vector<std::string> seen;
    // Without a sink the record is dropped, not kept for later: it doesn't appear in `seen` below.
    log_warn("lorvane::xlsx", "dropped {}", 1);  // no sink yet
    set_log_sink(
        [&](const LogRecord& r) {
            // Both texts are copied into a new string, so they outlast the call to the sink.
            seen.push_back(std::string(r.target) + "|" + std::string(r.message));
        },
        LogLevel::Warn);
    log_warn("lorvane::xlsx", "kept {}", 2);
    // Debug is more verbose than the Warn level set above, so this record doesn't reach the sink.
    log_debug("lorvane::cfb", "too verbose {}", 3);
    // The sink refers to the local `seen`, so it must be removed before the test ends. Doing it
    // ahead of the assertion matters, because a failed ASSERT returns at once.
    set_log_sink(nullptr);
    log_warn("lorvane::xlsx", "dropped again");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "lorvane::xlsx|kept 2");
}

TEST(Hash, SeededMapsFindKeysHeterogeneously) {
    TextMap<int> m;
    m.emplace("xl/workbook.xml", 1);
    m.emplace("xl/styles.xml", 2);
    // A view and not a string: the lookup must work without building a std::string key, and must
    // hash both types alike.
    std::string_view key = "xl/styles.xml";
    auto it = m.find(key);
    ASSERT_NE(it, m.end());
    EXPECT_EQ(it->second, 2);
    EXPECT_EQ(m.find(std::string_view("xl/none")), m.end());
}

TEST(Hash, DependsOnSeedAndEveryByte) {
    // 37 is no multiple of 8, so a hash that reads whole words has a remainder to deal with; the
    // changed byte at index 36 is the very last one.
    const std::string a(37, 'a');
    std::string b = a;
    b[36] = 'b';
    EXPECT_NE(hash_bytes(a.data(), a.size(), 1), hash_bytes(b.data(), b.size(), 1));
    EXPECT_NE(hash_bytes(a.data(), a.size(), 1), hash_bytes(a.data(), a.size(), 2));
    // An input of no bytes and one of a single zero byte must differ, so the length has to count
    // as well as the content.
    EXPECT_NE(hash_bytes("", 0, 1), hash_bytes("\0", 1, 1));
    // The seed must stay the same between calls, or a key hashed twice would give two values.
    EXPECT_EQ(hash_seed(), hash_seed());
}

}  // namespace
}  // namespace lorvane::platform

#include "platform/cp437.hpp"
#include "platform/utf8.hpp"
#include "platform/xml_attr_error.hpp"

namespace lorvane::platform {
namespace {

TEST(Utf8, ValidationFollowsUnicodeWellFormedness) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // Some rows sit right at a limit: ED A0 80 would decode to D800, the first surrogate, and F4
    // 90 80 80 to 110000, one past the highest code point.
    const std::vector<Case> cases = {
        {"", true},
        {"plain ascii text longer than eight", true},
        {"caf\xC3\xA9", true},
        {"\xF0\x9F\x98\x80", true},          // U+1F600
        {"\xC0\xAF", false},                 // overlong "/"
        {"\xE0\x80\xAF", false},             // overlong, three bytes
        {"\xED\xA0\x80", false},             // a surrogate
        {"\xF4\x90\x80\x80", false},         // above U+10FFFF
        {"abc\xC3", false},                  // cut short
        {"\x80", false},                     // lone continuation
        {"12345678\xFF", false},             // after the ASCII fast path
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, ValidPrefixTellsACutSequenceFromABadOne) {
    const std::string ascii(100, 'a');  // past the 64-byte fast path
    // `valid` counts the bytes before the first incomplete or bad sequence. `truncated` is true
    // only if more bytes could complete what follows, so E2 82 at the end counts as cut, while E2
    // 28 is beyond repair because 28 is no continuation byte.
    const struct {
        std::string bytes;
        std::size_t valid;
        bool truncated;
    } cases[] = {
        {ascii, 100, false},
        {ascii + "\xE2\x82", 100, true},  // the euro sign, cut
        {ascii + "\xE2\x82\xAC", 103, false},
        {ascii + "\xE2\x28\xAC", 100, false},  // bad second byte
        {ascii + "\xF0\x9F\x98", 100, true},
        {ascii + "\xFF" + ascii, 100, false},
        {"\xC3", 0, true},
    };
    for (const auto& c : cases) {
        const Utf8Prefix r = utf8_valid_prefix(c.bytes);
        EXPECT_EQ(r.valid, c.valid) << c.bytes.size();
        EXPECT_EQ(r.truncated, c.truncated) << c.bytes.size();
    }
}

TEST(Utf8, WidthIsTheWidestCharacterOrUnknownForIllFormedBytes) {
    const std::string ascii(20, 'a');  // past the eight-byte fast path
    // The rows stand on both sides of each limit: 7F and 80, FF and 100, FFFF and 10000. The
    // widest character decides, wherever it stands, and a single ill-formed sequence makes the
    // whole text Unknown.
    const struct {
        std::string bytes;
        TextWidth width;
    } cases[] = {
        {"", TextWidth::Ascii},
        {ascii + "\x7F", TextWidth::Ascii},
        {ascii + "\xC2\x80", TextWidth::Latin1},  // U+0080
        {"\xC3\xBF" + ascii, TextWidth::Latin1},  // U+00FF
        {"\xC4\x80", TextWidth::Bmp},             // U+0100
        {"caf\xC3\xA9 \xE2\x82\xAC", TextWidth::Bmp},
        {"\xEF\xBF\xBF", TextWidth::Bmp},          // U+FFFF
        {"\xC3\xA9\xF0\x90\x80\x80", TextWidth::Astral},  // U+10000 after a Latin-1 letter
        {"\xF4\x8F\xBF\xBF", TextWidth::Astral},  // U+10FFFF
        {"\xC0\xAF", TextWidth::Unknown},           // overlong
        {"\xED\xA0\x80", TextWidth::Unknown},       // a surrogate
        {"\xF4\x90\x80\x80", TextWidth::Unknown},  // above U+10FFFF
        {ascii + "\xE2\x82", TextWidth::Unknown},    // cut short at the end
        {"\xE2\x28\xAC", TextWidth::Unknown},       // bad second byte
        {"\xF0\x90\x80\x28", TextWidth::Unknown},  // bad last byte
        {"\x80", TextWidth::Unknown},                 // lone continuation
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_width(c.bytes), c.width) << c.bytes;
}

TEST(Utf8, AppendWritesEachLengthAndReplacesNonScalars) {
    std::string s;
    // One character for each encoded length, from one byte to four.
    for (char32_t cp : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600'}) append_utf8(s, cp);
    EXPECT_EQ(s, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    std::string bad;
    // Neither a surrogate nor a number above 10FFFF is a character; each adds U+FFFD, the bytes EF
    // BF BD, and the call doesn't fail.
    append_utf8(bad, 0xD800);
    append_utf8(bad, 0x110000);
    EXPECT_EQ(bad, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Cp437, MapsEveryByte) {
    // ASCII stays as it is, and the upper half goes through the code page: 80 becomes U+00C7,
    // written C3 87, and FF the no-break space U+00A0, written C2 A0.
    EXPECT_EQ(decode_cp437("a\x80\x9B\xE1\xFF"), "a\xC3\x87\xC2\xA2\xC3\x9F\xC2\xA0");
    std::string all;
    // The counter is an int because an eight-bit one could never reach 256 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_TRUE(is_valid_utf8(decode_cp437(all)));
}

TEST(XmlAttrError, MessagesNameThePosition) {
    // The position is printed as given, counted from 0, and the kind selects the text after it.
    EXPECT_EQ((XmlAttrError{XmlAttrErrorKind::ExpectedEq, 0}).message(),
              "position 0: attribute key must be directly followed by `=` or space");
    EXPECT_EQ((XmlAttrError{XmlAttrErrorKind::UnquotedValue, 2}).message(),
              "position 2: attribute value must be enclosed in `\"` or `'`");
}

}  // namespace
}  // namespace lorvane::platform
