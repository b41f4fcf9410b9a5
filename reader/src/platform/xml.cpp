/*
 * A pull parser for XML that returns one event per call, its name and text being views into the
 * reader's buffer. Input is decoded to UTF-8 and validated before it is tokenized; undecodable
 * bytes cut the buffer short, and their error waits until the tokens before them are used up.
 * next_slow brings the cursor and pos_ into step around next_general, which loops between
 * scan_general and refill until a token is complete. Long runs come out in pieces, carried on by
 * scan_section. The free functions resolve references and line ends in raw text.
 */
#include "platform/xml.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/text_format.hpp"
#include "platform/utf8.hpp"

#include "platform/vector_scan.hpp"

namespace lorvane::platform {

// --- errors -------------------------------------------------------------------

namespace {

std::string at_byte(std::string_view detail, std::uint64_t position) {
    return format("{} (at byte {})", detail, position);
}

}  // namespace

// The error carries the IoError itself beside the message made from it.
XmlError XmlError::io(const IoError& e) {
    XmlError x(XmlErrorKind::Io, format("I/O error: {}", e.message()));
    x.io_ = e;
    return x;
}

XmlError XmlError::syntax(std::string_view detail, std::uint64_t position) {
    return XmlError(XmlErrorKind::Syntax, format("syntax error: {}", at_byte(detail, position)));
}

XmlError XmlError::ill_formed(std::string_view detail, std::uint64_t position) {
    return XmlError(XmlErrorKind::IllFormed,
                    format("ill-formed document: {}", at_byte(detail, position)));
}

XmlError XmlError::attribute(const XmlAttrError& e) {
    XmlError x(XmlErrorKind::Attribute, format("error while parsing attribute: {}", e.message()));
    x.attr_ = e;
    return x;
}

// The name may be a label taken from the document, which choose_encoding passes through
// printable_label first.
XmlError XmlError::encoding(std::string_view encoding_name, std::uint64_t position) {
    return XmlError(XmlErrorKind::Encoding,
                    format("cannot decode input using {}", at_byte(encoding_name, position)));
}

XmlError XmlError::utf8(std::string_view detail, std::uint64_t position) {
    return XmlError(XmlErrorKind::Encoding,
                    format("cannot decode input using UTF-8: {}", at_byte(detail, position)));
}

// The range is half-open: unescape_into passes the offset of "&" and the one just past ";".
// append_entity sees only the name and passes 0 and 0.
XmlError XmlError::unrecognized_entity(std::uint64_t start, std::uint64_t end, std::string_view text) {
    return XmlError(XmlErrorKind::Escape,
                    format("at {}..{}: unrecognized entity `{}`", start, end, text));
}

// The position counts in whatever the caller scans: unescape_into gives an offset in its own raw
// string, scan_reference one in the document.
XmlError XmlError::unterminated_entity(std::uint64_t position) {
    return XmlError(XmlErrorKind::Escape,
                    format("at {}: `&` does not begin a complete reference (`&name;`)", position));
}

XmlError XmlError::invalid_char_ref(std::string_view text) {
    return XmlError(XmlErrorKind::Escape, format("invalid character reference: {}", text));
}

// --- events -------------------------------------------------------------------

std::string_view xml_event_kind_name(XmlEventKind kind) noexcept {
    switch (kind) {
        case XmlEventKind::Start: return "Start";
        case XmlEventKind::End: return "End";
        case XmlEventKind::Empty: return "Empty";
        case XmlEventKind::Text: return "Text";
        case XmlEventKind::CData: return "CData";
        case XmlEventKind::Comment: return "Comment";
        case XmlEventKind::Decl: return "Decl";
        case XmlEventKind::PI: return "PI";
        case XmlEventKind::DocType: return "DocType";
        case XmlEventKind::GeneralRef: return "GeneralRef";
        case XmlEventKind::Eof: return "Eof";
    }
    return "Eof";
}

namespace {

// Makes control bytes visible, so byte 1B prints as \x1b. Backslashes are doubled to keep a
// literal "\n" in the text apart from an escaped line feed; bytes of multi-byte characters pass
// through unchanged.
void append_escaped(std::string& out, std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char ch : bytes) {
        // As a signed char, a byte from 0x80 up would be negative and pass the test for control
        // bytes below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\x";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 15]);
                } else {
                    out.push_back(ch);
                }
        }
    }
}

}  // namespace

std::string debug_string(const XmlEvent& event) {
    std::string out(xml_event_kind_name(event.kind));
    switch (event.kind) {
        case XmlEventKind::Eof: return out;
        case XmlEventKind::Start:
        case XmlEventKind::Empty:
            out.push_back('(');
            append_escaped(out, event.name);
            // No separator is needed: attrs begins right after the name and still holds the white
            // space there, so element c with r="1" prints as Start(c r="1").
            append_escaped(out, event.attrs);
            break;
        case XmlEventKind::End:
        case XmlEventKind::GeneralRef:
            out.push_back('(');
            append_escaped(out, event.name);
            break;
        default:
            out.push_back('(');
            append_escaped(out, event.text);
            break;
    }
    out.push_back(')');
    return out;
}

// --- text helpers ---------------------------------------------------------------

void append_text_content(std::string_view raw, std::string& out) {
    std::size_t i = 0;
    for (;;) {
        const std::size_t cr = raw.find('\r', i);
        if (cr == std::string_view::npos) {
            out.append(raw.substr(i));
            return;
        }
        out.append(raw.substr(i, cr - i));
        out.push_back('\n');
        i = cr + 1;
        if (i < raw.size() && raw[i] == '\n') ++i;
    }
}

// The result views either raw or scratch, so it lasts only as long as the one it came from. raw
// must not itself be a view of scratch, which is cleared before raw is copied.
std::string_view text_content(std::string_view raw, std::string& scratch) {
    if (raw.find('\r') == std::string_view::npos) return raw;
    scratch.clear();
    append_text_content(raw, scratch);
    return scratch;
}

