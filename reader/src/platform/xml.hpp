#pragma once
// An XML pull parser in the one configuration every reader of the library
// uses: events are handed out as views into the parser's buffer (valid until
// the next call), an empty element arrives as a start event followed by an
// end event, closing-tag names lose trailing white space and are not
// compared with the open element's name (a closing tag with no open element
// is an error), text is not trimmed, comments are not validated, and entity
// references in text arrive as events of their own.  No DTD is processed and
// no entity beyond the five predefined ones is known.
//
// The input is UTF-8 (validated), UTF-16LE/BE or windows-1252 (and its
// aliases such as ISO-8859-1), chosen by a byte-order mark or the XML
// declaration; other encodings are transcoded to UTF-8 before tokenizing, so
// every view is UTF-8.  Positions in errors are byte offsets in that UTF-8.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/byte_source.hpp"
#include "platform/io_error.hpp"
#include "platform/result.hpp"
#include "platform/xml_attr_error.hpp"

#include "platform/vector_scan.hpp"

namespace lorvane::platform {

// --- errors -------------------------------------------------------------------

enum class XmlErrorKind : unsigned char {
    Io,         // "I/O error: {}"
    Syntax,     // "syntax error: {}"
    IllFormed,  // "ill-formed document: {}"
    Attribute,  // "error while parsing attribute: {}"
    Encoding,   // "cannot decode input using {}", "cannot decode input using UTF-8: {}"
    Escape,     // "at {}: unrecognized entity `{}`", "invalid character reference: {}", ...
};

class XmlError {
public:
    XmlError() = default;  // an empty value, for containers of results
    static XmlError io(const IoError& e);
    static XmlError syntax(std::string_view detail, std::uint64_t position);
    static XmlError ill_formed(std::string_view detail, std::uint64_t position);
    static XmlError attribute(const XmlAttrError& e);
    // Input that cannot be decoded in the named encoding.
    static XmlError encoding(std::string_view encoding_name, std::uint64_t position);
    // Input that is not UTF-8.
    static XmlError utf8(std::string_view detail, std::uint64_t position);
    // An entity the parser does not know; text is the reference as written
    // ("&name;"), start and end its byte range.
    static XmlError unrecognized_entity(std::uint64_t start, std::uint64_t end, std::string_view text);
    // An "&" with no complete reference after it.
    static XmlError unterminated_entity(std::uint64_t position);
    // A character reference that is malformed or names no character; text is
    // the reference's name ("#x110000").
    static XmlError invalid_char_ref(std::string_view text);

    XmlErrorKind kind() const noexcept { return kind_; }
    const IoError& io_error() const noexcept { return io_; }
    const XmlAttrError& attr_error() const noexcept { return attr_; }
    const std::string& message() const noexcept { return message_; }

    friend bool operator==(const XmlError& a, const XmlError& b) {
        return a.kind_ == b.kind_ && a.message_ == b.message_;
    }

private:
    XmlError(XmlErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    XmlErrorKind kind_ = XmlErrorKind::Syntax;
    IoError io_;
    XmlAttrError attr_{XmlAttrErrorKind::ExpectedEq, 0};
    std::string message_;
};

// --- events -------------------------------------------------------------------

enum class XmlEventKind : unsigned char {
    Start,       // name, attrs
    End,         // name
    Empty,       // never produced in this configuration (an empty element is Start + End)
    Text,        // text: raw, not unescaped, line ends as written
    CData,       // text: the section's content
    Comment,     // text: between "<!--" and "-->"
    Decl,        // text: between "<?" and "?>" of an <?xml ...?> declaration
    PI,          // text: between "<?" and "?>"
    DocType,     // text: after "<!DOCTYPE" up to the closing ">"
    GeneralRef,  // name: between "&" and ";" ("amp", "#x41")
    Eof,
};

std::string_view xml_event_kind_name(XmlEventKind kind) noexcept;

// Whether a raw qualified name's local part (the text after its first ":")
// is `local`, which holds no ":".  PERF: the unprefixed name is tried first,
// by length then bytes, and no view of the local part is built.
inline bool is_local_name(std::string_view name, std::string_view local) noexcept {
    if (name.size() == local.size()) return std::memcmp(name.data(), local.data(), local.size()) == 0;
    if (name.size() < local.size() + 1) return false;
    const std::size_t colon = name.size() - local.size() - 1;
    return name[colon] == ':' && name.find(':') == colon &&
           std::memcmp(name.data() + colon + 1, local.data(), local.size()) == 0;
}

// One event.  The views a kind does not use are empty.
struct XmlEvent {
    XmlEventKind kind = XmlEventKind::Eof;
    std::string_view name;   // Start, End, GeneralRef
    std::string_view attrs;  // Start: the tag's bytes after the name (for next_attribute)
    std::string_view text;   // Text, CData, Comment, Decl, PI, DocType

