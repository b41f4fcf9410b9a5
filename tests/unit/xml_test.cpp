// The XML pull parser: tiny inputs against their exact events or exact
// error, each parsed in place, and streamed through the smallest buffer in
// pieces of 1, 7 and 31 bytes; large generated documents streamed across
// buffer boundaries; and the text helpers.

#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "platform/utf8.hpp"
#include "platform/xml.hpp"
#include "platform/zip.hpp"
#include "test_support.hpp"

namespace lorvane::platform {
namespace {

// Every event up to Eof or the first error, as debug strings.
std::string transcript(XmlReader& xml) {
    // Joins events with " | ", so "<a/>" gives "Start(a) | End(a) | Eof". The separator goes in
    // before the result is examined, so an error that follows events is set off in the same way.
    std::string out;
    for (;;) {
        auto ev = xml.next();
        if (!out.empty()) out += " | ";
        if (!ev) return out + "error: " + ev.error().message();
        // The event is rendered at once because its text is a view into the reader's buffer, which
        // the next call may change.
        out += debug_string(*ev.value());
        if (ev.value()->is_eof()) return out;
    }
}

std::string in_place(std::string_view doc) {
    XmlReader xml(doc);
    return transcript(xml);
}

// With the default buffer a token soon meets the end of the buffer, and a small step makes it
// arrive over many reads. Pass a larger buffer to vary the two sizes independently.
std::string streamed(std::string_view doc, std::size_t step, std::size_t buffer = XmlReader::min_buffer_size) {
    XmlReader xml(std::make_unique<test::TrickleReader>(doc, step), buffer);
    return transcript(xml);
}

// By the general road alone (the fast path switched off).
std::string general_only(std::string_view doc) {
    XmlReader xml(doc);
    xml.use_general_path_only();
    return transcript(xml);
}

// Parses the document five times: in place, by the general road, and streamed with three step
// sizes. The expected string includes byte positions in error messages, so a position that shifted
// with buffering would fail too.
void expect_events(std::string_view doc, const std::string& expected) {
    SCOPED_TRACE(testing::PrintToString(std::string(doc)));
    EXPECT_EQ(in_place(doc), expected);
    EXPECT_EQ(general_only(doc), expected);
    // The steps are given as ints and converted by the loop variable, which has the type that
    // streamed takes.
    for (const std::size_t step : {1, 7, 31}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(streamed(doc, step), expected);
    }
}

// Holds only a view and a pointer. A document or transcript built at run time must therefore be a
// named local that outlives the table, as extra_close and straddle_events are below.
struct Case {
    std::string_view doc;
    const char* events;
};

// The same document followed by a long comment: the tokens before it are
// then read by the reader's fast path (which needs room after a token),
// not only by its general one.
void expect_events_with_room(std::string_view doc, const std::string& expected) {
    const std::string pad(200, 'x');
    const std::string padded = std::string(doc) + "<!--" + pad + "-->";
    // Needs a transcript that ends in Eof, so documents that end in an error cannot go through
    // here. The ASSERT leaves only this helper and the caller's loop goes on.
    const std::size_t eof = expected.rfind("Eof");
    ASSERT_NE(eof, std::string::npos);
    // Keeps what stands before the final Eof and puts the comment there: "Text(abc) | Eof" becomes
    // "Text(abc) | Comment(xxx...) | Eof". For the empty document the kept part is empty and the
    // result starts with the comment.
    std::string with = expected.substr(0, eof);
    with += "Comment(" + pad + ") | Eof";
    expect_events(padded, with);
}

// An empty element gives both a Start and an End event, so consumers need no separate case for it.
// Attribute bytes are reported raw, with their white space and quotes as written.
TEST(XmlReader, EventsOfEveryKind) {
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"x\">]><!--c--><?pi data?><r a=\"1\">"
         "<![CDATA[<x>]]>t&amp;<e/></r>",
         "Decl(xml version=\"1.0\") | DocType(r [<!ENTITY e \"x\">]) | Comment(c) | PI(pi data) | "
         "Start(r a=\"1\") | CData(<x>) | Text(t) | GeneralRef(amp) | Start(e) | End(e) | End(r) | Eof"},
        {"", "Eof"},
        {"abc", "Text(abc) | Eof"},
        {"<>", "Start() | Eof"},
        {"<x:row r=\"1\"/>", "Start(x:row r=\"1\") | End(x:row) | Eof"},
        // Quotes protect ">" and "/>" inside values; the slash of an empty
        // element is not part of the attribute bytes.
        {"<a b=\"/>\" c='>'/>", "Start(a b=\"/>\" c='>') | End(a) | Eof"},
        {"<a\n  b='1'\t>", "Start(a\\n  b='1'\\t) | Eof"},
        // Closing names lose trailing white space and are not compared.
        {"<a></a \n\t>", "Start(a) | End(a) | Eof"},
        {"<a></b>", "Start(a) | End(b) | Eof"},
        // Open elements at the end of input are no error.
        {"<a><b>", "Start(a) | Start(b) | Eof"},
        // Text is neither trimmed nor normalised.
        {"<a>  x\r\ny  </a>", "Start(a) | Text(  x\\r\\ny  ) | End(a) | Eof"},
        {"<a>\x01</a>", "Start(a) | Text(\\x01) | End(a) | Eof"},
        {"&#x41;&lt;z", "GeneralRef(#x41) | GeneralRef(lt) | Text(z) | Eof"},
        // Comments are not validated.
        {"<!-- a -- b --><!---->", "Comment( a -- b ) | Comment() | Eof"},
        {"<![CDATA[]]><![CDATA[a]b]]]>", "CData() | CData(a]b]) | Eof"},
        {"<?xml-stylesheet href=\"a\"?><?xml?><?\?>",
         "PI(xml-stylesheet href=\"a\") | Decl(xml) | PI() | Eof"},
        {"<!doctype html><!DOCTYPE r SYSTEM \"a>b\">", "DocType(html) | DocType(r SYSTEM \"a>b\") | Eof"},
        {"<\xc3\xa9 a=\"\xc3\xbc\">\xe2\x82\xac</\xc3\xa9>",
         "Start(\xc3\xa9 a=\"\xc3\xbc\") | Text(\xe2\x82\xac) | End(\xc3\xa9) | Eof"},
        // Names and values around the sizes the fast path handles in one go.
        {"<abcdefghijklmnopqrstuvwxyz012345 b=\"1\"/><abcdefghijklmnopqrstuvwxyz01234/>",
         "Start(abcdefghijklmnopqrstuvwxyz012345 b=\"1\") | End(abcdefghijklmnopqrstuvwxyz012345) | "
         "Start(abcdefghijklmnopqrstuvwxyz01234) | End(abcdefghijklmnopqrstuvwxyz01234) | Eof"},
        {"<c r=\"A1048576\" s=\"12345\" t=\"inlineStr\" x=\"'\" y='\"'>0123456789012345678901234567890123</c>",
         "Start(c r=\"A1048576\" s=\"12345\" t=\"inlineStr\" x=\"'\" y='\"') | "
         "Text(0123456789012345678901234567890123) | End(c) | Eof"},
        {"<c a=\">\"></c ><c\tb='>'></c\t>", "Start(c a=\">\") | End(c) | Start(c\\tb='>') | End(c) | Eof"},
    };
    // Each row is parsed ten times, five of them with the comment appended. The same row then has
    // to hold both with and without spare bytes after its last token.
    for (const auto& c : cases) {
        expect_events(c.doc, c.events);
        expect_events_with_room(c.doc, c.events);
    }
}