// Takes the text between "&" and ";" and has three outcomes: an empty optional when it does not
// begin with "#" and so is a named entity, an error when the number is malformed or out of range,
// and otherwise the code point. "#65" and "#x41" both give U+0041.
Result<std::optional<char32_t>, XmlError> resolve_char_ref(std::string_view name) {
    if (name.empty() || name[0] != '#') return std::optional<char32_t>();
    std::string_view digits = name.substr(1);
    unsigned base = 10;
    // Only a lower-case x marks hexadecimal, as in XML: "#X41" stays in base 10 and fails at the
    // X.
    if (!digits.empty() && digits[0] == 'x') {
        base = 16;
        digits.remove_prefix(1);
    }
    if (digits.empty()) return fail(XmlError::invalid_char_ref(name));
    std::uint32_t value = 0;
    for (const char ch : digits) {
        unsigned d;
        if (ch >= '0' && ch <= '9')
            d = static_cast<unsigned>(ch - '0');
        else if (base == 16 && ch >= 'a' && ch <= 'f')
            d = static_cast<unsigned>(ch - 'a' + 10);
        else if (base == 16 && ch >= 'A' && ch <= 'F')
            d = static_cast<unsigned>(ch - 'A' + 10);
        else
            return fail(XmlError::invalid_char_ref(name));
        value = value * base + d;
        // Checked after each digit rather than at the end, so a long run of digits cannot wrap the
        // 32-bit value: it is at most 0x10FFFF before the next multiplication, and 16 times that
        // still fits.
        if (value > 0x10FFFF) return fail(XmlError::invalid_char_ref(name));
    }
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return fail(XmlError::invalid_char_ref(name));
    return std::optional<char32_t>(static_cast<char32_t>(value));
}

namespace {

// The five entities XML predefines, or 0.
char predefined_entity(std::string_view name) noexcept {
    // The length picks the few names worth comparing. Zero can stand for "no match" because none
    // of the five entities is the NUL character.
    switch (name.size()) {
        case 2:
            if (name == "lt") return '<';
            if (name == "gt") return '>';
            break;
        case 3:
            if (name == "amp") return '&';
            break;
        case 4:
            if (name == "quot") return '"';
            if (name == "apos") return '\'';
            break;
        default: break;
    }
    return 0;
}

}  // namespace

// Takes a name without "&" and ";", as a GeneralRef event carries it. A name that is neither
// predefined nor a character reference is an error; entities declared in a DOCTYPE are not looked
// up.
Result<void, XmlError> append_entity(std::string_view name, std::string& out) {
    if (const char c = predefined_entity(name)) {
        out.push_back(c);
        return ok;
    }
    const auto ch = LV_TRY(resolve_char_ref(name));
    if (!ch) return fail(XmlError::unrecognized_entity(0, 0, format("&{};", name)));
    append_utf8(out, *ch);
    return ok;
}

// Copies the text between references and replaces each reference in turn. On failure, out keeps
// what was appended before the bad reference, so a caller that carries on must discard or trim it.
Result<void, XmlError> unescape_into(std::string_view raw, std::string& out) {
    std::size_t i = 0;
    for (;;) {
        const std::size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            return ok;
        }
        out.append(raw.substr(i, amp - i));
        const std::size_t semi = raw.find(';', amp + 1);
        // The ";" is looked for in all the rest of raw. So "a & b;" takes " b" as a name and
        // reports an unrecognized entity at 2..6, while "&;" or an "&" with no ";" after it ends
        // here.
        if (semi == std::string_view::npos || semi == amp + 1)
            return fail(XmlError::unterminated_entity(amp));
        const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
        if (const char c = predefined_entity(name)) {
            out.push_back(c);
        } else {
            const auto ch = LV_TRY(resolve_char_ref(name));
            if (!ch)
                return fail(XmlError::unrecognized_entity(amp, semi + 1, raw.substr(amp, semi + 1 - amp)));
            append_utf8(out, *ch);
        }
        i = semi + 1;
    }
}

// Text without "&" comes back as raw itself, uncopied; otherwise the result views scratch and
// lasts until scratch is next changed.
Result<std::string_view, XmlError> unescape(std::string_view raw, std::string& scratch) {
    if (raw.find('&') == std::string_view::npos) return raw;
    scratch.clear();
    LV_TRY_VOID(unescape_into(raw, scratch));
    return std::string_view(scratch);
}

// --- encodings ------------------------------------------------------------------

std::string_view xml_encoding_name(XmlEncoding encoding) noexcept {
    switch (encoding) {
        case XmlEncoding::Utf8: return "UTF-8";
        case XmlEncoding::Utf16Le: return "UTF-16LE";
        case XmlEncoding::Utf16Be: return "UTF-16BE";
        case XmlEncoding::Windows1252: return "windows-1252";
    }
    return "UTF-8";
}

namespace {

// windows-1252 bytes 0x80 to 0x9F; the five it leaves undefined map to the
// C1 control of the same value, as web browsers decode them.
constexpr std::array<char16_t, 32> cp1252_high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Like append_utf8, but into plain memory and without its checks: the caller must leave room for
// four bytes and pass a Unicode scalar value. decode_more tests the free space before each call
// and sorts out surrogates itself.
std::size_t put_utf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The encoding label of an XML declaration at the start of head, or empty.
std::string_view declared_encoding(std::string_view head) {
    // The declaration must be the very first thing in head. substr also copes with a head shorter
    // than five bytes.
    if (head.substr(0, 5) != "<?xml") return {};
    const std::size_t close = head.find("?>");
    if (close == std::string_view::npos) return {};
    // Searching only up to "?>" keeps the word "encoding" later in the document from being taken
    // for the declaration's. A declaration that does not close within head yields no label.
    const std::string_view decl = head.substr(0, close);
    std::size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    // Eight is the length of "encoding"; white space may stand on both sides of the "=".
    at += 8;
    while (at < decl.size() && is_xml_space(decl[at])) ++at;
    if (at >= decl.size() || decl[at] != '=') return {};
    ++at;
    while (at < decl.size() && is_xml_space(decl[at])) ++at;
    if (at >= decl.size() || (decl[at] != '"' && decl[at] != '\'')) return {};
    // The value ends at the same kind of quote that opened it.
    const char quote = decl[at++];
    const std::size_t end = decl.find(quote, at);
    if (end == std::string_view::npos) return {};
    return decl.substr(at, end - at);
}

// A label from the file, fit to appear in a message.
std::string printable_label(std::string_view label) {
    // At most 40 bytes are kept and anything but visible ASCII becomes "?", so a long or binary
    // label cannot flood or garble the message.
    std::string out;
    for (const char c : label.substr(0, 40))
        out.push_back((c >= 0x21 && c <= 0x7E) ? c : '?');
    return out;
}

// Only the label is folded to lower case, so the names must be given in lower case to match.
bool label_is(std::string_view label, std::initializer_list<std::string_view> names) {
    for (const std::string_view n : names) {
        if (n.size() != label.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < n.size() && same; ++i) same = ascii_lower(label[i]) == n[i];
        if (same) return true;
    }
    return false;
}

// A byte reader over memory the caller keeps alive.
class SpanReader final : public ByteReader {
public:
    explicit SpanReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Hands out as much as fits and moves on. Once all bytes are gone it returns 0, which
    // read_input takes as the end of input.
    Result<std::size_t, IoError> read(std::span<std::uint8_t> out) override {
        const std::size_t n = std::min(out.size(), bytes_.size() - pos_);
        // An empty span may have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (n > 0) std::memcpy(out.data(), bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

// --- scanning -------------------------------------------------------------------

using namespace xml_detail;

constexpr const char* tag_unclosed = "tag not closed: `>` not found before end of input";


// PERF NOTES: text runs, closing tags and attribute lists are searched
// sixteen bytes at a time for the few bytes that end them.  Most runs in
// sheet XML are shorter than that, so the first block usually answers; the
// byte loops only finish the last bytes of the buffer.
inline const char* find_byte(const char* p, const char* end, char c) {
#if LORVANE_SSE2
    const __m128i needle = _mm_set1_epi8(c);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Each matching byte sets one bit, the lowest address in the lowest bit, so the trailing
        // zeros count up to the first match: matches at bytes 3 and 9 give m = 0x208 and offset 3.
        const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(v, needle));
        if (m) return p + __builtin_ctz(static_cast<unsigned>(m));
        p += 16;
    }
#endif
    while (p < end && *p != c) ++p;
    return p;
}

// Finds the "<" or "&" that ends a text run, or returns end. Both comparisons are merged into one
// mask, so whichever byte comes first wins.
inline const char* find_text_end(const char* p, const char* end) {
#if LORVANE_SSE2
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i amp = _mm_set1_epi8('&');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int m = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)));
        if (m) return p + __builtin_ctz(static_cast<unsigned>(m));
        p += 16;
    }
