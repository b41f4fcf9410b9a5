// Float, integer and boolean parsing, rounding, saturating conversions and
// the shortest decimal text of a double.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/numbers.hpp"
#include "platform/text_format.hpp"

namespace lorvane::platform {
namespace {

// Checks the text-to-number and number-to-text functions against fixed tables and large runs of
// generated input. Doubles are mostly compared through bits(), because == takes 0.0 and -0.0 for
// equal. parse_float is held against std::from_chars, then its two inner roads against each other,
// and finally against shortest_decimal, whose output it must read back unchanged. The integer
// parsers share one table through run() and outcome(). The random generators have fixed seeds, so
// a failing text comes up again on the next run.
constexpr double inf = std::numeric_limits<double>::infinity();

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

struct FloatCase {
    const char* text;
    double expected;
};

TEST(ParseFloat, AcceptedFormsAreCorrectlyRounded) {
    // Exponents are judged together with the digits: 0.00001e310 is 1e305 and in range, though
    // 1e310 is not, and zero stays zero under a huge exponent. At the low end the cut lies at half
    // the smallest subnormal, about 2.47e-324, so 3e-324 rounds to that subnormal and 2e-324 falls
    // to zero.
    const FloatCase cases[] = {
        {"0", 0.0},
        {"1e3", 1000.0},
        {"1E3", 1000.0},
        {"1e+3", 1000.0},
        {"1e-3", 0.001},
        {"+1.5", 1.5},
        {"-1.5", -1.5},
        {"1.", 1.0},
        {".5", 0.5},
        {"+.5", 0.5},
        {"-.5e1", -5.0},
        {"007", 7.0},
        {"0.1", 0.1},
        {"0.30000000000000004", 0.30000000000000004},
        // Halfway between two doubles: ties go to the even one.
        {"9007199254740993", 9007199254740992.0},
        {"9007199254740995", 9007199254740996.0},
        // Just below the smallest normal: a subnormal, not zero or an error.
        {"2.2250738585072011e-308", std::bit_cast<double>(std::uint64_t{0x000FFFFFFFFFFFFF})},
        {"2.2250738585072014e-308", std::numeric_limits<double>::min()},
        {"5e-324", std::numeric_limits<double>::denorm_min()},
        {"3e-324", std::numeric_limits<double>::denorm_min()},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"1.7976931348623158e308", std::numeric_limits<double>::max()},
        // Out of range: infinity above, zero below, each keeping its sign.
        {"1.7976931348623159e308", inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"123456789e999999999999999999999", inf},
        {"2e-324", 0.0},
        {"1e-400", 0.0},
        {"-1e-400", -0.0},
        {"0.0000001e-99999999999999999999", 0.0},
        {"0e999999999999999999999", 0.0},
        {"0.00001e310", 1e305},
        {"1000e-326", 1e-323},
        {"inf", inf},
        {"-INF", -inf},
        {"+Infinity", inf},
        {"iNfInItY", inf},
        {"-0", -0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = parse_float(c.text);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(bits(r.value()), bits(c.expected)) << r.value();
    }
}

// Plain decimals of every length and point position, near the limits of the
// short way of reading them (2^53, 19 digits, 22 after the point) and far
// past them: always the correctly rounded value from_chars gives.
TEST(ParseFloat, PlainDecimalsAreTheCorrectlyRoundedValue) {
    std::vector<std::string> texts = {"0", "-0", "0.0", "-0.0", "9007199254740992", "9007199254740993",
                                      "-9007199254740993", "900719925474099.3", "90071992547409.93",
                                      "1234567890123456789", "12345678901234567890", "0.0000000000000000000001",
                                      "0.00000000000000000000001", "1.0000000000000000000001", "0.1", "0.3",
                                      "2.675", "41935.62692129629", "-675730.0212883474", "944083.6814873277",
                                      "00012.50", "5e3", "1."};
    std::mt19937_64 rnd(7);
    for (int i = 0; i < 200000; ++i) {
        std::string t = (rnd() & 1) ? "-" : "";
        const int n = 1 + static_cast<int>(rnd() % 21);
        const int point = static_cast<int>(rnd() % static_cast<std::uint64_t>(n + 1));
        for (int d = 0; d < n; ++d) {
            // With n = 4 and point = 1 this gives texts like 3.141. A point of 0 or n adds none,
            // so the text is then a whole number and never starts or ends with a point.
            if (d == point && d != 0) t += '.';
            t += static_cast<char>('0' + rnd() % 10);
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        double expected = 0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), expected);
        // Makes sure the reference has read the whole text, since a value from a mere prefix would
        // be a wrong expectation. from_chars refuses a leading plus, so none appears in the list
        // above.
        ASSERT_TRUE(r.ec == std::errc() && r.ptr == t.data() + t.size()) << t;
        const auto got = parse_float(t);
        ASSERT_TRUE(got.has_value()) << t;
        EXPECT_EQ(bits(got.value()), bits(expected)) << t;
    }
}

// The quick road of parse_float takes plain decimals only, and on every
// text it takes gives the value of the general road; both roads of
// parse_float give one answer on texts near its edges.
TEST(ParseFloat, QuickRoadAgreesWithTheGeneralRoad) {
    // Refused texts belong here too, since the roads must agree on the error as well as on the
    // value.
    std::vector<std::string> texts = {"", "-", ".", "-.", "1.", ".5", "-.5", "+1", "1e5", " 1", "1 ", "0x1",
                                      "00", "-0", "9007199254740992", "9007199254740993", "99999999999999999999",
                                      "1.0000000000000000000000", "1.00000000000000000000001", "12345678.9",
                                      "1234567812345678", "123456781234567.8", "1.2.3", "1-2", "inf", "nan"};
    std::mt19937_64 rnd(13);
    const char alphabet[] = "0123456789.-+e ";
    for (int i = 0; i < 200000; ++i) {
        std::string t;
        const int n = static_cast<int>(rnd() % 26);
        // Three texts in four hold digits and points alone, the kind the quick road is meant for;
        // the rest draw from the whole alphabet and are often malformed.
        const bool digits_only = rnd() % 4 != 0;
        for (int d = 0; d < n; ++d) {
            // sizeof counts the terminating null, so one is taken off: 15 characters, k from 0 to
            // 14. In the narrow case k = 10 is the point.
            const std::uint64_t k = rnd() % (digits_only ? 11 : sizeof alphabet - 1);
            t += k == 10 && digits_only ? '.' : alphabet[k];
        }
        // The sign goes on whatever came out, so an empty text becomes a lone minus and one that
        // begins with a minus gets two.
        if (rnd() & 1) t.insert(0, "-");
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        const auto general = parse_float_general(t);
        double quick = 0;
        // A refusal by the quick road fails nothing; it just leaves the text to the general one.
        // What the quick road accepts, the general road must accept too, with the same bits.
        if (parse_plain_decimal(t, quick)) {
            ASSERT_TRUE(general.has_value()) << t;
            EXPECT_EQ(bits(quick), bits(general.value())) << t;
        }
        const auto both = parse_float(t);
        ASSERT_EQ(both.has_value(), general.has_value()) << t;
        if (both) EXPECT_EQ(bits(both.value()), bits(general.value())) << t;
        else EXPECT_EQ(both.error(), general.error()) << t;
    }
}

TEST(ParseFloat, NanWordsInAnyCase) {
    for (const char* text : {"nan", "NaN", "NAN", "nAn", "+nan", "-NaN"}) {
        SCOPED_TRACE(text);
        auto r = parse_float(text);
        ASSERT_TRUE(r.has_value());
        // No bit pattern is demanded, so the sign and payload of the result are left open.
        EXPECT_TRUE(std::isnan(r.value()));
    }
}

TEST(ParseFloat, RefusedForms) {
    EXPECT_EQ(parse_float("").error(), ParseFloatError{FloatErrorKind::Empty});
    // These all report Invalid, including texts with a good start such as 1e5x or 1.2.3, because
    // the parser must use up the whole text. Spaces are not trimmed, and hexadecimal and nan(...)
    // forms are refused.
    const char* invalid[] = {
        " 1", "1 ", "1\n", "+", "-", "+-1", "-+1", "++1", "--1", ".", "+.", "-.", "e5", ".e5",
        "1e", "1e+", "1e-", "1.2.3", "1,5", "1_000", "0x10", "0x1p3", "1p3", "nan(1)", "nan()",
        "nan(", "in", "infinit", "infinityy", "infx", "nana", "\xd9\xa1", "1e5x", "1d5",
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        auto r = parse_float(text);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().kind, FloatErrorKind::Invalid);
    }
    // A view that ends before a terminating character: only the view counts.
    const std::string buffer = "12x";
    // The byte after the view is x, so a parser that ran on to the terminating null would refuse
    // the text.
    EXPECT_EQ(parse_float(std::string_view(buffer).substr(0, 2)).value(), 12.0);
}