    // The name after its first ':' (the whole name when it has none).
    std::string_view local_name() const noexcept {
        // Names are short: a loop beats a call to memchr.
        const char* const end = name.data() + name.size();
        for (const char* c = name.data(); c != end; ++c)
            if (*c == ':') return std::string_view(c + 1, static_cast<std::size_t>(end - c - 1));
        return name;
    }
    bool is_start() const noexcept { return kind == XmlEventKind::Start; }
    bool is_end() const noexcept { return kind == XmlEventKind::End; }
    bool is_eof() const noexcept { return kind == XmlEventKind::Eof; }
};

// "Start(...)", "End(...)", ..., "Eof": the kind's name, then for every kind
// but Eof its bytes in parentheses, control characters and backslashes
// escaped as in C (a line feed as backslash n, byte 1 as backslash x01).
std::string debug_string(const XmlEvent& event);

// --- text helpers ---------------------------------------------------------------

// Text content with XML line-end normalisation (CR LF and a lone CR become
// LF).  The view form returns raw itself when it holds no CR.
std::string_view text_content(std::string_view raw, std::string& scratch);
void append_text_content(std::string_view raw, std::string& out);

// One character reference: for a name beginning with "#", the character of
// "#65" or "#x41", or an error; for any other name, nullopt.
Result<std::optional<char32_t>, XmlError> resolve_char_ref(std::string_view name);

// The character of a general entity reference's name, appended as UTF-8:
// quot, apos, amp, lt, gt and character references.  Any other name fails
// with the unrecognized-entity error for "&{name};" at 0..0.
Result<void, XmlError> append_entity(std::string_view name, std::string& out);

// An attribute value with the predefined entities and character references
// resolved.  The view form returns raw itself when it holds no "&".
Result<std::string_view, XmlError> unescape(std::string_view raw, std::string& scratch);
Result<void, XmlError> unescape_into(std::string_view raw, std::string& out);

// --- the reader -------------------------------------------------------------------

enum class XmlEncoding : unsigned char { Utf8, Utf16Le, Utf16Be, Windows1252 };
std::string_view xml_encoding_name(XmlEncoding encoding) noexcept;

// Where a reader takes up a UTF-8 document that another reader began: a
// token boundary `offset` bytes into the document, with `depth` elements open
// there.  A reader that starts at such a point hands out, from there on, the
// events the document's own reader would (views, errors and positions
// alike), which lets a large part be read in pieces side by side.
struct XmlResume {
    std::uint64_t offset = 0;
    std::size_t depth = 0;
};

class XmlReader {
public:
    static constexpr std::size_t default_buffer_size = 64 * 1024;
    static constexpr std::size_t min_buffer_size = 1024;  // holds any XML declaration we read
    // A text, CDATA section, comment, processing instruction or DOCTYPE
    // that a streamed document holds beyond about this many bytes reaches the
    // caller in pieces, one event each, of this size at most: the buffer
    // never grows to hold such a run whole, which a caller may only drop
    // (white space between elements, the content of a skipped element).
    // Pieces end at character boundaries and never between the CR and LF of
    // a line end, so appending them gives what one event would have given.
    // Start and end tags, whose bytes an event hands out whole, still make
    // the buffer grow.  UTF-8 bytes parsed in place are never cut.
    static constexpr std::size_t piece_size = std::size_t{1} << 20;