#endif
    while (p < end && *p != '<' && *p != '&') ++p;
    return p;
}

// The ">" that closes a start tag whose attributes begin at p, skipping
// quoted values (which may hold ">"), or end.
const char* find_tag_end_exact(const char* p, const char* end) {
    for (;;) {
        while (p < end && !(cls(*p) & (c_gt | c_quote))) ++p;
        if (p == end || *p == '>') return p;
        // Jumps to the partner of the quote at p. If there is none, any later ">" counts as part
        // of the value, and the caller must read more or report the tag as unclosed.
        const char* close = find_byte(p + 1, end, *p);
        if (close == end) return end;
        p = close + 1;
    }
}

// Does [p, end) begin with lit?  Partial: it might, but the bytes end first.
enum class Prefix : unsigned char { Yes, No, Partial };
// With fold_case, ASCII letters of the input match lit's upper-case letters.
Prefix starts_with(const char* p, const char* end, std::string_view lit, bool fold_case = false) {
    const std::size_t have = static_cast<std::size_t>(end - p);
    const std::size_t n = std::min(have, lit.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char c = fold_case && p[i] >= 'a' && p[i] <= 'z' ? static_cast<char>(p[i] - 32) : p[i];
        if (c != lit[i]) return Prefix::No;
    }
    // Everything present matched. "<!-" is Partial against "<!--", so the scanner waits for more,
    // but No against "<!DOCTYPE".
    return have >= lit.size() ? Prefix::Yes : Prefix::Partial;
}

constexpr const char* comment_unclosed = "comment not closed: `-->` not found before end of input";
constexpr const char* cdata_unclosed = "CDATA not closed: `]]>` not found before end of input";
constexpr const char* doctype_unclosed = "DOCTYPE not closed: `>` not found before end of input";
constexpr const char* pi_unclosed = "processing instruction not closed: `?>` not found before end of input";

// The ">" that ends a DOCTYPE, scanning from p with the quote and the
// bracket depth it stands in (both carried on when the scan reaches end):
// the first ">" outside quotes and outside the internal subset's brackets;
// the subset itself is not interpreted.
const char* doctype_end(const char* p, const char* end, char& quote, std::size_t& brackets) {
    for (; p < end; ++p) {
        const char c = *p;
        // Inside a literal only its own quote matters; brackets and ">" there are passed over.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            // A "]" with no open "[" is ignored, since lowering the unsigned count below zero
            // would wrap it and no ">" would then end the scan.
            if (brackets) --brackets;
        } else if (c == '>' && brackets == 0) {
            break;
        }
    }
    return p;
}

// The ">" of a processing instruction's "?>" whose "?" lies at or after
// min, searching from p; or end.
const char* pi_end(const char* p, const char* end, const char* min) {
    for (;;) {
        const char* gt = find_byte(p, end, '>');
        // min keeps the opener's "?" from serving as the closer's: in "<?>" the "?" lies before
        // min, so the search goes on. It also keeps gt[-1] from being read before the run.
        if (gt == end || (gt - 1 >= min && gt[-1] == '?')) return gt;
        p = gt + 1;
    }
}

// The first ">" at or after from whose two preceding bytes are a, b and lie
// at or after min (the end of "-->", "]]>"), or end.
const char* find_closer(const char* from, const char* end, const char* min, char a, char b) {
    for (const char* s = from;;) {
        const char* gt = find_byte(s, end, '>');
        if (gt == end) return end;
        // Both bytes before ">" must belong to the content. In "<!--->" the ">" lies one byte past
        // min, so the opener's dashes do not close the comment.
        if (gt - min >= 2 && gt[-2] == a && gt[-1] == b) return gt;
        s = gt + 1;
    }
}

}  // namespace

// --- reader: construction and input ---------------------------------------------

XmlReader::XmlReader(std::unique_ptr<ByteReader> input, std::size_t buffer_size)
    : owned_input_(std::move(input)),
      input_(owned_input_.get()),
      buffer_size_(std::max(buffer_size, min_buffer_size)) {
    // A missing input is a mistake in the calling code, not in the document, so it throws instead
    // of becoming an XmlError.
    if (!input_) throw InternalFault("XmlReader without an input");
}

XmlReader::XmlReader(ByteReader& input, std::size_t buffer_size)
    : input_(&input), buffer_size_(std::max(buffer_size, min_buffer_size)) {}