TEST(ParseFloat, ErrorTexts) {
    EXPECT_EQ(ParseFloatError{FloatErrorKind::Empty}.message(), "cannot parse float from empty string");
    EXPECT_EQ(ParseFloatError{FloatErrorKind::Invalid}.message(), "invalid float literal");
}

// The two Digits parsers take no sign at all, U64 and U32 allow a leading plus, and I32 allows
// either sign. The number of an enumerator shows up in the trace of a failing case.
enum class IntParser { U64Digits, U64, U32Digits, U32, I32 };

struct IntCase {
    IntParser parser;
    const char* text;
    std::int64_t value;  // when ok; u64 values above i64 are tested separately
    std::optional<IntErrorKind> error;
};

std::optional<IntErrorKind> none() { return std::nullopt; }

// Runs one parser and returns its value widened, or its error.
template <class R>
std::pair<std::int64_t, std::optional<IntErrorKind>> outcome(R r) {
    // An unsigned value above the signed maximum would turn negative in this cast, so it could not
    // be compared with the table.
    if (r.has_value()) return {static_cast<std::int64_t>(r.value()), std::nullopt};
    return {0, r.error().kind};
}

std::pair<std::int64_t, std::optional<IntErrorKind>> run(IntParser p, std::string_view text) {
    switch (p) {
        case IntParser::U64Digits: return outcome(parse_u64_digits(text));
        case IntParser::U64: return outcome(parse_u64(text));
        case IntParser::U32Digits: return outcome(parse_u32_digits(text));
        case IntParser::U32: return outcome(parse_u32(text));
        case IntParser::I32: return outcome(parse_i32(text));
    }
    // Reached by a value outside the enum, and it reads as a successful 0, so a new enumerator
    // needs its own case above.
    return {};
}