    // Bytes read through the reader into the parser's own buffer, grown only
    // for a single token longer than the buffer.
    explicit XmlReader(std::unique_ptr<ByteReader> input,
                       std::size_t buffer_size = default_buffer_size);
    // The same over a reader the caller keeps alive.
    explicit XmlReader(ByteReader& input, std::size_t buffer_size = default_buffer_size);
    // Bytes in memory, parsed in place: the bytes must outlive the parser
    // (only non-UTF-8 input is copied, to transcode it).
    explicit XmlReader(std::span<const std::uint8_t> bytes);
    explicit XmlReader(std::string_view bytes);
    // The rest of a UTF-8 document from a resume point: bytes in memory
    // (parsed in place, as above), or read through a reader.  No byte-order
    // mark or declaration is looked for.
    XmlReader(std::span<const std::uint8_t> bytes, XmlResume at);
    XmlReader(ByteReader& input, XmlResume at, std::size_t buffer_size = default_buffer_size);

    ~XmlReader();
    XmlReader(XmlReader&&) noexcept;
    XmlReader& operator=(XmlReader&&) noexcept;

    // The next event: the reader's own, whose views stay valid until the
    // next call of next() or skip().  After the end of input every call
    // gives Eof (also when elements are still open); after an error, every
    // call gives that error.  Input that cannot be decoded ends the document
    // where it starts: the events before it are delivered, however the input
    // was chunked, then the decoding error.
    Result<const XmlEvent*, XmlError> next() {
        // PERF: the common token, found whole in the buffer, costs one
        // compare here and a call without a frame.
        if (cur_ < fast_stop_ && scan_fast()) return &ev_;
        return next_slow();
    }

    // Called right after a Start event: when the bytes ahead are exactly
    // `head` (a child's start tag), a text of at least one byte with no "<"
    // or "&", then `tail` (the child's end tag and the element's own), and
    // the fast path can see them all, consumes them and sets text to a view
    // of the text (valid until the next call): what the events Start, Text,
    // End, End would have given.  Otherwise false, and nothing is consumed.
    // head and tail are string literals of at most 32 bytes (compared with
    // their lengths known to the compiler).  PERF: the usual worksheet cell.
    template <std::size_t H, std::size_t T>
    bool take_text_child(const char (&head)[H], const char (&tail)[T], std::string_view& text) noexcept {
        return take_text_child(head, tail, text, [](std::string_view) noexcept { return true; });
    }
    // The same, taken only when accept(text) is also true (nothing is
    // consumed otherwise): for a caller whose quick handling of the text
    // holds for some texts only.
    template <std::size_t H, std::size_t T, class Accept>
    bool take_text_child(const char (&head)[H], const char (&tail)[T], std::string_view& text,
                         Accept&& accept) noexcept;

    // Called right after a Start event: reads and discards events up to the
    // end tag whose raw name equals start_name at the same nesting depth
    // (nested elements of that name are counted).  The end of input first is
    // an ill-formed-document error.  start_name may be the event's own view.
    Result<void, XmlError> skip(std::string_view start_name) {
        return skip(start_name, [](const XmlEvent&) noexcept {});
    }
    // The same, handing every start event met on the way to on_start (for a
    // caller that must know what the skipped content held).
    template <class OnStart>
    Result<void, XmlError> skip(std::string_view start_name, OnStart&& on_start);

    // Reads every token from here on by the general road, which must give
    // the same events as the quick one: for tests that compare the two.
    void use_general_path_only() noexcept {
        general_only_ = true;
        fast_stop_ = nullptr;
    }

    // Byte offset (in the UTF-8 input) just after the last event handed out.
    std::uint64_t position() const noexcept {
        return base_ + static_cast<std::uint64_t>(cur_ - buf_);
    }
    XmlEncoding encoding() const noexcept { return encoding_; }
    // Elements open after the last event handed out.
    std::size_t depth() const noexcept { return depth_; }
    // The fewest elements open after any End event so far (the depth it
    // began at when none came): how far below its resume point a reader
    // taken up inside a document went, which tells whether the document's
    // own reader would have met an end tag with no element open.
    std::size_t least_depth() const noexcept { return least_depth_; }
    // Whether the next event is the End of an empty element already read
    // (a reader cannot be taken up at such a point).
    bool end_is_pending() const noexcept { return has_pending_end_; }

private:
    enum class Scan : unsigned char { Done, NeedMore, Error };

    void init_buffer();
    void init_memory(std::span<const std::uint8_t> bytes);
    Result<void, XmlError> refill();
    Result<void, XmlError> start_stream();
    Result<void, XmlError> choose_encoding(std::span<const std::uint8_t> head, std::size_t& bom);
    Result<void, XmlError> decode_more();
    Result<void, XmlError> validate(bool all);
    void compact();
    void grow();
    Result<std::size_t, XmlError> read_input(std::uint8_t* dst, std::size_t n);