// The bytes are not copied, whether they are tokenized in place or decoded through a SpanReader,
// so they must outlive the reader.
XmlReader::XmlReader(std::span<const std::uint8_t> bytes) { init_memory(bytes); }

XmlReader::XmlReader(std::string_view bytes)
    : XmlReader(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size())) {}

// Starts in the middle of a document, taken to be UTF-8 with no look at a mark or a declaration.
// The offset keeps reported positions those of the whole document, and the depth lets end tags
// close elements opened before this point: with depth 3, three unmatched end tags are accepted and
// a fourth is an error.
XmlReader::XmlReader(std::span<const std::uint8_t> bytes, XmlResume at) {
    started_ = true;
    encoding_ = XmlEncoding::Utf8;
    buf_ = reinterpret_cast<const char*>(bytes.data());
    len_ = bytes.size();
    base_ = at.offset;
    depth_ = least_depth_ = at.depth;
    cur_ = buf_;
    // With eof_ set no scan asks for more bytes, so refill is not reached. It must not be: compact
    // and grow work on store_, which is not allocated when buf_ points at the caller's memory.
    eof_ = input_done_ = true;
    (void)validate(true);  // never fails: bad input is deferred
}

XmlReader::XmlReader(ByteReader& input, XmlResume at, std::size_t buffer_size)
    : input_(&input), buffer_size_(std::max(buffer_size, min_buffer_size)) {
    // Set here so that the first refill reads on directly instead of going through start_stream,
    // which would look for a mark and a declaration.
    started_ = true;
    encoding_ = XmlEncoding::Utf8;
    base_ = at.offset;
    depth_ = least_depth_ = at.depth;
    init_buffer();
}

XmlReader::~XmlReader() = default;
// The heap block of store_ keeps its address when it changes owner, so buf_, cur_ and the views
// into it still hold. An event pointer returned earlier still points into the old reader.
XmlReader::XmlReader(XmlReader&&) noexcept = default;
XmlReader& XmlReader::operator=(XmlReader&&) noexcept = default;

void XmlReader::init_memory(std::span<const std::uint8_t> bytes) {
    started_ = true;
    std::size_t bom = 0;
    auto chosen = choose_encoding(bytes, bom);
    if (!chosen) {
        // A constructor has no result to return, so the error is stored and next_general reports
        // it when first called.
        failed_ = true;
        error_ = std::move(chosen).error();
        eof_ = true;
        return;
    }
    if (encoding_ != XmlEncoding::Utf8) {
        // Transcoded input streams through the buffer like any reader's.
        owned_input_ = std::make_unique<SpanReader>(bytes.subspan(bom));
        input_ = owned_input_.get();
        // SpanReader starts after the mark, but positions in decoding errors count from the start
        // of the input.
        raw_offset_ = bom;
        init_buffer();
        return;
    }
    buf_ = reinterpret_cast<const char*>(bytes.data());
    len_ = bytes.size();
    // Skipping the mark through pos_ keeps it out of the first event while offsets still count its
    // three bytes.
    pos_ = validated_ = bom;
    cur_ = buf_ + pos_;
    eof_ = input_done_ = true;
    (void)validate(true);  // never fails: bad input is deferred
}

void XmlReader::init_buffer() {
    cap_ = buffer_size_;
    store_.reset(new char[cap_]);
    buf_ = store_.get();
    cur_ = buf_ + pos_;
    // The raw buffer is made here only if the encoding is already known to need decoding;
    // start_stream learns that later and makes its own.
    if (encoding_ != XmlEncoding::Utf8) {
        raw_cap_ = buffer_size_;
        raw_.reset(new std::uint8_t[raw_cap_]);
    }
}

// Keeps reading until n bytes have come or the input ends, since one read may give fewer than
// asked. Only a read of zero bytes sets input_done_, so input that exactly fills the buffer is
// found to be at its end on the next call.
Result<std::size_t, XmlError> XmlReader::read_input(std::uint8_t* dst, std::size_t n) {
    std::size_t got = 0;
    while (got < n && !input_done_) {
        auto r = input_->read(std::span<std::uint8_t>(dst + got, n - got));
        if (!r) return fail(XmlError::io(r.error()));
        if (r.value() == 0) input_done_ = true;
        got += r.value();
    }
    return got;
}

// Sets encoding_ from the first bytes of the document and bom to the number of bytes to skip. A
// byte-order mark outranks everything else, then comes the pattern of zero bytes that "<?" shows
// in UTF-16, and only then the label in the declaration.
Result<void, XmlError> XmlReader::choose_encoding(std::span<const std::uint8_t> head, std::size_t& bom) {
    const auto* b = head.data();
    const std::size_t n = head.size();
    bom = 0;
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        bom = 3;
        encoding_ = XmlEncoding::Utf8;
    } else if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        bom = 2;
        encoding_ = XmlEncoding::Utf16Le;
    } else if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        bom = 2;
        encoding_ = XmlEncoding::Utf16Be;
    } else if (n >= 4 && b[0] == '<' && b[1] == 0 && b[2] == '?' && b[3] == 0) {
        // Without a mark, "<?" as the bytes 3C 00 3F 00 shows two-byte units with the low byte
        // first. bom stays 0, as there is nothing to skip.
        encoding_ = XmlEncoding::Utf16Le;
    } else if (n >= 4 && b[0] == 0 && b[1] == '<' && b[2] == 0 && b[3] == '?') {
        encoding_ = XmlEncoding::Utf16Be;
    } else {
        // Eight-bit input: the declaration may name the encoding.  A label of
        // UTF-16 here contradicts the bytes, which are read as UTF-8.
        const std::string_view label = declared_encoding(
            std::string_view(reinterpret_cast<const char*>(b), std::min<std::size_t>(n, 1024)));
        encoding_ = XmlEncoding::Utf8;
        if (label.empty() || label_is(label, {"utf-8", "utf8", "utf-16", "utf-16le", "utf-16be"}))
            return ok;
        // As in the Encoding Standard, Latin-1 and ASCII labels are read as windows-1252, which
        // differs from Latin-1 only in bytes 80 to 9F.
        if (label_is(label, {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1",
                             "iso88591", "iso_8859-1", "latin1", "l1", "us-ascii", "ascii",
                             "ansi_x3.4-1968", "cp819", "ibm819"})) {
            encoding_ = XmlEncoding::Windows1252;
            return ok;
        }
        return fail(XmlError::encoding(printable_label(label), 0));
    }
    return ok;
}

