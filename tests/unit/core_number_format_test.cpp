// Number-format classification: built-in identifiers and format codes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/number_format.hpp"

namespace lorvane {
namespace {

using K = NumberFormatKind;

struct Case {
    std::string input;
    K kind;
};

TEST(BuiltinDateFormatId, ExactlyTwoDigitIdentifiers) {
    const std::vector<Case> cases = {
        {"14", K::DateTime}, {"22", K::DateTime}, {"27", K::DateTime}, {"36", K::DateTime},
        {"45", K::DateTime}, {"47", K::DateTime}, {"50", K::DateTime}, {"58", K::DateTime},
        {"46", K::TimeDelta},
        {"13", K::Other},    {"23", K::Other},    {"26", K::Other},    {"37", K::Other},
        {"44", K::Other},    {"48", K::Other},    {"49", K::Other},    {"59", K::Other},
        {"014", K::Other},   {"4", K::Other},     {"", K::Other},      {"1a", K::Other},
        {" 14", K::Other},   {"14 ", K::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_builtin_date_format_id(c.input), c.kind) << '"' << c.input << '"';
}

TEST(ClassifyNumberFormat, Codes) {
    const std::vector<Case> cases = {
        // dates and times
        {"mm-dd-yy", K::DateTime},
        {"mm:ss", K::DateTime},
        {"h:mm AM/PM", K::DateTime},
        {"yyyy", K::DateTime},
        {"[Red]d", K::DateTime},          // colour bracket closed, then a date letter
        {"[$-409]mmmm", K::DateTime},     // locale bracket passed over
        {"A/P", K::DateTime},             // one-letter AM/PM marker
        // durations
        {"[h]:mm:ss", K::TimeDelta},
        {"[mm]:ss", K::TimeDelta},
        {"[SS]", K::TimeDelta},
        {"[hH]", K::TimeDelta},           // repeated letter ignoring case
        {"[h\\h]", K::TimeDelta},         // escaped character hidden, elapsed kept
        // not dates
        {"[hm]", K::Other},               // h then m in one bracket
        {"[hm]d", K::DateTime},           // ... but a date letter follows outside
        {"[h", K::Other},                 // never closed
        {"[[h]]", K::TimeDelta},          // closes at depth 1 on the second bracket
        {"0.00", K::Other},
        {"#,##0 ;[Red](#,##0)", K::Other},
        {"General", K::Other},            // its 'a' starts AM/PM mode, no M/P/'/' follows
        {"", K::Other},
        {"0\"d\"", K::Other},             // quoted letter
        {"0\\d", K::Other},               // escaped letter
        {"0_d", K::Other},                // spacing character
        {"0*d", K::Other},                // fill character
        {"\"\\\"d", K::Other},            // escape inside quotes hides the closing quote
        {"0;d", K::Other},                // ';' ends the first section
        {"a0d", K::Other},                // after 'a' only M, P or '/' count
        {"a0m", K::DateTime},
        {"]d", K::DateTime},              // ']' at depth 0 stays at depth 0
        {"[Red]0", K::Other},
        {"[>100]0", K::Other},
        // non-ASCII characters are one character each
        {"\\\xC3\xA9" "d", K::DateTime},  // the escape hides all of U+00E9, then d counts
        {"[\xE2\x82\xAC]0", K::Other},
        {"[\xFF" "h]", K::Other},         // an invalid byte is a character, not '['
    };
    for (const auto& c : cases)
        EXPECT_EQ(classify_number_format(c.input), c.kind) << '"' << c.input << '"';
}

}  // namespace
}  // namespace lorvane