TEST(ParseInt, TableOfForms) {
    using enum IntParser;
    constexpr auto Empty = IntErrorKind::Empty;
    constexpr auto Digit = IntErrorKind::InvalidDigit;
    constexpr auto Large = IntErrorKind::PosOverflow;
    constexpr auto Small = IntErrorKind::NegOverflow;
    // Limits come in pairs, the last value that fits and the first that does not, such as
    // 4294967295 and 4294967296. Leading zeros do not count towards the size, so 00004294967295
    // still fits. A lone sign is InvalidDigit, not Empty, and -0 passes for I32 but not for U32.
    const IntCase cases[] = {
        {U64Digits, "0", 0, none()},
        {U64Digits, "007", 7, none()},
        {U64Digits, "9223372036854775807", 9223372036854775807, none()},
        {U64Digits, "18446744073709551616", 0, Large},
        {U64Digits, "99999999999999999999999", 0, Large},
        {U64Digits, "", 0, Empty},
        {U64Digits, "+1", 0, Digit},
        {U64Digits, "-0", 0, Digit},
        {U64Digits, " 1", 0, Digit},
        {U64Digits, "1 ", 0, Digit},
        {U64Digits, "1.0", 0, Digit},
        // The first fault met from the left decides.
        {U64Digits, "99999999999999999999x", 0, Large},
        {U64Digits, "1x99999999999999999999", 0, Digit},

        {U64, "+0", 0, none()},
        {U64, "+42", 42, none()},
        {U64, "42", 42, none()},
        {U64, "+", 0, Digit},
        {U64, "++1", 0, Digit},
        {U64, "-1", 0, Digit},
        {U64, "+18446744073709551616", 0, Large},
        {U64, "", 0, Empty},

        {U32Digits, "4294967295", 4294967295, none()},
        {U32Digits, "4294967296", 0, Large},
        {U32Digits, "+1", 0, Digit},
        {U32Digits, "", 0, Empty},

        {U32, "+4294967295", 4294967295, none()},
        {U32, "4294967295", 4294967295, none()},
        {U32, "00004294967295", 4294967295, none()},
        {U32, "+4294967296", 0, Large},
        {U32, "42949672950", 0, Large},
        {U32, "-0", 0, Digit},
        {U32, "-1", 0, Digit},
        {U32, "+", 0, Digit},
        {U32, "", 0, Empty},

        {I32, "0", 0, none()},
        {I32, "-0", 0, none()},
        {I32, "+7", 7, none()},
        {I32, "-2", -2, none()},
        {I32, "2147483647", 2147483647, none()},
        {I32, "+2147483647", 2147483647, none()},
        {I32, "-2147483648", -2147483648LL, none()},
        {I32, "2147483648", 0, Large},
        {I32, "-2147483649", 0, Small},
        {I32, "-99999999999", 0, Small},
        {I32, "-", 0, Digit},
        {I32, "+", 0, Digit},
        {I32, "--1", 0, Digit},
        {I32, "+-1", 0, Digit},
        {I32, "-+1", 0, Digit},
        {I32, "1-", 0, Digit},
        {I32, "", 0, Empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " parser " + std::to_string(static_cast<int>(c.parser)));
        const auto [value, error] = run(c.parser, c.text);
        EXPECT_EQ(error, c.error);
        if (!c.error) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(ParseInt, U64Limit) {
    // The largest value, 2^64 - 1, is compared as unsigned, since IntCase stores a signed one.
    EXPECT_EQ(parse_u64_digits("18446744073709551615").value(), 18446744073709551615ULL);
    EXPECT_EQ(parse_u64("+18446744073709551615").value(), 18446744073709551615ULL);
}

TEST(ParseInt, ErrorTexts) {
    EXPECT_EQ(ParseIntError{IntErrorKind::Empty}.message(), "cannot parse integer from empty string");
    EXPECT_EQ(ParseIntError{IntErrorKind::InvalidDigit}.message(), "invalid digit found in string");
    EXPECT_EQ(ParseIntError{IntErrorKind::PosOverflow}.message(), "number too large to fit in target type");
    EXPECT_EQ(ParseIntError{IntErrorKind::NegOverflow}.message(), "number too small to fit in target type");
}

TEST(ParseBool, OnlyTheTwoLowerCaseWords) {
    EXPECT_TRUE(parse_bool("true").value());
    EXPECT_FALSE(parse_bool("false").value());
    // No trimming, case folding or numeric forms: each of these nine must be an error, not false.
    for (const char* text : {"", "True", "FALSE", " true", "true ", "1", "0", "t", "yes"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parse_bool(text).has_value());
    }
    // The ODS reader's error for a bad table:display value ends in this same text, and its own
    // test spells it out.
    EXPECT_EQ(ParseBoolError{}.message(), "provided string was not `true` or `false`");
}

TEST(Rounding, HalvesAwayFromZero) {
    const std::pair<double, double> cases[] = {
        {0.5, 1.0},   {-0.5, -1.0}, {1.5, 2.0},   {2.5, 3.0}, {-2.5, -3.0},
        {2.4, 2.0},   {-2.6, -3.0}, {0.0, 0.0},
        // The largest double below one half: adding 0.5 and flooring would give 1.
        {0.49999999999999994, 0.0},
        // Above 2^52 every double is whole; adding 0.5 would round the sum.
        {4503599627370497.0, 4503599627370497.0},
        {1e300, 1e300},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in);
        // A plain == does not tell 0.0 from -0.0, so the sign of a zero result is checked apart,
        // by bits, for -0.3 below.
        EXPECT_EQ(round_half_away_from_zero(in), out);
    }
    EXPECT_EQ(bits(round_half_away_from_zero(-0.3)), bits(-0.0));
    EXPECT_TRUE(std::isnan(round_half_away_from_zero(std::nan(""))));
    EXPECT_EQ(round_half_away_from_zero(-inf), -inf);
}

TEST(Saturating, ToSignedAndUnsigned64) {
    constexpr auto i64max = std::numeric_limits<std::int64_t>::max();
    constexpr auto i64min = std::numeric_limits<std::int64_t>::min();
    constexpr auto u64max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(saturating_to_i64(std::nan("")), 0);
    // Fractions are cut towards zero, not floored: -1.9 gives -1.
    EXPECT_EQ(saturating_to_i64(1.9), 1);
    EXPECT_EQ(saturating_to_i64(-1.9), -1);
    // Doubles just below 2^63 lie 1024 apart, so this is the largest one that still fits. The
    // next, 2^63 itself, is one past the signed maximum, and a plain cast of it would be
    // undefined.
    EXPECT_EQ(saturating_to_i64(9223372036854774784.0), 9223372036854774784);  // below 2^63
    EXPECT_EQ(saturating_to_i64(9223372036854775808.0), i64max);               // 2^63
    EXPECT_EQ(saturating_to_i64(1e20), i64max);
    EXPECT_EQ(saturating_to_i64(inf), i64max);
    EXPECT_EQ(saturating_to_i64(-9223372036854775808.0), i64min);
    EXPECT_EQ(saturating_to_i64(-1e20), i64min);
    EXPECT_EQ(saturating_to_i64(-inf), i64min);

    EXPECT_EQ(saturating_to_u64(std::nan("")), 0u);
    EXPECT_EQ(saturating_to_u64(-1.0), 0u);
    EXPECT_EQ(saturating_to_u64(-inf), 0u);
    EXPECT_EQ(saturating_to_u64(3.7), 3u);
    // Here the spacing is 2048, and 2^64 - 2048 is the last double that fits.
    EXPECT_EQ(saturating_to_u64(18446744073709549568.0), 18446744073709549568u);  // below 2^64
    EXPECT_EQ(saturating_to_u64(18446744073709551616.0), u64max);                 // 2^64
    EXPECT_EQ(saturating_to_u64(inf), u64max);
}

TEST(ShortestDecimal, Forms) {
    // The text has no exponent, so its length follows the size of the number: the largest double
    // gives 17 digits and 292 zeros, 309 places in all. The digits are the fewest that read back
    // to the same double, so 1e23 prints as 1 and zeros although the stored double is slightly
    // less. The literal 9007199254740993 is already rounded to the even neighbour before the
    // function sees it.
    const std::pair<double, std::string> cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {2.0, "2"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {-1.25, "-1.25"},
        {100.0, "100"},
        {1e-7, "0.0000001"},
        {1e21, "1000000000000000000000"},
        {1e23, "1" + std::string(23, '0')},
        {9007199254740993.0, "9007199254740992"},
        {12345.678, "12345.678"},
        {1.5e-5, "0.000015"},
        {123456789012345680000.0, "123456789012345680000"},
        {0.30000000000000004, "0.30000000000000004"},
        {5e-324, "0." + std::string(323, '0') + "5"},
        {std::numeric_limits<double>::max(), "17976931348623157" + std::string(292, '0')},
        {-std::numeric_limits<double>::max(), "-17976931348623157" + std::string(292, '0')},
        {inf, "inf"},
        {-inf, "-inf"},
        {std::nan(""), "NaN"},
    };
    for (const auto& [v, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(shortest_decimal(v), text);
    }
    // The formatter writes doubles through the same function.
    EXPECT_EQ(format("x={}", 1e21), "x=1000000000000000000000");
    std::string out = "a";
    append_shortest_decimal(out, 0.5);
    EXPECT_EQ(out, "a0.5");
}

TEST(ShortestDecimal, ReadsBackAsTheSameDouble) {
    std::mt19937_64 rng(12345);
    std::vector<double> values = {std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min() * 3, 1.0 / 3.0, 2.0 / 3.0};
    for (int i = 0; i < 20000; ++i) {
        // Random 64-bit patterns spread evenly over the exponents, from subnormals to values near
        // the maximum, which evenly chosen numbers would not do. Patterns with all exponent bits
        // set are infinity or NaN, about 1 in 2048, and are dropped below.
        const double v = std::bit_cast<double>(rng());
        if (std::isfinite(v)) values.push_back(v);
    }
    for (const double v : values) {
        const std::string text = shortest_decimal(v);
        auto back = parse_float(text);
        ASSERT_TRUE(back.has_value()) << text;
        ASSERT_EQ(bits(back.value()), bits(v)) << text;
        // Plain digits are required even at the extremes, so the text handed to the parser here
        // can run to hundreds of characters.
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace lorvane::platform