// The first refill of a stream: fills the buffer, picks the encoding from what came, then either
// validates the bytes where they lie or moves them to the raw buffer and decodes them back.
Result<void, XmlError> XmlReader::start_stream() {
    started_ = true;
    init_buffer();
    len_ = LV_TRY(read_input(reinterpret_cast<std::uint8_t*>(store_.get()), cap_));
    std::size_t bom = 0;
    LV_TRY_VOID(choose_encoding(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(store_.get()), len_), bom));
    if (encoding_ == XmlEncoding::Utf8) {
        // The mark stays in the buffer but is counted as used, so offsets include it.
        pos_ = validated_ = bom;
        eof_ = input_done_;
        return validate(eof_);
    }
    // What was read is undecoded input: it moves to the raw buffer.
    raw_cap_ = cap_;
    // Given the same capacity as the buffer, so whatever was read fits.
    raw_.reset(new std::uint8_t[raw_cap_]);
    raw_len_ = len_ - bom;
    std::memcpy(raw_.get(), store_.get() + bom, raw_len_);
    raw_offset_ += bom;
    // The buffer counts as empty from here, and decode_more overwrites the undecoded bytes still
    // lying in it.
    len_ = pos_ = validated_ = 0;
    base_ = 0;
    return decode_more();
}

// Checks only the bytes from validated_ to len_, so text already checked is not scanned again.
// Afterwards everything below len_ is valid UTF-8, the one thing the tokenizer relies on. `all`
// says that no more bytes will come, which turns a cut sequence into an error.
Result<void, XmlError> XmlReader::validate(bool all) {
    const Utf8Prefix r = utf8_valid_prefix(std::string_view(buf_ + validated_, len_ - validated_));
    const std::size_t at = validated_ + r.valid;
    if (at < len_) {
        // A sequence cut by the end of the buffer may be completed by the
        // next read; anything else ends the document here.
        if (r.truncated && !all) {
            // Held back from the tokenizer, which must not judge a token by
            // bytes that may yet prove undecodable.
            held_ = len_ - at;
            // If 100 bytes end in E2 82, len_ becomes 98 and held_ 2. The two bytes stay in place
            // just past len_ until refill counts them in again.
            len_ = validated_ = at;
            return ok;
        }
        defer(XmlError::utf8(r.truncated ? "incomplete UTF-8 sequence at the end of input"
                                         : "invalid UTF-8 sequence",
                             base_ + at),
              at);
        return ok;
    }
    validated_ = at;
    return ok;
}

// Moves the unread bytes, with any held back after them, to the front of the buffer. base_ rises
// by what pos_ falls, so offset_of gives the same answer as before. Views handed out in earlier
// events now see other bytes, so an event is good only until the next call.
void XmlReader::compact() {
    if (pos_ == 0) return;
    std::memmove(store_.get(), store_.get() + pos_, len_ + held_ - pos_);
    base_ += pos_;
    len_ -= pos_;
    validated_ -= pos_;
    pos_ = 0;
}

void XmlReader::grow() {
    const std::size_t cap = cap_ * 2;
    std::unique_ptr<char[]> bigger(new char[cap]);
    // The held-back bytes lie beyond len_ and must move too, or the cut character would lose its
    // beginning.
    std::memcpy(bigger.get(), store_.get(), len_ + held_);
    store_ = std::move(bigger);
    cap_ = cap;
    buf_ = store_.get();
}

// Decodes raw input into the buffer until the buffer is nearly full or the
// input ends.  Transcoded text is valid UTF-8 by construction.
Result<void, XmlError> XmlReader::decode_more() {
    char* out = store_.get();
    const bool le = encoding_ == XmlEncoding::Utf16Le;
    for (;;) {
        // Tops up the raw buffer behind the bytes the last pass left undecoded.
        if (raw_len_ < raw_cap_ && !input_done_)
            raw_len_ += LV_TRY(read_input(raw_.get() + raw_len_, raw_cap_ - raw_len_));
        const std::uint8_t* r = raw_.get();
        std::size_t i = 0;
        bool bad = false;
        if (encoding_ == XmlEncoding::Windows1252) {
            // put_utf8 writes up to four bytes, so decoding stops when fewer are free.
            while (i < raw_len_ && cap_ - len_ >= 4) {
                const std::uint8_t c = r[i++];
                // Outside 80 to 9F the byte is the code point. Byte 80 becomes U+20AC and so takes
                // three bytes in the buffer.
                const char32_t cp = (c >= 0x80 && c < 0xA0) ? cp1252_high[c - 0x80] : c;
                len_ += put_utf8(out + len_, cp);
            }
        } else {
            // Builds a code unit byte by byte, so the result does not depend on the byte order of
            // the machine.
            auto unit = [&](std::size_t at) -> char32_t {
                return le ? static_cast<char32_t>(r[at] | r[at + 1] << 8)
                          : static_cast<char32_t>(r[at] << 8 | r[at + 1]);
            };
            while (raw_len_ - i >= 2 && cap_ - len_ >= 4) {
                char32_t cp = unit(i);
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (raw_len_ - i < 4) break;  // the pair's second half comes later
                    const char32_t low = unit(i + 2);
                    if (low < 0xDC00 || low > 0xDFFF) {
                        bad = true;
                        break;
                    }
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 4;
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    bad = true;
                    break;
                } else {
                    i += 2;
                }
                len_ += put_utf8(out + len_, cp);
            }
        }
        // What could not be decoded yet, an odd byte or half a pair, moves to the front, and
        // raw_offset_ stays the input position of raw_[0].
        std::memmove(raw_.get(), raw_.get() + i, raw_len_ - i);
        raw_len_ -= i;
        raw_offset_ += i;
        validated_ = len_;
        // Bytes that cannot be decoded, or that are left with no more to
        // come (an odd byte, half a surrogate pair), end the document.
        if (bad || (i == 0 && input_done_ && raw_len_ > 0)) {
            // The text decoded so far stays readable, and the position is that of the first
            // undecodable byte in the input, not in the decoded text.
            defer(XmlError::encoding(xml_encoding_name(encoding_), raw_offset_), len_);
            return ok;
        }
        // input_done_ alone is not the end of the document, as raw bytes may still wait for room
        // in the buffer.
        if (input_done_ && raw_len_ == 0) {
            eof_ = true;
            return ok;
        }
        // Each pass thus starts with at least four bytes free, refill having grown the buffer if
        // need be. That is why decoding nothing at the end of input can only mean bytes that
        // cannot be decoded, not a full buffer.
        if (cap_ - len_ < 4) return ok;
    }
}