// A position in these messages is where the offending token starts, not where reading stopped. In
// "<a></a></a>" the stray close tag starts at 3 + 4 = 7, and in "<a>x & y</a>" the ampersand is at
// 3 + 2 = 5.
TEST(XmlReader, MalformedInput) {
    // Spaces after the faulty token give it the room that a table row otherwise lacks. They never
    // show up in the transcript, because reading stops at the error before them.
    const std::string room(200, ' ');
    const std::string extra_close = "<a></a></a>" + room;
    const std::string bare_amp = "<a>x & y</a>" + room;
    const Case cases[] = {
        {extra_close,
         "Start(a) | End(a) | error: ill-formed document: close tag `</a>` does not match any open tag "
         "(at byte 7)"},
        {bare_amp, "Start(a) | Text(x ) | error: at 5: `&` does not begin a complete reference (`&name;`)"},
        {"<a></a></a>",
         "Start(a) | End(a) | error: ill-formed document: close tag `</a>` does not match any open tag "
         "(at byte 7)"},
        {"</x >", "error: ill-formed document: close tag `</x>` does not match any open tag (at byte 0)"},
        {"<a>x & y</a>",
         "Start(a) | Text(x ) | error: at 5: `&` does not begin a complete reference (`&name;`)"},
        {"<a>&;</a>", "Start(a) | error: at 3: `&` does not begin a complete reference (`&name;`)"},
        {"<a>&amp", "Start(a) | error: at 3: `&` does not begin a complete reference (`&name;`)"},
        {"<a", "error: syntax error: tag not closed: `>` not found before end of input (at byte 0)"},
        {"<a b=\"x>", "error: syntax error: tag not closed: `>` not found before end of input (at byte 0)"},
        {"x</", "Text(x) | error: syntax error: tag not closed: `>` not found before end of input (at byte 1)"},
        {"<", "error: syntax error: tag not closed: `>` not found before end of input (at byte 0)"},
        {"<!-->",
         "error: syntax error: comment not closed: `-->` not found before end of input (at byte 0)"},
        {"<![CDATA[x]]",
         "error: syntax error: CDATA not closed: `]]>` not found before end of input (at byte 0)"},
        {"<?pi",
         "error: syntax error: processing instruction not closed: `?>` not found before end of input "
         "(at byte 0)"},
        {"<!DOCTYPE x [ > ",
         "error: syntax error: DOCTYPE not closed: `>` not found before end of input (at byte 0)"},
        {"<!x>",
         "error: syntax error: `<!` must begin a comment, a CDATA section or a DOCTYPE (at byte 0)"},
        {"<!-", "error: syntax error: markup not closed: `>` not found before end of input (at byte 0)"},
    };
    // Only the unpadded check is used, since these transcripts have no Eof for
    // expect_events_with_room to find.
    for (const auto& c : cases) expect_events(c.doc, c.events);
}