    // The fast path needs this many bytes after pos_ (two blocks after a
    // name of up to 32 bytes, with room to spare; a start tag's attributes
    // are searched to the end of them).
    static constexpr std::size_t fast_margin = 128;
    inline bool scan_fast();
    Scan scan_general();
    Result<const XmlEvent*, XmlError> next_slow();
    Result<const XmlEvent*, XmlError> next_general();
    Scan scan_markup(const char* p, const char* end);
    Scan scan_bang(const char* p, const char* end);
    Scan scan_pi(const char* p, const char* end);
    // The rest of a run whose first pieces were handed out.
    Scan scan_section(const char* p, const char* end);
    Scan section_unclosed();
    // When the run that starts at `token` and is not complete in the buffer
    // is handed out in pieces: the end of the piece [from, cut) up to `cut`,
    // or null when more bytes are to be read first.
    bool piece_due(const char* token, const char* end) const noexcept;
    const char* piece_end(const char* token, const char* from, const char* cut) const noexcept;
    Scan piece(XmlEventKind kind, const char* from, const char* to);
    Scan doctype_piece(const char* p, const char* end, char quote, std::size_t brackets);
    Scan scan_reference(const char* p, const char* end);
    Scan close_without_open(std::string_view name, const char* p);
    Scan unclosed(const char* what, const char* p);
    XmlError skip_not_closed() const;
    void defer(XmlError e, std::size_t cut);
    Scan raise(XmlError e);
    std::uint64_t offset_of(const char* p) const noexcept;

    std::unique_ptr<ByteReader> owned_input_;
    ByteReader* input_ = nullptr;

    const char* buf_ = nullptr;        // the bytes being tokenized
    std::unique_ptr<char[]> store_;    // owned buffer (stream or transcoded input)
    std::size_t cap_ = 0;              // capacity of store_
    std::size_t buffer_size_ = default_buffer_size;
    std::size_t pos_ = 0;              // next byte to tokenize
    std::size_t len_ = 0;              // bytes in the buffer
    // The fast path works on cur_ (buf_ + pos_ while it runs; pos_ is
    // brought up to date when the general path takes over) and may start a
    // token below fast_stop_.
    const char* cur_ = nullptr;
    const char* fast_stop_ = nullptr;
    std::size_t validated_ = 0;        // UTF-8 checked up to here
    std::size_t held_ = 0;             // bytes after len_ of a UTF-8 sequence cut by the read
    std::uint64_t base_ = 0;           // offset of buf_[0] in the input

    std::unique_ptr<std::uint8_t[]> raw_;  // undecoded bytes of non-UTF-8 input
    std::size_t raw_len_ = 0;
    std::size_t raw_cap_ = 0;
    std::uint64_t raw_offset_ = 0;         // input offset of raw_[0]