// Called when no complete token is in view. Compacting comes first, so the buffer doubles only
// when the unfinished token itself fills it.
__attribute__((noinline)) Result<void, XmlError> XmlReader::refill() {
    if (!started_) return start_stream();
    compact();
    if (encoding_ == XmlEncoding::Utf8) {
        // Bytes held back by the last validation come back into view with
        // what is read after them.
        len_ += held_;
        held_ = 0;
        if (len_ == cap_) grow();
        const std::size_t got =
            LV_TRY(read_input(reinterpret_cast<std::uint8_t*>(store_.get()) + len_, cap_ - len_));
        len_ += got;
        eof_ = input_done_;
        // validated_ still lies before the bytes that were held back, so they are checked again
        // together with their continuation.
        return validate(eof_);
    }
    if (cap_ - len_ < 4) grow();
    return decode_more();
}

// --- reader: tokens ---------------------------------------------------------------

std::uint64_t XmlReader::offset_of(const char* p) const noexcept {
    // buf_ holds the document from base_ on. For transcoded input the offset counts bytes of the
    // decoded UTF-8 text.
    return base_ + static_cast<std::uint64_t>(p - buf_);
}

// Makes an error final: with failed_ set, later calls return the same error. The parameter is
// taken by value, so passing *error_ hands over a copy and the assignment does not read from its
// own target.
XmlReader::Scan XmlReader::raise(XmlError e) {
    failed_ = true;
    fast_stop_ = nullptr;
    error_ = std::move(e);
    return Scan::Error;
}

__attribute__((noinline)) XmlReader::Scan XmlReader::unclosed(const char* what, const char* p) {
    // A token cut short by undecodable input: the decoding error is the cause.
    if (deferred_) return raise(*error_);
    return raise(XmlError::syntax(what, offset_of(p)));
}

// The input ends at cut (an offset in the buffer); the error comes when the
// tokens before it are used up.
void XmlReader::defer(XmlError e, std::size_t cut) {
    error_ = std::move(e);
    // failed_ is left unset on purpose: the tokens before the cut still come out first. eof_ makes
    // a token that runs into the cut report itself as unclosed, and unclosed then raises this
    // error instead of a syntax error.
    deferred_ = true;
    held_ = 0;
    len_ = validated_ = cut;
    eof_ = input_done_ = true;
}

// Any token at pos_, however close to the end of the buffer.
XmlReader::Scan XmlReader::scan_general() {
    // Needs pos_ below len_, since the first byte is read at once. Done means ev_ is filled and
    // pos_ lies past the token. On NeedMore pos_ stays where it was, except after a DOCTYPE's
    // leading white space, and the token is scanned again from its start once refill has run.
    const char* p = buf_ + pos_;
    const char* const end = buf_ + len_;
    if (in_section_) return scan_section(p, end);
    if (*p == '<') {
        if (end - p < 2) return scan_markup(p, end);
        if (p[1] == '/') {
            const char* gt = find_byte(p + 2, end, '>');
            if (gt == end) return eof_ ? unclosed(tag_unclosed, p) : Scan::NeedMore;
            const char* name_end = gt;
            while (name_end > p + 2 && is_xml_space(name_end[-1])) --name_end;
            const std::string_view name(p + 2, static_cast<std::size_t>(name_end - p - 2));
            // Nesting is kept as a count, not as a stack of names.
            if (depth_ == 0) return close_without_open(name, p);
            // least_depth_ records the lowest depth reached. The End of an empty element need not
            // update it, as it only returns to the depth before that element.
            if (--depth_ < least_depth_) least_depth_ = depth_;
            ev_.kind = XmlEventKind::End;
            ev_.name = name;
            pos_ = static_cast<std::size_t>(gt + 1 - buf_);
            return Scan::Done;
        }
        if (p[1] == '!' || p[1] == '?') return scan_markup(p, end);
        const char* n = p + 1;
        while (n < end && !(cls(*n) & c_name_end)) ++n;
        const char* gt = find_tag_end_exact(n, end);
        if (gt == end) return eof_ ? unclosed(tag_unclosed, p) : Scan::NeedMore;
        // The slash makes the element empty only if it lies after the name; it is then left out of
        // attrs.
        const bool empty = gt[-1] == '/' && gt - 1 >= n;
        ev_.kind = XmlEventKind::Start;
        ev_.name = std::string_view(p + 1, static_cast<std::size_t>(n - p - 1));
        ev_.attrs = std::string_view(n, static_cast<std::size_t>((empty ? gt - 1 : gt) - n));
        ++depth_;
        if (empty) {
            // An empty element comes out as a Start now and an End from the next call.
            // pending_end_ views the buffer, which is sound because next_general hands it out
            // before any refill can move the bytes.
            has_pending_end_ = true;
            pending_end_ = ev_.name;
        }
        pos_ = static_cast<std::size_t>(gt + 1 - buf_);
        return Scan::Done;
    }
    if (*p == '&') return scan_reference(p, end);
    const char* q = find_text_end(p + 1, end);
    if (q == end && !eof_) {
        // The run may go on in the next read. A long one is cut here and the rest follows as
        // another Text event; a short one waits for more. At the end of input the run simply ends,
        // so text before undecodable bytes is still delivered.
        q = piece_end(p, p, end);
        if (!q) return Scan::NeedMore;
    }
    ev_.kind = XmlEventKind::Text;
    ev_.text = std::string_view(p, static_cast<std::size_t>(q - p));
    pos_ = static_cast<std::size_t>(q - buf_);
    return Scan::Done;
}

// Runs the general path, which works with the offset pos_, for callers that work with the pointer
// cur_. cur_ must be set again afterwards because refill may have moved the bytes or replaced the
// buffer.
Result<const XmlEvent*, XmlError> XmlReader::next_slow() {
    pos_ = static_cast<std::size_t>(cur_ - buf_);
    auto r = next_general();
    cur_ = buf_ + pos_;
    // fast_stop_ is the last place with fast_margin bytes of buffer after it, or null when the
    // next token has to come through here. The test of what is left comes first, so len_ -
    // fast_margin cannot wrap below zero.
    fast_stop_ = (has_pending_end_ || failed_ || general_only_ || in_section_ || len_ - pos_ < fast_margin)
                     ? nullptr
                     : buf_ + (len_ - fast_margin);
    return r;
}