// Writes each 16-bit unit as two bytes in the chosen order: U+00E9 becomes E9 00 when little and
// 00 E9 otherwise. Characters above U+FFFF arrive already split into surrogate pairs, so they need
// no extra step.
std::string utf16(std::u16string_view s, bool little, bool bom) {
    std::string out;
    if (bom) out += little ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t u : s) {
        const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
        // The braces build a string of exactly two characters, so a zero byte is kept. Building it
        // from a C string would stop at the zero.
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

// Covers how the encoding is settled: by a byte order mark, by the pattern of the first bytes when
// there is none, or by the declaration's label. Whatever the input encoding, events carry UTF-8
// and error positions count bytes of the original input.
TEST(XmlReader, InputEncodings) {
    const std::string le = utf16(u"<a>\u00e9\U0001F600</a>", true, true);
    const std::string be = utf16(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", false, false);
    const std::string le_no_bom = utf16(u"<?xml version=\"1.0\"?><b>x</b>", true, false);
    // The length 4 is explicit because the literal contains zero bytes. It adds the unit D800, a
    // high surrogate, followed by an ordinary x, so the pair is broken. The error is at byte 8: 2
    // for the mark plus 3 units of 2 bytes.
    const std::string lone = utf16(u"<a>", true, true) + std::string("\x00\xD8x\x00", 4);
    // Leaves half a code unit at the end. The mark takes 2 bytes and the four units of the tag
    // take 8, so the stray byte is at 10. The complete tag before it must still be delivered.
    const std::string odd = utf16(u"<a/>", true, true) + "x";
    // A token cut off by a bad sequence that straddles the end of the first
    // buffer: the decoding error, not a syntax error from the bytes after it.
    const std::string filler(1012, 'x');
    const std::string straddle = "<a>" + filler + "<![CDATA\xE2\x28";
    // Kept in a named string because the table stores only its c_str().
    const std::string straddle_events = "Start(a) | Text(" + filler +
                                        ") | error: cannot decode input using UTF-8: invalid UTF-8 sequence "
                                        "(at byte 1023)";
    const Case cases[] = {
        {straddle, straddle_events.c_str()},
        {"\xEF\xBB\xBF<a/>", "Start(a) | End(a) | Eof"},
        {le, "Start(a) | Text(\xc3\xa9\xf0\x9f\x98\x80) | End(a) | Eof"},
        {be, "Decl(xml version=\"1.0\" encoding=\"UTF-16\") | Start(a) | End(a) | Eof"},
        {le_no_bom, "Decl(xml version=\"1.0\") | Start(b) | Text(x) | End(b) | Eof"},
        {lone, "Start(a) | error: cannot decode input using UTF-16LE (at byte 8)"},
        {odd, "Start(a) | End(a) | error: cannot decode input using UTF-16LE (at byte 10)"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80\xe9</a>",
         "Decl(xml version=\"1.0\" encoding=\"windows-1252\") | Start(a) | Text(\xe2\x82\xac\xc3\xa9) | "
         "End(a) | Eof"},
        {"<?xml version='1.0' encoding = 'ISO-8859-1' ?><a>\xff</a>",
         "Decl(xml version='1.0' encoding = 'ISO-8859-1' ) | Start(a) | Text(\xc3\xbf) | End(a) | Eof"},
        // A UTF-16 label on eight-bit bytes is not believed.
        {"<?xml version=\"1.0\" encoding=\"utf-16\"?><a/>",
         "Decl(xml version=\"1.0\" encoding=\"utf-16\") | Start(a) | End(a) | Eof"},
        {"<?xml version=\"1.0\" encoding=\"shift_jis\"?><a/>",
         "error: cannot decode input using shift_jis (at byte 0)"},
        {"<a>x\xff</a>", "Start(a) | Text(x) | error: cannot decode input using UTF-8: invalid UTF-8 sequence "
                         "(at byte 4)"},
        {"<a>\xc3",
         "Start(a) | error: cannot decode input using UTF-8: incomplete UTF-8 sequence at the end of input "
         "(at byte 3)"},
        {"<a b=\"\xed\xa0\x80\">", "error: cannot decode input using UTF-8: invalid UTF-8 sequence (at byte 6)"},
        {"<a>&am\xff;</a>", "Start(a) | error: cannot decode input using UTF-8: invalid UTF-8 sequence "
                            "(at byte 6)"},
    };
    // Runs without the padded variant, because the padding would be added as plain ASCII bytes.
    // That would break the UTF-16 documents, and several rows end in an error anyway.
    for (const auto& c : cases) expect_events(c.doc, c.events);
}

// Where the name of a start tag ends and its attribute bytes begin, which
// the debug rendering does not show; with and without room after the tag.
TEST(XmlReader, StartTagsSplitIntoNameAndAttributes) {
    const std::string room = "<!--" + std::string(200, 'x') + "-->";
    // The name stops at the first white space, at the closing slash or at ">", and the attribute
    // bytes keep their leading space. A slash counts as the empty-element mark only right before
    // ">", so "<a/ >" has the attribute bytes "/ ".
    const struct {
        const char* tag;
        const char* name;
        const char* attrs;
    } cases[] = {
        {"< a>", "", " a"},
        {"<\ta='1'/>", "", "\ta='1'"},
        {"<a>", "a", ""},
        {"<a/>", "a", ""},
        {"<ab c>", "ab", " c"},
        {"<x:c r=\"A1\"/>", "x:c", " r=\"A1\""},
        {"<a b='/'/>", "a", " b='/'"},
        {"<a/ >", "a", "/ "},
    };
    for (const auto& c : cases) {
        // The same tag is read once at the very end of the input and once with over 200 bytes
        // after it, so that the general and the fast road must split it alike.
        for (const bool with_room : {false, true}) {
            const std::string doc = std::string(c.tag) + (with_room ? room : "");
            SCOPED_TRACE(doc);
            XmlReader xml(doc);
            // The result carries only a pointer to the event, so this reference stays good after
            // the temporary result is gone. It must not be used after another call to next.
            const XmlEvent& ev = *xml.next().value();
            ASSERT_TRUE(ev.is_start());
            EXPECT_EQ(ev.name, c.name);
            EXPECT_EQ(ev.attrs, c.attrs);
            EXPECT_TRUE(ev.text.empty());
        }
    }
}

// A caller may go on calling next after an error or after Eof and gets the same answer again, so a
// loop that checks late does not run into stray events.
TEST(XmlReader, ErrorsAndEndOfInputAreSticky) {
    XmlReader bad("<a></a></a>");
    ASSERT_TRUE(bad.next().has_value());
    ASSERT_TRUE(bad.next().has_value());
    // Taken as a copy of the result, so that it can be compared with later ones while the reader
    // is called again.
    const auto first = bad.next();
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error().kind(), XmlErrorKind::IllFormed);
    // Compares whole errors, not only their kinds, so the recorded position must not move on
    // repeated calls either.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bad.next().error(), first.error());

    XmlReader done("<a/>");
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(done.next().has_value());
    // Both events came from the one tag of 4 bytes, and the position is past it even though Eof
    // has not been asked for yet.
    EXPECT_EQ(done.position(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(done.next().value()->is_eof());
}

// Skip is called after a start event and consumes everything up to the matching end. Only tags
// whose raw name equals the given one change the depth: "<x></y>" inside f is passed over, and a
// nested f does not count when x:f is being skipped.
TEST(XmlReader, SkipCountsNestedElementsOfTheSameName) {
    struct SkipCase {
        std::string_view doc;
        const char* after;  // the transcript after skipping the second start event
    };
    // In the first row the inner f raises the depth, so its close tag does not end the skip and v
    // comes next. In the last row one f stays open, and the error is placed at the end of input: 3
    // + 3 + 3 + 4 = 13.
    const SkipCase cases[] = {
        {"<r><f>1<f>2</f><g/></f><v>3</v></r>", "Start(v) | Text(3) | End(v) | End(r) | Eof"},
        {"<r><f><x></y></f><v/></r>", "Start(v) | End(v) | End(r) | Eof"},
        {"<r><f/><v/></r>", "Start(v) | End(v) | End(r) | Eof"},
        {"<r><x:f><f></f></x:f>t</r>", "Text(t) | End(r) | Eof"},
        {"<r><f><f></f>",
         "error: ill-formed document: start tag not closed: `</f>` not found before end of input (at byte 13)"},
    };
    for (const auto& c : cases) {
        // Step 0 stands for parsing in place; the other values stream the document through the
        // smallest buffer.
        for (const std::size_t step : {0, 1, 31}) {
            SCOPED_TRACE(std::string(c.doc) + " step " + std::to_string(step));
            std::unique_ptr<XmlReader> xml =
                step ? std::make_unique<XmlReader>(std::make_unique<test::TrickleReader>(c.doc, step),
                                                   XmlReader::min_buffer_size)
                     : std::make_unique<XmlReader>(c.doc);
            ASSERT_TRUE(xml->next().value()->is_start());
            const XmlEvent* second = xml->next().value();
            // The skip depends on standing right after the start event. For "<f/>" the reader
            // still owes the End event, and skip has to use that one up.
            ASSERT_TRUE(second->is_start());
            // The name passed is the event's own view into the buffer.
            auto skipped = xml->skip(second->name);
            // An error from skip does not pass through transcript, so the "error: " prefix is
            // added here to match the table.
            if (!skipped) {
                EXPECT_EQ("error: " + skipped.error().message(), c.after);
                continue;
            }
            EXPECT_EQ(transcript(*xml), c.after);
        }
    }
}

// --- the element walk -----------------------------------------------------------

enum class Walked { Starts, Events };

// What a walk begun after the first start tag hands out, then how it ended,
// then the reader's next event (the one after the end tag).
template <class End>
std::string walk_transcript(XmlReader& xml, End end, Walked what) {
    // A walk is begun with its start tag already read. Should the document not begin with one, the
    // returned text matches no table row and the check fails instead of walking from a wrong
    // place.
    if (!xml.next().value()->is_start()) return "no start";
    // The walk works on the caller's reader and keeps no separate place in the input, which is why
    // xml can be read directly once the walk is over.
    XmlWalk walk(xml, end);
    std::string out;
    for (;;) {
        auto ev = what == Walked::Starts ? walk.next_start() : walk.next();
        if (!ev) return out + "error: " + ev.error().message();
        // A null event is a normal end, reached either at the end tag or at the end of input. An
        // error is a failed result and has been dealt with one line earlier.
        if (!ev.value()) break;
        out += debug_string(*ev.value()) + " | ";
    }
    // The two flags must differ: a finished walk ended in exactly one of the two ways.
    EXPECT_NE(walk.closed(), walk.at_eof());
    // A walk that has ended reads nothing more.
    EXPECT_EQ(walk.next().value(), nullptr);
    EXPECT_EQ(walk.next_start().value(), nullptr);
    out += walk.closed() ? "closed" : "eof";
    // Shows where the walk left the reader. Had the walk stopped too early, or had the two extra
    // calls above consumed something, a different event would appear here.
    auto after = xml.next();
    return out + " | " + (after ? debug_string(*after.value()) : "error: " + after.error().message());
}

// Each row lists the same walk twice, by start events and by all events. The two must agree on how
// the walk ended and on the event after it, since next_start leaves events out but may not change
// where the walk stops.
TEST(XmlWalk, HandsOutTheElementsContentUpToItsEndTag) {
    struct WalkCase {
        std::string_view doc;
        const char* local;  // the end tag's local name
        const char* starts;
        const char* events;
    };
    // A walk does not count depth, unlike XmlReader::skip. In "<a><b><c/></b><a/>more</a>" the End
    // of the inner a closes the walk, and "more" is left for the caller.
    const WalkCase cases[] = {
        // Text, comments, references and processing instructions are passed
        // over by next_start; the end tags of other elements too.
        {"<a><b x=\"1\"/>t&amp;<!--c--><?p?><![CDATA[d]]><c>u</c></a><z/>", "a",
         "Start(b x=\"1\") | Start(c) | closed | Start(z)",
         "Start(b x=\"1\") | End(b) | Text(t) | GeneralRef(amp) | Comment(c) | PI(p) | CData(d) | Start(c) | "
         "Text(u) | End(c) | closed | Start(z)"},
        // Elements nested at any depth are handed out; the first end tag of
        // the name ends the walk, a nested one of the walked name included.
        {"<a><b><c/></b><a/>more</a>", "a", "Start(b) | Start(c) | Start(a) | closed | Text(more)",
         "Start(b) | Start(c) | End(c) | End(b) | Start(a) | closed | Text(more)"},
        // End tags match by local name, whatever the prefix.
        {"<x:a><b/></y:a>t", "a", "Start(b) | closed | Text(t)", "Start(b) | End(b) | closed | Text(t)"},
        {"<a><ab><b/></ab><b:a/></a>", "a", "Start(ab) | Start(b) | Start(b:a) | closed | End(a)",
         "Start(ab) | Start(b) | End(b) | End(ab) | Start(b:a) | closed | End(a)"},
        // An empty element's own end ends a walk begun after its start.
        {"<a/><b/>", "a", "closed | Start(b)", "closed | Start(b)"},
        // The end of input ends it too, and is the caller's to report.
        {"<a><b>text", "a", "Start(b) | eof | Eof", "Start(b) | Text(text) | eof | Eof"},
        {"<a>", "a", "eof | Eof", "eof | Eof"},
        // A parser error is passed up as it is.
        {"<a><b c=\"1></a>", "a", "error: syntax error: tag not closed: `>` not found before end of input (at byte 3)",
         "error: syntax error: tag not closed: `>` not found before end of input (at byte 3)"},
        {"<a>&bogus</a>", "a", "error: at 3: `&` does not begin a complete reference (`&name;`)",
         "error: at 3: `&` does not begin a complete reference (`&name;`)"},
    };
    for (const auto& c : cases) {
        for (const std::size_t step : {0, 1, 7}) {
            SCOPED_TRACE(std::string(c.doc) + " step " + std::to_string(step));
            // A walk consumes its reader, so a new reader is made for each way of walking.
            for (const Walked what : {Walked::Starts, Walked::Events}) {
                std::unique_ptr<XmlReader> xml =
                    step ? std::make_unique<XmlReader>(std::make_unique<test::TrickleReader>(c.doc, step),
                                                       XmlReader::min_buffer_size)
                         : std::make_unique<XmlReader>(c.doc);
                EXPECT_EQ(walk_transcript(*xml, c.local, what), what == Walked::Starts ? c.starts : c.events);
            }
        }
    }
}

TEST(XmlWalk, RawAndInputEnds) {
    {
        // A raw end matches the name byte for byte, prefix included.
        XmlReader xml("<x:t><t>a</t></x:t>b");
        // Matching by local name would have stopped at the inner "</t>". The raw match goes on to
        // "</x:t>", which leaves the text b as the next event.
        EXPECT_EQ(walk_transcript(xml, RawNameEnd("x:t"), Walked::Events),
                  "Start(t) | Text(a) | End(t) | closed | Text(b)");
    }
    {
        // Without an end tag the walk runs to the end of input, from any
        // point of the document.
        XmlReader xml("<?xml version=\"1.0\"?><r><a/></r>");
        // With no end given there is no start tag to read first, so the declaration at the top of
        // the document is simply passed over.
        XmlWalk doc(xml);
        std::string starts;
        while (const XmlEvent* ev = doc.next_start().value()) starts += std::string(ev->name) + " ";
        // The End events of a and r do not stop this walk, so it closes by reaching the end of
        // input.
        EXPECT_EQ(starts, "r a ");
        EXPECT_TRUE(doc.at_eof());
    }
    {
        // Walks nest: an inner walk ends at its own end tag and the outer one
        // goes on after it.
        XmlReader xml("<r><f><x/></f><g/></r><z/>");
        ASSERT_TRUE(xml.next().value()->is_start());
        // Both walks share one reader, so the inner walk must be run to its end before the outer
        // one is asked again. The outer walk then never sees the inner element's end tag.
        XmlWalk outer(xml, "r");
        std::string seen;
        while (const XmlEvent* ev = outer.next_start().value()) {
            // The name is copied into the string before the inner walk starts, because that walk
            // moves the reader on and the event may change with it.
            seen += std::string(ev->name) + " ";
            if (ev->name == "f") {
                XmlWalk inner(xml, "f");
                while (const XmlEvent* e = inner.next_start().value()) seen += "(" + std::string(e->name) + ") ";
                EXPECT_TRUE(inner.closed());
            }
        }
        EXPECT_TRUE(outer.closed());
        // x appears only in brackets: the inner walk consumed it, so the outer walk did not hand
        // it out a second time.
        EXPECT_EQ(seen, "f (x) g ");
        EXPECT_EQ(debug_string(*xml.next().value()), "Start(z)");
    }
}

TEST(XmlWalk, LocalNames) {
    // Only the first colon splits a name. "a:b:sst" therefore has the local name "b:sst" and does
    // not match "sst". An empty prefix is allowed, and "x:" has an empty local name.
    const std::tuple<std::string_view, std::string_view, bool> cases[] = {
        {"sst", "sst", true},  {"x:sst", "sst", true}, {"a:b:sst", "sst", false}, {"a:b:sst", "b:sst", true},
        {":sst", "sst", true}, {"xsst", "sst", false}, {"sst:", "sst", false},    {"ss", "sst", false},
        {"", "", true},        {"x:", "", true},
    };
    for (const auto& [name, local, expected] : cases) {
        EXPECT_EQ(is_local_name(name, local), expected) << name << " " << local;
        // The same rule as the event's view of its local part.
        XmlEvent ev{XmlEventKind::Start, name, "", ""};
        // Both ways of asking run against the same table, so changing the rule in one of them
        // alone fails here.
        EXPECT_EQ(ev.local_name() == local, expected) << name << " " << local;
    }
}

// A document of random tokens: long and short texts, references, comments,
// CDATA, attributes with quotes and ">" inside, deep nesting, CR LF.
std::string random_document(std::uint32_t seed, std::size_t tokens) {
    // A fixed seed lets a failing run be repeated. The tests take their expected transcript from
    // the document itself, so the choices made here can be altered without updating any stored
    // text.
    std::mt19937 rng(seed);
    // Gives a number from 0 to n - 1. The argument must not be zero, as it is used as a divisor.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root>";
    // Names of the elements still open inside root, innermost last. Root itself is not on the
    // stack and is closed by the return statement.
    std::vector<std::string> open;
    const char* names[] = {"c", "row", "x:v", "sheetData", "\xc3\xa9l\xc3\xa9ment"};
    for (std::size_t i = 0; i < tokens; ++i) {
        // Two of nine choices open an element and two thirds of those stay open, which is 4 in 27,
        // while one in nine, or 3 in 27, closes one. The nesting therefore tends to deepen as the
        // document grows.
        switch (pick(9)) {
            case 0:
            case 1: {
                const std::string name = names[pick(5)];
                doc += "<" + name;
                // Writes zero to three attributes, and the same name may come twice; the reader
                // hands these bytes over raw. The second form puts ">", a double quote and a slash
                // inside single quotes, where none of them may end the tag.
                for (std::size_t a = pick(4); a-- > 0;)
                    doc += pick(2) ? " r=\"A" + std::to_string(rng() % 999) + "\"" : " t='s>\"/'";
                if (pick(3) == 0) {
                    doc += "/>";
                } else {
                    doc += ">";
                    // Only an element left open is remembered. Pushing an empty one would later
                    // write a close tag that matches nothing.
                    open.push_back(name);
                }
                break;
            }
            case 2:
                // With nothing open the round adds nothing, because a close tag here would be
                // ill-formed or would end root early.
                if (!open.empty()) {
                    doc += "</" + open.back() + (pick(2) ? " >" : ">");
                    open.pop_back();
                }
                break;
            case 3:
                // Repeats one character 1 to 20 times, or in one case of ten up to 3000 times,
                // which is longer than the smallest buffers used. The index stays within the seven
                // characters of the literal, so its terminating zero is never picked.
                doc += std::string(1 + pick(pick(10) == 0 ? 3000 : 20), "abc \r\n."[pick(7)]);
                if (pick(4) == 0) doc += "\xe2\x82\xac";
                break;
            case 4: doc += pick(2) ? "&amp;" : "&#x20AC;"; break;
            case 5: doc += "<!--" + std::string(pick(50), '-') + "x-->"; break;
            // A run of dashes before the x offers many partial matches of "-->" that the search
            // has to reject.
            case 6: doc += "<![CDATA[" + std::string(pick(40), ']') + "<>]]>"; break;
            // The "<" keeps the run of "]" apart from the ">". Without it a run of two or more
            // would already form "]]>" and close the section early.
            case 7: doc += "<?pi " + std::string(pick(30), '?') + "?>"; break;
            // The question marks run straight into the closing "?>", so only the last of them
            // belongs to the terminator and the others are content.
            default: doc += std::to_string(rng()); break;
        }
    }
    // Closes what is still open, innermost first, so that the document is well-formed and its
    // transcript can end in Eof.
    while (!open.empty()) {
        doc += "</" + open.back() + ">";
        open.pop_back();
    }
    return doc + "</root>";
}

TEST(XmlReader, LargeDocumentsReadTheSameInPlaceAndStreamed) {
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        const std::string doc = random_document(seed, 20000);
        // Makes sure that the streamed runs really cross buffer boundaries many times; a change to
        // the generator that shrank its output would show here.
        ASSERT_GT(doc.size(), 100000u);
        const std::string expected = in_place(doc);
        EXPECT_EQ(general_only(doc), expected);
        // Without this check a document that failed early would still pass, since each road would
        // agree on the same error.
        EXPECT_EQ(expected.substr(expected.size() - 3), "Eof");
        for (const std::size_t step : {1, 31, 5000}) {
            // Together with the steps this makes nine streamed runs for each seed. A step of 5000
            // offers more than the two smaller buffers hold, while a step of 1 leaves nearly every
            // token incomplete at first.
            for (const std::size_t buffer : {std::size_t{1024}, std::size_t{4096}, XmlReader::default_buffer_size}) {
                SCOPED_TRACE("seed " + std::to_string(seed) + " step " + std::to_string(step) + " buffer " +
                             std::to_string(buffer));
                // The transcripts are compared without joining pieces, so a text run in the random
                // document has to stay shorter than a piece.
                EXPECT_EQ(streamed(doc, step, buffer), expected);
            }
        }
    }
}

TEST(XmlReader, OneTokenLargerThanTheBuffer) {
    const std::string text(300000, 'q');
    const std::string doc = "<a b=\"" + std::string(5000, 'v') + "\">" + text + "</a>";
    // The start tag alone is about five times the size of this buffer and still has to come as a
    // single event.
    XmlReader xml(std::make_unique<test::TrickleReader>(doc, 4096), 1024);
    // The 5 extra bytes are the space, the letter b, the equals sign and the two quotes.
    EXPECT_EQ(xml.next().value()->attrs.size(), 5000u + 5u);
    EXPECT_EQ(xml.next().value()->text, text);
    // After the text event the reader stands on the "<" of the 4-byte close tag, with nothing of
    // it consumed.
    EXPECT_EQ(xml.position(), doc.size() - 4);
    EXPECT_TRUE(xml.next().value()->is_end());
}

// Runs longer than a piece in a streamed document come in pieces: the
// events of each run, joined, are the one event that the document parsed in
// place gives, every piece is whole UTF-8 and no longer than a piece.  (The
// documents never put two runs of one kind side by side.)
struct Pieces {
    std::string transcript;  // with the pieces of each run joined
    // Counts the pieces after the first, so a run that came in three events adds 2 and a run that
    // came whole adds nothing.
    std::size_t pieces = 0;  // events that were pieces of a longer run
    // Measured on each event that carries text, those that were never split included.
    std::size_t longest = 0;
    bool utf8 = true;
    bool cut_in_line_end = false;  // a piece ended between a CR and what followed it
};

// Holds one run back until something else arrives. An event of the same kind extends the run,
// while another kind, a structural event or an error writes it out first. The end of input is such
// an event too, so the last run is not lost.
Pieces joined_pieces(XmlReader& xml) {
    Pieces out;
    XmlEvent run;
    std::string text;
    bool open = false;
    // Does nothing when no run is open, so it can be called before each new item. It points the
    // saved event at the joined text, because the view that came with the event may no longer be
    // valid.
    const auto flush = [&] {
        if (!open) return;
        run.text = text;
        if (!out.transcript.empty()) out.transcript += " | ";
        out.transcript += debug_string(run);
        open = false;
    };
    for (;;) {
        auto ev = xml.next();
        if (!ev) {
            // Pieces that were delivered before the error stay in the transcript, ahead of the
            // message.
            flush();
            out.transcript += " | error: " + ev.error().message();
            return out;
        }
        const XmlEvent& e = *ev.value();
        const bool carries_text = e.kind == XmlEventKind::Text || e.kind == XmlEventKind::CData ||
                                  e.kind == XmlEventKind::Comment || e.kind == XmlEventKind::PI ||
                                  e.kind == XmlEventKind::Decl || e.kind == XmlEventKind::DocType;
        if (carries_text) {
            out.longest = std::max(out.longest, e.text.size());
            out.utf8 = out.utf8 && is_valid_utf8(e.text);
            // Being next to each other and of one kind is the only sign that two events belong
            // together, so "<!--a--><!--b-->" would be joined as well. Documents used with this
            // helper need something else between such neighbours.
            if (open && run.kind == e.kind) {
                ++out.pieces;
                // Looks at the last byte of what came before and so must run ahead of the append.
                // A CR there means that the cut fell right after it.
                out.cut_in_line_end = out.cut_in_line_end || (!text.empty() && text.back() == '\r');
                text += e.text;
                continue;
            }
            flush();
            run = e;
            // Copies the bytes, since the next call to the reader may overwrite the buffer they
            // lie in.
            text.assign(e.text);
            open = true;
            continue;
        }
        flush();
        if (!out.transcript.empty()) out.transcript += " | ";
        out.transcript += debug_string(e);
        if (e.is_eof()) return out;
    }
}

// Where two long transcripts part, with a little of each ("" when equal):
// a readable failure where printing them whole would not be.
std::string difference(const std::string& got, const std::string& expected) {
    if (got == expected) return "";
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at]) ++at;
    // Steps back 40 bytes for context without going below zero, which would wrap round in an
    // unsigned type: a difference at 10 shows from 0, one at 100 from 60. The start is never
    // beyond the end of either string, so substr does not throw.
    const std::size_t from = at < 40 ? 0 : at - 40;
    return "at byte " + std::to_string(at) + ": got ..." + got.substr(from, 120) + " expected ..." +
           expected.substr(from, 120);
}

