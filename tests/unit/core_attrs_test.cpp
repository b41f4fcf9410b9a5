// The XML attribute scanner: attributes, the end, and error positions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/attrs.hpp"

namespace lorvane {
namespace {

using platform::XmlAttrError;
using platform::XmlAttrErrorKind;

// Every result of scanning a text, as "name=value" lines, ending with "end"
// or with the error's message.
std::vector<std::string> scan_all(std::string_view text) {
    std::vector<std::string> out;
    AttrScanner scan(text);
    // Bounds the loop, so a scanner that stops advancing fails the test instead of hanging it.
    for (int guard = 0; guard < 100; ++guard) {
        auto r = next_attribute(scan);
        if (!r.has_value()) {
            out.push_back(r.error().message());
            EXPECT_EQ(scan.position, text.size()) << "an error leaves the scanner at the end";
            // After an error the next call reports a normal end: value() has to succeed and hold
            // no attribute, so the error is not repeated.
            EXPECT_FALSE(next_attribute(scan).value().has_value());
            return out;
        }
        // Success without an attribute means the end of the text, which is distinct from an error.
        if (!r.value()) {
            out.push_back("end");
            EXPECT_EQ(scan.position, text.size());
            return out;
        }
        out.push_back(std::string(r.value()->name) + "=" + std::string(r.value()->value));
    }
    ADD_FAILURE() << "scanner did not finish";
    return out;
}

// Builds the message from the error type itself, so the table below depends on kind and position
// but not on wording. The position is that of the name's first character: 2 for "  abc ".
std::string expected_eq(int pos) {
    return XmlAttrError{XmlAttrErrorKind::ExpectedEq, static_cast<std::size_t>(pos)}.message();
}
// The position is where the opening quote was expected, after any spaces: 5 for "a=   ", which is
// the end of that text.
std::string unquoted(int pos) {
    return XmlAttrError{XmlAttrErrorKind::UnquotedValue, static_cast<std::size_t>(pos)}.message();
}

TEST(NextAttribute, Texts) {
    struct Case {
        std::string text;
        std::vector<std::string> results;
    };
    // Attributes before a fault are still delivered: "a='1' b" gives a=1 first and then the error
    // at 6.
    const std::vector<Case> cases = {
        {" a=\"1\"  b = '2'", {"a=1", "b=2", "end"}},
        {"", {"end"}},
        {" \t\r\n\f", {"end"}},
        {"a=\"x", {"a=x", "end"}},                      // unclosed quote runs to the end
        {"a='1' a='2'", {"a=1", "a=2", "end"}},           // repeats are returned
        {"a='say \"hi\" <&>'", {"a=say \"hi\" <&>", "end"}},
        {"a=\"line\nbreak\"", {"a=line\nbreak", "end"}},
        {"r=\"A1\"s=\"3\"", {"r=A1", "s=3", "end"}},     // no space needed between attributes
        {"='v'", {"=v", "end"}},                          // empty name
        {"x:y z\t=\t\"1\"", {"x:y z=1", "end"}},          // a name may hold anything but '='
        {"a=\"\"", {"a=", "end"}},
        {"a=1", {unquoted(2)}},
        {"a", {expected_eq(0)}},
        {"  abc ", {expected_eq(2)}},
        {"a=", {unquoted(2)}},
        {"a=   ", {unquoted(5)}},
        {"a='1' b", {"a=1", expected_eq(6)}},
        {"a='1' b=  c", {"a=1", unquoted(10)}},
    };
    for (const auto& c : cases) EXPECT_EQ(scan_all(c.text), c.results) << '"' << c.text << '"';
}

TEST(NextAttribute, MessagesAreTheXmlLayerTexts) {
    // The wording is pinned here alone, as the other tests build their expected messages through
    // the same type.
    EXPECT_EQ(unquoted(2), "position 2: attribute value must be enclosed in `\"` or `'`");
    EXPECT_EQ(expected_eq(0), "position 0: attribute key must be directly followed by `=` or space");
}

TEST(NextAttribute, SlicesPointIntoTheTag) {
    // A named string, because the scanner's results are views into it and need it alive.
    const std::string tag = " r=\"B2\" t=\"s\"";
    AttrScanner scan(tag);
    auto a = next_attribute(scan).value();
    ASSERT_TRUE(a);
    // Comparing addresses shows that nothing was copied: the name starts at index 1, and the value
    // at index 4, past the equals sign and the quote.
    EXPECT_EQ(a->name.data(), tag.data() + 1);
    EXPECT_EQ(a->value.data(), tag.data() + 4);
}

// Uses the scanner the way a parser would: an empty result ends the loop, and an error leaves the
// function through LV_TRY, dropping the count so far.
Result<int, XmlAttrError> count_attributes(std::string_view text) {
    AttrScanner scan(text);
    int n = 0;
    while (auto a = LV_TRY(next_attribute(scan))) ++n;
    return n;
}

TEST(NextAttribute, LoopsWithTry) {
    EXPECT_EQ(count_attributes("a='1' b='2' c='3'").value(), 3);
    EXPECT_EQ(count_attributes("a='1' b").error(), (XmlAttrError{XmlAttrErrorKind::ExpectedEq, 6}));
}

}  // namespace
}  // namespace lorvane