    XmlEvent ev_;
    // A run handed out in pieces, while its end is still to come: its kind
    // (a Text run needs no state), where it began, and for a DOCTYPE the
    // quote and the bracket depth its scan stands in.
    XmlEventKind section_ = XmlEventKind::Eof;
    bool in_section_ = false;
    std::uint64_t section_start_ = 0;
    char doctype_quote_ = 0;
    std::size_t doctype_brackets_ = 0;
    bool doctype_leading_ = false;  // only white space of the DOCTYPE has come
    std::size_t depth_ = 0;
    std::size_t least_depth_ = 0;  // the least depth_ so far (the End of an empty element goes no lower)
    std::string_view pending_end_;     // name of an empty element's End still to come
    bool has_pending_end_ = false;
    bool eof_ = false;                 // the input has no more bytes
    bool input_done_ = false;          // the underlying reader gave its last byte
    bool started_ = false;
    bool failed_ = false;
    bool deferred_ = false;            // error_ holds a decoding error due at len_
    bool general_only_ = false;        // the fast path is never taken
    XmlEncoding encoding_ = XmlEncoding::Utf8;
    std::optional<XmlError> error_;
    std::string skip_name_;
};

// --- the reader's fast path -----------------------------------------------------
// Inline, so that the common token costs the caller no call: see scan_fast.

namespace xml_detail {

// Byte classes of the tokenizer.
enum : unsigned char {
    c_space = 1,
    c_slash = 2,
    c_gt = 4,
    c_quote = 8,
    c_ref_stop = 16,  // ends an entity name without a ";"
    c_markup = 32,    // after "<": "!" or "?"
};
inline constexpr unsigned char c_name_end = c_space | c_slash | c_gt;

constexpr std::array<unsigned char, 256> make_classes() {
    std::array<unsigned char, 256> t{};
    for (const unsigned char c : {' ', '\t', '\n', '\r'}) t[c] = c_space | c_ref_stop;
    t['/'] = c_slash;
    t['>'] = c_gt | c_ref_stop;
    t['"'] = c_quote;
    t['\''] = c_quote;
    t['<'] = c_ref_stop;
    t['&'] = c_ref_stop;
    t['!'] = c_markup;
    t['?'] = c_markup;
    return t;
}
inline constexpr std::array<unsigned char, 256> classes = make_classes();

inline unsigned char cls(char c) { return classes[static_cast<unsigned char>(c)]; }

// The first "<" or "&" in the 32 bytes at p (all readable), or null.
inline const char* find_text_end_32(const char* p) {
#if LORVANE_SSE2
    const __m128i lt = _mm_set1_epi8('<');
    const __m128i amp = _mm_set1_epi8('&');
    for (int i = 0; i < 2; ++i, p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto m = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp))));
        if (m) return p + __builtin_ctz(m);
    }
    return nullptr;
#else
    for (const char* const end = p + 32; p != end; ++p)
        if (*p == '<' || *p == '&') return p;
    return nullptr;
#endif
}

// The ">" closing a start tag whose attributes begin at p, within the
// `blocks` blocks of 16 bytes at p (all readable): the first ">" with an
// even number of double quotes and no single quote before it.  Null when
// the blocks cannot tell.
inline const char* tag_end_within(const char* p, int blocks) {
#if LORVANE_SSE2
    unsigned quotes = 0;
    for (int i = 0; i < blocks; ++i, p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto m_gt = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('>'))));
        const auto m_dq = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
        const auto m_sq = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\''))));
        if (m_gt) {
            const unsigned before = (m_gt & (0u - m_gt)) - 1;
            if ((m_sq & before) || ((quotes ^ static_cast<unsigned>(__builtin_parity(m_dq & before))) & 1))
                return nullptr;
            return p + __builtin_ctz(m_gt);
        }
        if (m_sq) return nullptr;
        quotes ^= static_cast<unsigned>(__builtin_parity(m_dq));
    }
    return nullptr;
#else
    bool in_quotes = false;
    for (const char* const end = p + 16 * blocks; p != end; ++p) {
        if (!(cls(*p) & (c_gt | c_quote))) continue;
        if (*p == '"') in_quotes = !in_quotes;
        else if (*p == '\'' || in_quotes) return nullptr;
        else return p;
    }
    return nullptr;
#endif
}

// The same within the 32 bytes at p.
inline const char* tag_end_32(const char* p) { return tag_end_within(p, 2); }

}  // namespace xml_detail