// Appends whole units only, so the result may be longer than asked: "ab" repeated to 5 gives 6
// bytes. The unit must not be empty, or the loop would not end.
std::string repeat_to(std::string_view unit, std::size_t size) {
    std::string out;
    while (out.size() < size) out += unit;
    return out;
}

TEST(XmlReader, LongRunsOfAStreamedDocumentComeInPieces) {
    // Two and a half pieces, so a run of this length needs at least three events when none may be
    // longer than a piece.
    const std::size_t n = XmlReader::piece_size * 5 / 2;
    // Each long run contains near misses of its own terminator, and line ends or multi-byte
    // characters where a cut may fall. The DOCTYPEs hide "]>" inside quotes and an apostrophe
    // inside a comment. The short "<?a?>" and "<c/>" keep runs of one kind apart for
    // joined_pieces.
    const std::string doc =
        "<?xml version=\"1.0\"?><?pi " + repeat_to("?x\r\n", n) + "?>"
        "<!DOCTYPE r [<!ENTITY e \"" + repeat_to("]>'", n) + "\">]><?a?>"
        "<!DOCTYPE" + std::string(n, ' ') + "s [" + repeat_to("<!-- ' -->", n) + "]>"
        "<r>" + repeat_to("ab\r\n\xe2\x82\xac\xc3\xa9\r", n) + "<c/>" + std::string(n, ' ') +
        "<![CDATA[" + repeat_to("]]x\r\n\xc3\xa9", n) + "]]><!--" + repeat_to("-x-\r", n) + "--><c/>"
        "<!--" + std::string(n, '-') + "--></r>";
    // The in-place transcript serves as the reference, since that road delivers each run whole, as
    // the last check of this test confirms.
    const std::string expected = in_place(doc);
    for (const std::size_t buffer : {XmlReader::min_buffer_size, std::size_t{8192}}) {
        for (const std::size_t step : {std::size_t{4096}, std::size_t{65537}}) {
            SCOPED_TRACE(std::to_string(buffer) + " " + std::to_string(step));
            XmlReader xml(std::make_unique<test::TrickleReader>(doc, step), buffer);
            const Pieces got = joined_pieces(xml);
            EXPECT_EQ(difference(got.transcript, expected), "");
            // Eight runs are at least n bytes long: one processing instruction, two DOCTYPEs, two
            // texts, one CDATA section and two comments. Each needs three events or more, so at
            // least 8 * 2 = 16 of them continue a run.
            EXPECT_GE(got.pieces, 16u);
            EXPECT_LE(got.longest, XmlReader::piece_size);
            EXPECT_TRUE(got.utf8);
            EXPECT_FALSE(got.cut_in_line_end);
        }
    }
    // In place, nothing is cut.
    XmlReader whole(doc);
    // This also proves that the document has no two neighbouring runs of one kind, which
    // joined_pieces would have counted as a piece.
    EXPECT_EQ(joined_pieces(whole).pieces, 0u);
}