// Everything the fast path leaves: the End of an empty element, errors, the
// end of input, refilling the buffer, tokens near its end and rare tokens.
Result<const XmlEvent*, XmlError> XmlReader::next_general() {
    // Clears the fields the last event used, since each kind of token sets only its own.
    ev_ = XmlEvent{};
    if (has_pending_end_) {
        has_pending_end_ = false;
        --depth_;
        ev_.kind = XmlEventKind::End;
        ev_.name = pending_end_;
        return &ev_;
    }
    if (failed_) return fail(*error_);
    // The loop ends because each refill brings in bytes or sets eof_, and with eof_ set no scan
    // answers NeedMore.
    for (;;) {
        if (pos_ < len_) {
            const Scan s = scan_general();
            if (s == Scan::Done) return &ev_;
            if (s == Scan::Error) return fail(*error_);
        } else if (eof_) {
            // A run whose pieces took every byte before the end of input.
            if (in_section_) {
                (void)section_unclosed();
                return fail(*error_);
            }
            if (deferred_) {
                // The tokens before the cut are used up, so the deferred error becomes final.
                failed_ = true;
                return fail(*error_);
            }
            // Nothing changes here, so further calls at the end of input return the same empty
            // event.
            ev_ = XmlEvent{};
            return &ev_;
        }
        if (auto r = refill(); !r) {
            failed_ = true;
            error_ = std::move(r).error();
            return fail(*error_);
        }
    }
}

__attribute__((noinline)) XmlReader::Scan XmlReader::close_without_open(std::string_view name, const char* p) {
    return raise(XmlError::ill_formed(format("close tag `</{}>` does not match any open tag", name), offset_of(p)));
}

// "<" at the end of the buffer, "<!" and "<?".
__attribute__((noinline)) XmlReader::Scan XmlReader::scan_markup(const char* p, const char* end) {
    if (end - p < 2) return eof_ ? unclosed(tag_unclosed, p) : Scan::NeedMore;
    return p[1] == '!' ? scan_bang(p, end) : scan_pi(p, end);
}

XmlReader::Scan XmlReader::scan_bang(const char* p, const char* end) {
    XmlEvent& ev = ev_;
    const auto need_more = [&](const char* what) {
        return eof_ ? unclosed(what, p) : Scan::NeedMore;
    };
    // A comment or a CDATA section: the content runs from after its opener
    // (open bytes) to the two bytes a, b before the closing ">".
    const auto section = [&](std::size_t open, char a, char b, XmlEventKind kind, const char* unclosed_text) {
        // The search starts after the opener and may not reach back into it, so the opener's own
        // dashes do not count towards the closer.
        const char* gt = find_closer(p + open, end, p + open, a, b);
        if (gt == end) {
            if (eof_) return unclosed(unclosed_text, p);
            // The last two bytes may begin the closer: they wait for the rest.
            const char* cut = piece_end(p, p + open, end - 2);
            if (!cut) return Scan::NeedMore;
            // Kept as a document offset because the opener leaves the buffer once the first piece
            // is used up; section_unclosed needs it for its message.
            section_start_ = offset_of(p);
            return piece(kind, p + open, cut);
        }
        ev.kind = kind;
        ev.text = std::string_view(p + open, static_cast<std::size_t>(gt - 2 - (p + open)));
        pos_ = static_cast<std::size_t>(gt + 1 - buf_);
        return Scan::Done;
    };
    const Prefix comment = starts_with(p, end, "<!--");
    // Four and nine are the lengths of the openers, where the content begins.
    if (comment == Prefix::Yes) return section(4, '-', '-', XmlEventKind::Comment, comment_unclosed);
    const Prefix cdata = starts_with(p, end, "<![CDATA[");
    if (cdata == Prefix::Yes) return section(9, ']', ']', XmlEventKind::CData, cdata_unclosed);
    // "<!DOCTYPE", its letters in any case.
    const Prefix doctype = starts_with(p, end, "<!DOCTYPE", true);
    if (doctype == Prefix::Yes) {
        char quote = 0;
        std::size_t brackets = 0;
        const char* s = doctype_end(p + 9, end, quote, brackets);
        const char* t = p + 9;
        while (t < s && is_xml_space(*t)) ++t;
        if (s == end) {
            if (eof_) return unclosed(doctype_unclosed, p);
            if (!piece_due(p, end)) return Scan::NeedMore;
            section_start_ = offset_of(p);
            // Set here rather than in doctype_piece, which may find only white space and return
            // NeedMore. The opener is passed over even then, so the next scan must go to
            // scan_section.
            in_section_ = true;
            section_ = XmlEventKind::DocType;
            return doctype_piece(t, end, quote, brackets);
        }
        ev.kind = XmlEventKind::DocType;
        ev.text = std::string_view(t, static_cast<std::size_t>(s - t));
        pos_ = static_cast<std::size_t>(s + 1 - buf_);
        return Scan::Done;
    }
    // "<!-" or "<!DOC" at the end of the buffer may still become one of the three, so it is an
    // error only when no more input comes.
    if (comment == Prefix::Partial || cdata == Prefix::Partial || doctype == Prefix::Partial)
        return need_more("markup not closed: `>` not found before end of input");
    return raise(XmlError::syntax("`<!` must begin a comment, a CDATA section or a DOCTYPE", offset_of(p)));
}

XmlReader::Scan XmlReader::scan_pi(const char* p, const char* end) {
    XmlEvent& ev = ev_;
    const char* gt = pi_end(p + 2, end, p + 2);
    const auto kind_of = [](std::string_view body) {
        // The target must be exactly "xml": "xml-stylesheet" has a hyphen as its fourth byte and
        // stays a PI.
        const bool decl = body.substr(0, 3) == "xml" && (body.size() == 3 || is_xml_space(body[3]));
        return decl ? XmlEventKind::Decl : XmlEventKind::PI;
    };
    if (gt == end) {
        if (eof_) return unclosed(pi_unclosed, p);
        const char* cut = piece_end(p, p + 2, end - 1);  // the last byte may be the "?" of the closer
        if (!cut) return Scan::NeedMore;
        section_start_ = offset_of(p);
        return piece(kind_of(std::string_view(p + 2, static_cast<std::size_t>(cut - p - 2))), p + 2, cut);
    }
    const std::string_view body(p + 2, static_cast<std::size_t>(gt - 1 - (p + 2)));
    ev.kind = kind_of(body);
    ev.text = body;
    pos_ = static_cast<std::size_t>(gt + 1 - buf_);
    return Scan::Done;
}