// PERF NOTES: start tags, end tags and text are nearly every token of a
// sheet.  While at least fast_margin bytes follow cur_ (and no End of an
// empty element is due and no error is set: fast_stop_ is null then), they
// are read here, inline in next(), with no end-of-buffer checks.  Closing
// names and names of one byte are walked byte by byte: their lengths repeat,
// so the loops are predicted and the next token's start does not wait for
// the loads.  Text and attribute lists are searched in sixteen-byte blocks.
// A token this cannot settle (a long name or text, a quoted ">", anything
// rarer, an error) goes to scan_general, which reads every token.
inline bool XmlReader::scan_fast() {
    using namespace xml_detail;
    const char* p = cur_;
    if (*p == '<') {
        if (p[1] == '/') {
            const char* gt = p + 2;
            const char* const limit = p + 34;
            while (*gt != '>') {
                if (++gt == limit) return false;
            }
            if (depth_ == 0) return false;
            const char* name_end = gt;
            while (name_end > p + 2 && (cls(name_end[-1]) & c_space)) --name_end;
            if (--depth_ < least_depth_) least_depth_ = depth_;
            ev_.kind = XmlEventKind::End;
            ev_.name = std::string_view(p + 2, static_cast<std::size_t>(name_end - p - 2));
            ev_.attrs = {};
            ev_.text = {};
            cur_ = gt + 1;
            return true;
        }
        if (cls(p[1]) & c_markup) return false;  // "<!", "<?"
        const char* n = p + 1;
        if (!(cls(*n) & c_name_end) && !(cls(*++n) & c_name_end)) {
            // Names of one byte ("c", "v") and empty ones skip the loop.
            const char* const name_limit = p + 33;
            do {
                if (++n == name_limit) return false;
            } while (!(cls(*n) & c_name_end));
        }
        // Attribute lists of up to about 100 bytes (the cells of OpenDocument
        // tables) are searched here too, within the readable margin.
        const char* gt = *n == '>' ? n : tag_end_within(n, static_cast<int>((p + fast_margin + 1 - n) / 16));
        if (!gt) return false;
        const bool empty = gt[-1] == '/' && gt - 1 >= n;
        ev_.kind = XmlEventKind::Start;
        ev_.name = std::string_view(p + 1, static_cast<std::size_t>(n - p - 1));
        ev_.attrs = std::string_view(n, static_cast<std::size_t>((empty ? gt - 1 : gt) - n));
        ev_.text = {};
        ++depth_;
        if (empty) {
            has_pending_end_ = true;
            pending_end_ = ev_.name;
            fast_stop_ = nullptr;
        }
        cur_ = gt + 1;
        return true;
    }
    if (*p == '&') return false;
    const char* q = find_text_end_32(p + 1);
    if (!q) return false;
    ev_.kind = XmlEventKind::Text;
    ev_.name = {};
    ev_.attrs = {};
    ev_.text = std::string_view(p, static_cast<std::size_t>(q - p));
    cur_ = q;
    return true;
}

namespace xml_detail {

// Whether the N bytes at p are those of the literal lit.  PERF: fixed-size
// loads, which stay inline wherever this is inlined (a memcmp of a known
// size may become a call in a large function).
template <std::size_t N>
inline bool same_bytes(const char* p, const char* lit) noexcept {
    std::size_t i = 0;
    std::uint64_t diff = 0;
    const auto load = [](const char* at, auto& word) { std::memcpy(&word, at, sizeof word); };
    for (; i + 8 <= N; i += 8) {
        std::uint64_t a, b;
        load(p + i, a);
        load(lit + i, b);
        diff |= a ^ b;
    }
    if constexpr (N % 8 >= 4) {
        std::uint32_t a, b;
        load(p + i, a);
        load(lit + i, b);
        diff |= a ^ b;
        i += 4;
    }
    if constexpr (N % 4 >= 2) {
        std::uint16_t a, b;
        load(p + i, a);
        load(lit + i, b);
        diff |= static_cast<std::uint16_t>(a ^ b);
        i += 2;
    }
    if constexpr (N % 2 == 1) diff |= static_cast<unsigned char>(p[i] ^ lit[i]);
    return diff == 0;
}

}  // namespace xml_detail

template <std::size_t H, std::size_t T, class Accept>
bool XmlReader::take_text_child(const char (&head)[H], const char (&tail)[T], std::string_view& text,
                                Accept&& accept) noexcept {
    // Within the fast window: head, 33 bytes of text search and tail stay
    // inside fast_margin readable bytes.
    constexpr std::size_t head_size = H - 1;
    constexpr std::size_t tail_size = T - 1;
    static_assert(head_size <= 32 && tail_size <= 32 && 32 + 33 + 32 <= fast_margin);
    if (!(cur_ < fast_stop_) || depth_ == 0) return false;
    const char* const t = cur_ + head_size;
    if (!xml_detail::same_bytes<head_size>(cur_, head) || *t == '<' || *t == '&') return false;
    const char* const q = xml_detail::find_text_end_32(t + 1);
    if (q == nullptr || *q != '<' || !xml_detail::same_bytes<tail_size>(q, tail)) return false;
    const std::string_view found(t, static_cast<std::size_t>(q - t));
    if (!accept(found)) return false;
    text = found;
    cur_ = q + tail_size;
    if (--depth_ < least_depth_) least_depth_ = depth_;
    return true;
}