TEST(XmlReader, APieceOfTranscodedInputIsWholeUtf8) {
    std::u16string wide = u"<r>";
    std::string narrow = "<r>";
    // Both forms are built side by side. One turn adds 7 UTF-16 units but 12 bytes of UTF-8, so
    // the two piece lengths of units grow to more than three piece lengths once converted, enough
    // to force several cuts.
    while (wide.size() < XmlReader::piece_size * 2) {
        wide += u"a\u00e9\u20ac\U0001F600\r\n";
        narrow += "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\r\n";
    }
    wide += u"</r>";
    narrow += "</r>";
    for (const bool little : {true, false}) {
        const std::string encoded = utf16(wide, little, true);
        XmlReader xml(std::make_unique<test::TrickleReader>(encoded, 4096), 8192);
        const Pieces got = joined_pieces(xml);
        // Compares with the UTF-8 form parsed in place, so the conversion and the joining are
        // checked together.
        EXPECT_EQ(difference(got.transcript, in_place(narrow)), "");
        EXPECT_GE(got.pieces, 2u);
        EXPECT_TRUE(got.utf8);
        EXPECT_FALSE(got.cut_in_line_end);
    }
}

// A run that the input ends inside ends, after its pieces, as it does in
// place: in the same error, at the run's start (a text simply ends).
TEST(XmlReader, ARunCutShortAfterItsPiecesEndsAsInPlace) {
    // Three pieces long, so pieces have already been handed out by the time the reader finds that
    // the run has no end.
    const std::string long_run(XmlReader::piece_size * 3, 'x');
    // Cuts after the last separator, which is 3 bytes long. Only the ending can be compared: in
    // place an unfinished comment gives just its error, while streamed it gives some pieces first.
    const auto last_event = [](const std::string& transcript) {
        const std::size_t bar = transcript.rfind(" | ");
        return bar == std::string::npos ? transcript : transcript.substr(bar + 3);
    };
    // A DOCTYPE's pieces take every byte of a full buffer: these two end
    // where a piece does.
    const std::string to_a_piece_end = "<!DOCTYPE r [" + long_run.substr(13);
    const std::string blank_doctype = "<!DOCTYPE" + std::string(XmlReader::piece_size * 3 - 9, ' ');
    for (const std::string& doc : {"<r><!--" + long_run, "<r><![CDATA[" + long_run, "<?pi " + long_run,
                                   "<!DOCTYPE r [" + long_run, "<r>" + long_run, to_a_piece_end, blank_doctype}) {
        SCOPED_TRACE(doc.substr(0, 12));
        XmlReader xml(std::make_unique<test::TrickleReader>(doc, 65536), 8192);
        const Pieces got = joined_pieces(xml);
        const std::string expected = last_event(in_place(doc));
        EXPECT_EQ(last_event(got.transcript), expected);
        // White space after the keyword is not part of a DOCTYPE's text, so a document with
        // nothing but blanks there is not required to produce pieces.
        if (doc != blank_doctype) {
            EXPECT_GE(got.pieces, 2u);
        }
        // Only the plain text document has an x at index 3, and it must end in Eof; the others
        // must end in an error that names a position. This keeps the comparison above from passing
        // on two equal but wrong endings.
        EXPECT_NE(expected.find(doc.size() > 3 && doc[3] == 'x' ? "Eof" : "(at byte "), std::string::npos);
    }
}

