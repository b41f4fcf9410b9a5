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

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/byte_source.hpp"
#include "platform/io_error.hpp"
#include "platform/result.hpp"
#include "platform/xml_attr_error.hpp"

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

struct XmlEvent {
    XmlEventKind kind = XmlEventKind::Eof;
    std::string_view name;   // Start, End, GeneralRef
    std::string_view attrs;  // Start: the tag's bytes after the name (for next_attribute)
    std::string_view text;   // Text, CData, Comment, Decl, PI, DocType

    // The name after its first ':' (the whole name when it has none).
    std::string_view local_name() const noexcept {
        const std::size_t colon = name.find(':');
        return colon == std::string_view::npos ? name : name.substr(colon + 1);
    }
    bool is_start() const noexcept { return kind == XmlEventKind::Start; }
    bool is_end() const noexcept { return kind == XmlEventKind::End; }
    bool is_eof() const noexcept { return kind == XmlEventKind::Eof; }
};

// "Start(...)", "End(...)", ..., "Eof": the kind's name, then for every kind
// but Eof its bytes in parentheses, quoted and with control characters escaped.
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

class XmlReader {
public:
    static constexpr std::size_t default_buffer_size = 64 * 1024;
    static constexpr std::size_t min_buffer_size = 1024;  // holds any XML declaration we read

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

    ~XmlReader();
    XmlReader(XmlReader&&) noexcept;
    XmlReader& operator=(XmlReader&&) noexcept;

    // The next event.  Its views stay valid until the next call of next() or
    // skip().  After the end of input every call gives Eof (also when
    // elements are still open); after an error, every call gives that error.
    // Input that cannot be decoded ends the document where it starts: the
    // events before it are delivered, however the input was chunked, then
    // the decoding error.
    Result<XmlEvent, XmlError> next();

    // Called right after a Start event: reads and discards events up to the
    // end tag whose raw name equals start_name at the same nesting depth
    // (nested elements of that name are counted).  The end of input first is
    // an ill-formed-document error.  start_name may be the event's own view.
    Result<void, XmlError> skip(std::string_view start_name);

    // Byte offset (in the UTF-8 input) of the next byte to be tokenized.
    std::uint64_t position() const noexcept { return base_ + pos_; }
    XmlEncoding encoding() const noexcept { return encoding_; }
    // Elements open after the events handed out so far.
    std::size_t depth() const noexcept { return depth_; }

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

    Scan scan(XmlEvent& ev);
    Scan scan_markup(XmlEvent& ev, const char* p, const char* end);
    Scan scan_bang(XmlEvent& ev, const char* p, const char* end);
    Scan scan_pi(XmlEvent& ev, const char* p, const char* end);
    Scan scan_end_tag(XmlEvent& ev, const char* p, const char* end);
    Scan scan_start_tag(XmlEvent& ev, const char* p, const char* end);
    Scan scan_reference(XmlEvent& ev, const char* p, const char* end);
    Scan unclosed(const char* what, const char* p);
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
    std::size_t validated_ = 0;        // UTF-8 checked up to here
    std::uint64_t base_ = 0;           // offset of buf_[0] in the input

    std::unique_ptr<std::uint8_t[]> raw_;  // undecoded bytes of non-UTF-8 input
    std::size_t raw_len_ = 0;
    std::size_t raw_cap_ = 0;
    std::uint64_t raw_offset_ = 0;         // input offset of raw_[0]

    std::size_t depth_ = 0;
    std::string_view pending_end_;     // name of an empty element's End still to come
    bool has_pending_end_ = false;
    bool eof_ = false;                 // the input has no more bytes
    bool input_done_ = false;          // the underlying reader gave its last byte
    bool started_ = false;
    bool failed_ = false;
    bool deferred_ = false;            // error_ holds a decoding error due at len_
    XmlEncoding encoding_ = XmlEncoding::Utf8;
    std::optional<XmlError> error_;
    std::string skip_name_;
};

}  // namespace lorvane::platform