template <class OnStart>
Result<void, XmlError> XmlReader::skip(std::string_view start_name, OnStart&& on_start) {
    skip_name_.assign(start_name);
    std::size_t open = 1;
    for (;;) {
        const XmlEvent* ev = LV_TRY(next());
        switch (ev->kind) {
            case XmlEventKind::Start:
                on_start(*ev);
                if (ev->name == skip_name_) ++open;
                break;
            case XmlEventKind::End:
                if (ev->name == skip_name_ && --open == 0) return ok;
                break;
            case XmlEventKind::Eof: return fail(skip_not_closed());
            default: break;
        }
    }
}

// --- walking an element ----------------------------------------------------------
//
// The loop every part parser writes: the events after an element's start tag
// up to its end tag, with the end of input left to the caller, who reports
// it in its own vocabulary:
//
//   XmlWalk formats(xml, "cellXfs");
//   while (const XmlEvent* ev = LV_TRY(formats.next_start()))
//       if (is_local_name(ev->name, "xf")) ...;
//   if (formats.at_eof()) return fail(MyError::XmlEof{"cellXfs"});
//
// The walk ends at the first end tag its end test accepts, at whatever depth
// it stands: end tags are not counted against start tags, so a nested
// element of the walked element's own name ends the walk, and the start
// events of nested elements are handed out like those of children (callers
// take an element by its name wherever it stands; skip() is the form that
// counts).  The end tag itself is not handed out: the reader's next event is
// the one after it.  A parser error is passed up unchanged.

// End tests: whether an end tag of this raw name ends the walk.
struct LocalNameEnd {  // its local part is `local`
    std::string_view local;
    constexpr LocalNameEnd(std::string_view local_name) noexcept : local(local_name) {}
    constexpr LocalNameEnd(const char* local_name) noexcept : local(local_name) {}
    bool operator()(std::string_view name) const noexcept { return is_local_name(name, local); }
};
struct RawNameEnd {  // it is `raw`, byte for byte
    std::string_view raw;
    constexpr explicit RawNameEnd(std::string_view raw_name) noexcept : raw(raw_name) {}
    bool operator()(std::string_view name) const noexcept { return name == raw; }
};
struct InputEnd {  // none: the walk runs to the end of input
    bool operator()(std::string_view) const noexcept { return false; }
};

template <class End = LocalNameEnd>
class XmlWalk {
public:
    XmlWalk(XmlReader& xml, End end) noexcept : xml_(xml), end_(end) {}
    explicit XmlWalk(XmlReader& xml) noexcept requires std::is_same_v<End, InputEnd> : xml_(xml), end_() {}

    // The next event inside the element, of any kind (the starts and ends of
    // nested elements, text, references, comments, ...); null once the walk
    // has ended, by the end tag or by the end of input.
    Result<const XmlEvent*, XmlError> next() {
        if (state_ != State::Open) return nullptr;
        const XmlEvent* ev = LV_TRY(xml_.next());
        if (ev->kind == XmlEventKind::End && end_(ev->name)) {
            state_ = State::Closed;
            return nullptr;
        }
        if (ev->kind == XmlEventKind::Eof) {
            state_ = State::Eof;
            return nullptr;
        }
        return ev;
    }

    // The next start event inside the element, every other event passed
    // over; null once the walk has ended.
    Result<const XmlEvent*, XmlError> next_start() {
        while (state_ == State::Open) {
            const XmlEvent* ev = LV_TRY(xml_.next());
            switch (ev->kind) {
                case XmlEventKind::Start: return ev;
                case XmlEventKind::End:
                    if (end_(ev->name)) state_ = State::Closed;
                    break;
                case XmlEventKind::Eof: state_ = State::Eof; break;
                default: break;
            }
        }
        return nullptr;
    }

    // Whether the walk ended at its end tag, or at the end of input first.
    bool closed() const noexcept { return state_ == State::Closed; }
    bool at_eof() const noexcept { return state_ == State::Eof; }

private:
    enum class State : unsigned char { Open, Closed, Eof };

    XmlReader& xml_;
    [[no_unique_address]] End end_;
    State state_ = State::Open;
};

XmlWalk(XmlReader&, const char*) -> XmlWalk<LocalNameEnd>;
XmlWalk(XmlReader&, std::string_view) -> XmlWalk<LocalNameEnd>;
XmlWalk(XmlReader&) -> XmlWalk<InputEnd>;

}  // namespace lorvane::platform