TEST(XmlReader, Utf16DocumentsMatchTheirUtf8Form) {
    const std::string doc = random_document(7, 5000);
    const std::string expected = in_place(doc);
    std::u16string wide;
    // A small decoder for input known to be valid UTF-8: it does not check continuation bytes or
    // the length that is left. The document must therefore not be cut in the middle of a
    // character.
    for (std::size_t i = 0; i < doc.size();) {
        // The cast matters where char is signed: a byte such as 0xE2 would be negative and match
        // none of the ranges below.
        const auto c = static_cast<unsigned char>(doc[i]);
        char32_t cp = c;
        std::size_t n = 1;
        // The lead byte gives the length and the top bits, tested from the longest form down. For
        // E2 82 AC the value starts as 2, becomes 0x82 after the second byte and 0x20AC after the
        // third.
        if (c >= 0xF0) { cp = c & 0x07; n = 4; }
        else if (c >= 0xE0) { cp = c & 0x0F; n = 3; }
        else if (c >= 0xC0) { cp = c & 0x1F; n = 2; }
        for (std::size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(doc[i + k]) & 0x3F);
        i += n;
        // Splits a character above U+FFFF into a surrogate pair. For U+1F600 the offset is 0xF600,
        // whose upper ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            wide += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<char16_t>(cp);
        }
    }
    for (const bool little : {true, false}) {
        // The declaration inside still says UTF-8, so the byte order mark has to win over the
        // label for the transcripts to match.
        const std::string encoded = utf16(wide, little, true);
        EXPECT_EQ(in_place(encoded), expected);
        // An odd step splits code units between two reads, so the reader has to keep a single byte
        // until its partner arrives.
        EXPECT_EQ(streamed(encoded, 31), expected);
    }
}

TEST(XmlReader, ReadsAZipEntryAndComparesLocalNames) {
    auto zip = ZipArchive::open(std::make_unique<MemorySource>(test::load_file(test::data_path("zip/deflated.zip"))))
                   .value();
    XmlReader xml(zip.open_entry("xl/worksheets/sheet1.xml").value());
    std::size_t starts = 0, values = 0;
    double sum = 0;
    bool in_v = false;
    for (;;) {
        const XmlEvent& ev = *xml.next().value();
        if (ev.is_eof()) break;
        if (ev.is_start()) {
            ++starts;
            // Set anew by each start tag, so only text directly after the start of a v element is
            // added up. The local name is used so that a prefixed element would count too.
            in_v = ev.local_name() == "v";
        } else if (ev.kind == XmlEventKind::Text && in_v) {
            sum += std::stod(std::string(ev.text));
            // Counts text events, not elements: a number delivered in two parts would be counted
            // twice and give a wrong sum, so the totals below also show that values arrive whole.
            ++values;
        } else if (ev.is_end()) {
            in_v = false;
        }
    }
    EXPECT_EQ(starts, 2u + 400u * 11u);
    EXPECT_EQ(values, 2000u);
    // Works out to 5 * (561400 + 100) = 2807500. A lost or repeated value changes it even where
    // the counts still agree.
    EXPECT_DOUBLE_EQ(sum, 5 * (7.0 * 400 * 401 / 2 + 0.25 * 400));
}