// The slack of 8 covers the up to three bytes of a cut UTF-8 sequence and the two closer bytes
// that callers leave out of the range.
bool XmlReader::piece_due(const char* token, const char* end) const noexcept {
    // Only a run that has filled a buffer of piece_size is cut (the last
    // bytes of a full buffer may be held back for their UTF-8 sequence).
    return static_cast<std::size_t>(end - token) + 8 > piece_size;
}

// Returns where to cut a run that reaches the end of the buffer, or null when it should wait for
// more bytes: it is still short, or nothing is left once a final CR is held back.
const char* XmlReader::piece_end(const char* token, const char* from, const char* cut) const noexcept {
    if (!piece_due(token, cut)) return nullptr;
    // The buffer ends at a character boundary; a CR waits for its LF.
    if (cut > from && cut[-1] == '\r') --cut;
    return cut > from ? cut : nullptr;
}

XmlReader::Scan XmlReader::piece(XmlEventKind kind, const char* from, const char* to) {
    ev_.kind = kind;
    ev_.text = std::string_view(from, static_cast<std::size_t>(to - from));
    pos_ = static_cast<std::size_t>(to - buf_);
    // The rest of a cut text run can be scanned as ordinary text. The rest of any other run has
    // lost its opener, so in_section_ must send the next call to scan_section.
    if (kind != XmlEventKind::Text) {
        in_section_ = true;
        section_ = kind;
    }
    return Scan::Done;
}

// A DOCTYPE piece from p (the white space after "<!DOCTYPE" already passed
// over) to end, where the scan stood in `quote` and `brackets`.  While no
// byte but white space has come, nothing is handed out.
XmlReader::Scan XmlReader::doctype_piece(const char* p, const char* end, char quote, std::size_t brackets) {
    doctype_quote_ = quote;
    doctype_brackets_ = brackets;
    doctype_leading_ = p == end;
    // pos_ moves even when NeedMore follows. The saved quote and bracket depth already account for
    // these bytes, and scanning them twice would count brackets and quotes double.
    pos_ = static_cast<std::size_t>(end - buf_);
    if (p == end) return Scan::NeedMore;
    ev_.kind = XmlEventKind::DocType;
    ev_.text = std::string_view(p, static_cast<std::size_t>(end - p));
    return Scan::Done;
}

// The input ends inside a run handed out in pieces: the error is the one
// the whole run would have met, at its start.
XmlReader::Scan XmlReader::section_unclosed() {
    // Undecodable input is the real cause when it cut the run short, as in unclosed.
    if (deferred_) return raise(*error_);
    const char* what = pi_unclosed;
    if (section_ == XmlEventKind::Comment) what = comment_unclosed;
    if (section_ == XmlEventKind::CData) what = cdata_unclosed;
    if (section_ == XmlEventKind::DocType) what = doctype_unclosed;
    return raise(XmlError::syntax(what, section_start_));
}

// Carries on a run whose opener was handed out before; p is at content, not at markup. It ends the
// run, cuts another piece or asks for more bytes.
XmlReader::Scan XmlReader::scan_section(const char* p, const char* end) {
    const char* close = end;  // the ">" that ends the run
    const char* text_end = end;
    std::size_t keep = 0;  // bytes at the end that may begin the closer
    // Local copies: if the scan ends in NeedMore without a piece, the saved state must still match
    // pos_.
    char quote = doctype_quote_;
    std::size_t brackets = doctype_brackets_;
    if (section_ == XmlEventKind::DocType && doctype_leading_) {
        while (p < end && is_xml_space(*p)) ++p;
    }
    switch (section_) {
        case XmlEventKind::Comment:
        case XmlEventKind::CData: {
            const char a = section_ == XmlEventKind::Comment ? '-' : ']';
            // The closer need not be looked for before p, because the last piece kept back the two
            // bytes that might have begun it.
            close = find_closer(p, end, p, a, a);
            text_end = close - 2;
            keep = 2;
            break;
        }
        case XmlEventKind::DocType:
            close = text_end = doctype_end(p, end, quote, brackets);
            break;
        default:  // PI, Decl
            close = pi_end(p, end, p);
            text_end = close - 1;
            keep = 1;
            break;
    }
    if (close != end) {
        // The next call scans ordinary markup again. The text of this last piece is empty when the
        // closer comes first.
        in_section_ = false;
        doctype_leading_ = false;
        ev_.kind = section_;
        ev_.text = std::string_view(p, static_cast<std::size_t>(text_end - p));
        pos_ = static_cast<std::size_t>(close + 1 - buf_);
        return Scan::Done;
    }
    if (eof_) return section_unclosed();
    if (section_ == XmlEventKind::DocType) {
        // Measured from pos_, since p may already have passed over leading white space.
        if (!piece_due(buf_ + pos_, end)) return Scan::NeedMore;
        return doctype_piece(p, end, quote, brackets);
    }
    const char* cut = piece_end(p, p, end - keep);
    if (!cut) return Scan::NeedMore;
    return piece(section_, p, cut);
}

// Reads "&name;" and hands out the name unresolved, so an unknown entity still becomes an event
// and is judged by append_entity. A reference is not cut into pieces: it waits until it is whole
// or a byte that cannot belong to it turns up.
__attribute__((noinline)) XmlReader::Scan XmlReader::scan_reference(const char* p, const char* end) {
    XmlEvent& ev = ev_;
    const char* s = p + 1;
    while (s < end && *s != ';' && !(cls(*s) & c_ref_stop)) ++s;
    if (s == end) {
        if (!eof_) return Scan::NeedMore;
        // When undecodable bytes cut the reference short, their error is reported instead.
        return raise(deferred_ ? *error_ : XmlError::unterminated_entity(offset_of(p)));
    }
    if (*s != ';' || s == p + 1) return raise(XmlError::unterminated_entity(offset_of(p)));
    ev.kind = XmlEventKind::GeneralRef;
    ev.name = std::string_view(p + 1, static_cast<std::size_t>(s - p - 1));
    pos_ = static_cast<std::size_t>(s + 1 - buf_);
    return Scan::Done;
}

// Names the element from skip_name_, so it has to be called while that still holds the name.
XmlError XmlReader::skip_not_closed() const {
    return XmlError::ill_formed(
        format("start tag not closed: `</{}>` not found before end of input", skip_name_), position());
}

}  // namespace lorvane::platform