TEST(XmlEvent, LocalNamesAndDebugStrings) {
    XmlEvent ev;
    ev.kind = XmlEventKind::Start;
    for (const auto& [name, local] : {std::pair<const char*, const char*>{"x:row", "row"},
                                      {"row", "row"},
                                      {"a:b:c", "b:c"},
                                      {":v", "v"},
                                      {"", ""}}) {
        ev.name = name;
        EXPECT_EQ(ev.local_name(), local);
    }
    XmlEvent text;
    text.kind = XmlEventKind::Text;
    // The newline, tab and backslash are written as escapes while the space stays as it is, so
    // white space is visible in the transcripts and an escape cannot be mistaken for literal text.
    text.text = "\n\t\\ x";
    EXPECT_EQ(debug_string(text), "Text(\\n\\t\\\\ x)");
    // A default-constructed event is an Eof event.
    EXPECT_EQ(debug_string(XmlEvent{}), "Eof");
    // Only the leading kind name is compared for these, so the form of the rest of the rendering
    // is left open.
    for (const auto kind : {XmlEventKind::Empty, XmlEventKind::GeneralRef, XmlEventKind::DocType})
        EXPECT_EQ(debug_string(XmlEvent{kind, "n", "", ""}).substr(0, xml_event_kind_name(kind).size()),
                  xml_event_kind_name(kind));
}

TEST(XmlText, LineEndsAreNormalised) {
    std::string scratch;
    const std::string_view plain = "a\nb";
    // Equal addresses show that text without a CR is returned as the same view, with no copy.
    // Otherwise the result may lie in scratch, which must then outlive it.
    EXPECT_EQ(text_content(plain, scratch).data(), plain.data());
    // A CR LF pair counts as one line end and a CR alone as another. The tail "\n\r\r\n" is LF,
    // CR, CR LF and so gives three line feeds.
    EXPECT_EQ(text_content("a\r\nb\rc\n\r\r\n", scratch), "a\nb\nc\n\n\n");
    std::string out = "x";
    // Adds to what the string already holds, and a CR as the very last byte is still turned into a
    // line feed.
    append_text_content("\r", out);
    EXPECT_EQ(out, "x\n");
}

TEST(XmlText, UnescapingAndReferences) {
    std::string scratch;
    const std::string_view plain = "no references";
    EXPECT_EQ(unescape(plain, scratch)->data(), plain.data());
    // The replaced text is not scanned again: "&amp;amp;" yields "&amp;" and not a bare ampersand.
    EXPECT_EQ(unescape("a&lt;b&#65;&#x42;&quot;&apos;&gt;&amp;amp;", scratch).value(), "a<bAB\"'>&amp;");
    // An unknown name reports a half-open byte range, 0..5 for the five bytes of "&foo;". The
    // numeric rows cover a surrogate, zero, 1114112, which is one past 10FFFF, a capital X,
    // missing or wrong digits, and a number too long for an integer.
    const std::pair<const char*, const char*> errors[] = {
        {"&foo;", "at 0..5: unrecognized entity `&foo;`"},
        {"x&amp", "at 1: `&` does not begin a complete reference (`&name;`)"},
        {"&;", "at 0: `&` does not begin a complete reference (`&name;`)"},
        {"&#xD800;", "invalid character reference: #xD800"},
        {"&#;", "invalid character reference: #"},
        {"&#x;", "invalid character reference: #x"},
        {"&#X41;", "invalid character reference: #X41"},
        {"&#1114112;", "invalid character reference: #1114112"},
        {"&#0;", "invalid character reference: #0"},
        {"&#12a;", "invalid character reference: #12a"},
        {"&#99999999999999999999;", "invalid character reference: #99999999999999999999"},
    };
    for (const auto& [raw, message] : errors) {
        SCOPED_TRACE(raw);
        auto r = unescape(raw, scratch);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), message);
        EXPECT_EQ(r.error().kind(), XmlErrorKind::Escape);
    }

    // Without a leading "#" the call succeeds with an empty optional, meaning that this is not a
    // character reference. A malformed or out-of-range number is a failure instead, so callers
    // have three outcomes to tell apart.
    EXPECT_EQ(resolve_char_ref("amp").value(), std::nullopt);
    EXPECT_EQ(resolve_char_ref("").value(), std::nullopt);
    EXPECT_EQ(resolve_char_ref("#65").value(), U'A');
    EXPECT_EQ(resolve_char_ref("#x1F600").value(), U'\U0001F600');
    EXPECT_EQ(resolve_char_ref("#x10FFFF").value(), U'\U0010FFFF');
    EXPECT_FALSE(resolve_char_ref("#x110000").has_value());

    std::string text;
    ASSERT_TRUE(append_entity("lt", text).has_value());
    ASSERT_TRUE(append_entity("#233", text).has_value());
    EXPECT_EQ(text, "<\xc3\xa9");
    auto unknown = append_entity("nbsp", text);
    ASSERT_FALSE(unknown.has_value());
    // The function receives only the name and not its place in a document, so the range in the
    // message is 0..0.
    EXPECT_EQ(unknown.error().message(), "at 0..0: unrecognized entity `&nbsp;`");
}

TEST(XmlError, FamiliesAndPayloads) {
    // Each family keeps its own payload, which can be read back after checking kind; the message
    // puts the family's prefix before the payload's text.
    const XmlError attr = XmlError::attribute(XmlAttrError{XmlAttrErrorKind::UnquotedValue, 2});
    EXPECT_EQ(attr.kind(), XmlErrorKind::Attribute);
    EXPECT_EQ(attr.attr_error().position, 2u);
    EXPECT_EQ(attr.message(), "error while parsing attribute: position 2: attribute value must be enclosed in "
                              "`\"` or `'`");
    const XmlError io = XmlError::io(IoError::unexpected_eof());
    EXPECT_EQ(io.message(), "I/O error: failed to fill whole buffer");
    EXPECT_EQ(io.io_error().kind(), IoErrorKind::UnexpectedEof);
}

// A reader whose second read fails: the parser passes the I/O error on.
class FailingReader final : public ByteReader {
public:
    // The first call delivers one "<" and later ones fail. The parser is then in the middle of a
    // tag and has to ask again, so the failure must surface as an I/O error and not as a tag that
    // was never closed.
    Result<std::size_t, IoError> read(std::span<std::uint8_t> out) override {
        if (calls_++ > 0) return fail(IoError::other("disk on fire"));
        out[0] = '<';
        return std::size_t{1};
    }

private:
    int calls_ = 0;
};

TEST(XmlReader, ReaderErrorsBecomeIoErrors) {
    FailingReader input;
    // Built from a reference, so the reader does not own the input, which is declared first and so
    // outlives it.
    XmlReader xml(input);
    const auto ev = xml.next();
    ASSERT_FALSE(ev.has_value());
    EXPECT_EQ(ev.error().message(), "I/O error: disk on fire");
    EXPECT_EQ(ev.error().kind(), XmlErrorKind::Io);
}


// The 32-byte scans of the fast path, in whichever form this build has
// (vector or scalar), against their definitions, on every mix of the bytes
// they look for: start tags made of quotes, ">" and filler.
TEST(XmlScan, ThirtyTwoByteScansAgreeWithTheirDefinitions) {
    // Null means that the scan cannot settle the tag, not that there is no end. A single quote
    // gives up at once, even inside double quotes, and so does a ">" inside double quotes. For
    // a="1"> the result points at index 5.
    const auto tag_end = [](const char* p) -> const char* {
        bool in_double = false;
        for (int i = 0; i < 32; ++i) {
            if (p[i] == '"') in_double = !in_double;
            if (p[i] == '\'') return nullptr;
            if (p[i] == '>') return in_double ? nullptr : p + i;
        }
        return nullptr;
    };
    const auto text_end = [](const char* p) -> const char* {
        for (int i = 0; i < 32; ++i)
            if (p[i] == '<' || p[i] == '&') return p + i;
        return nullptr;
    };
    std::mt19937 rng(11);
    const char alphabet[] = {'a', ' ', '=', '"', '\'', '>', '<', '&', '/'};
    // Larger than the 32 bytes the scans are defined on, so the tail holds random bytes too, and a
    // hit there must not be reported.
    char block[48];
    for (int round = 0; round < 200000; ++round) {
        // Mostly filler, so that hits land anywhere in both halves.
        const unsigned density = 1 + rng() % 16;
        // The density runs from 1 to 16 sixteenths, so some blocks are almost entirely the letter
        // a and others are drawn wholly from the alphabet.
        for (char& c : block) c = (rng() % 16 < density) ? alphabet[rng() % sizeof alphabet] : 'a';
        const std::string shown(block, 32);
        // Compares addresses, so the scan must find the same byte and not just agree that there is
        // one. The ASSERT stops at the first mismatch and prints the block.
        ASSERT_EQ(xml_detail::tag_end_32(block), tag_end(block)) << shown;
        ASSERT_EQ(xml_detail::find_text_end_32(block), text_end(block)) << shown;
    }
}

// The wider start-tag scan of the fast path (long attribute lists), for
// every width it is asked for, against its definition.
TEST(XmlScan, StartTagScansOfEveryWidthAgreeWithTheirDefinition) {
    const auto tag_end = [](const char* p, int bytes) -> const char* {
        bool in_double = false;
        for (int i = 0; i < bytes; ++i) {
            if (p[i] == '"') in_double = !in_double;
            if (p[i] == '\'') return nullptr;
            if (p[i] == '>') return in_double ? nullptr : p + i;
        }
        return nullptr;
    };
    std::mt19937 rng(12);
    const char alphabet[] = {'a', ' ', '=', '"', '\'', '>'};
    // Seven blocks of 16 bytes, the widest scan tried below.
    char block[112];
    for (int round = 0; round < 100000; ++round) {
        // Special bytes make up between 1 and 24 in 96, sparser than in the test before. With more
        // of them a long scan would nearly always be decided in its first block.
        const unsigned density = 1 + rng() % 24;
        for (char& c : block) c = (rng() % 96 < density) ? alphabet[rng() % sizeof alphabet] : 'a';
        // The width is passed as a number of 16-byte blocks from 1 to 7, while the definition
        // takes the same width in bytes.
        const int blocks = 1 + static_cast<int>(rng() % 7);
        ASSERT_EQ(xml_detail::tag_end_within(block, blocks), tag_end(block, 16 * blocks))
            << std::string(block, 16 * blocks);
    }
}

TEST(XmlReader, TakeTextChildIsTheFourEventsItReplaces) {
    const std::string pad = "<!--" + std::string(200, '.') + "-->";
    struct ChildCase {
        std::string content;  // after "<c>"
        bool taken;
    };
    // The child is taken only when its text is 1 to 32 bytes with no reference or nested element
    // and the tags match the given strings byte for byte. One space inside a tag is enough to
    // refuse it. A ">" or a line end in the text does no harm.
    const std::vector<ChildCase> cases = {
        {"<v>12</v></c>", true},
        {"<v>a>b\r\n</v></c>", true},
        {"<v>" + std::string(32, '7') + "</v></c>", true},
        {"<v>" + std::string(33, '7') + "</v></c>", false},  // beyond what the fast path sees
        {"<v></v></c>", false},
        {"<v>&amp;</v></c>", false},
        {"<v>1&amp;</v></c>", false},
        {"<v><w/></v></c>", false},
        {"<v/></c>", false},
        {"<v >1</v></c>", false},
        {"<v>1</v ></c>", false},
        {"<v>1</v></c >", false},
        {"<v>1</v><f/></c>", false},
        {"<w>1</w></c>", false},
    };
    for (const bool padded : {true, false}) {
        for (const auto& c : cases) {
            const std::string doc = "<r><c>" + c.content + "<n/>" + (padded ? pad : "") + "</r>";
            // Two readers over the same document: one tries the shortcut, the other goes event by
            // event and serves as the reference. Both are first moved past the start tags of r and
            // c.
            XmlReader fast{std::string_view(doc)};
            XmlReader events{std::string_view(doc)};
            for (XmlReader* x : {&fast, &events}) {
                ASSERT_TRUE(x->next().has_value());
                ASSERT_TRUE(x->next().has_value());
            }
            const std::uint64_t before = fast.position();
            std::string_view text;
            const bool taken = fast.take_text_child("<v>", "</v></c>", text);
            // Without the padding the child is refused even where its form fits, because too few
            // bytes follow it for the fast path.
            EXPECT_EQ(taken, c.taken && padded) << c.content << " padded " << padded;
            if (taken) {
                EXPECT_EQ(debug_string(*events.next().value()), "Start(v)");
                const XmlEvent* t = events.next().value();
                // The text from the shortcut is raw like that of the event, with its CR LF
                // unchanged. It is compared before the fast reader is called again, as it is only
                // a view.
                EXPECT_TRUE(t->kind == XmlEventKind::Text && t->text == text) << c.content;
                EXPECT_EQ(debug_string(*events.next().value()), "End(v)");
                EXPECT_EQ(debug_string(*events.next().value()), "End(c)");
            } else {
                EXPECT_EQ(fast.position(), before) << c.content;
            }
            // From here on both readers give the same events, to the end.
            EXPECT_EQ(fast.position(), events.position()) << c.content;
            for (;;) {
                auto a = fast.next();
                auto b = events.next();
                // Must stop the test when the two differ, since the lines below take the value or
                // the error of both.
                ASSERT_EQ(a.has_value(), b.has_value()) << c.content;
                if (!a) {
                    EXPECT_EQ(a.error(), b.error());
                    break;
                }
                EXPECT_EQ(debug_string(*a.value()), debug_string(*b.value())) << c.content;
                if (a.value()->is_eof()) break;
            }
        }
    }
}

// The accept test is asked about the text and refuses without consuming;
// with the general road alone the child is never taken.
TEST(XmlReader, TakeTextChildAcceptAndGeneralRoad) {
    // The 200 blanks supply the room that the fast path needs, so that only the mode decides
    // whether the child is taken.
    const std::string doc = "<r><c><v>12</v></c><n/>" + std::string(200, ' ') + "</r>";
    enum Mode { Accepted, Refused, GeneralOnly };
    for (const Mode mode : {Accepted, Refused, GeneralOnly}) {
        XmlReader x{std::string_view(doc)};
        if (mode == GeneralOnly) x.use_general_path_only();
        ASSERT_TRUE(x.next().has_value());
        ASSERT_TRUE(x.next().has_value());
        const std::uint64_t before = x.position();
        std::string_view text, asked;
        // The accept function sees the text before anything is consumed. It records its argument,
        // so an empty value afterwards shows that it was never called.
        const bool taken = x.take_text_child("<v>", "</v></c>", text, [&](std::string_view t) {
            asked = t;
            return mode == Accepted;
        });
        EXPECT_EQ(taken, mode == Accepted) << mode;
        EXPECT_EQ(asked, mode == GeneralOnly ? "" : "12") << mode;
        if (taken) EXPECT_EQ(text, "12");
        else EXPECT_EQ(x.position(), before) << mode;
        // After a taken child the next event is the sibling n. After a refusal it is the child's
        // own start tag, so the caller can go on with ordinary events as if it had not asked.
        EXPECT_EQ(debug_string(*x.next().value()), taken ? "Start(n)" : "Start(v)") << mode;
    }
}

}  // namespace
}  // namespace lorvane::platform
