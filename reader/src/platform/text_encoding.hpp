#pragma once
// The text-encoding decoder: bytes in one of the Encoding Standard's
// encodings turned into UTF-8.  Decoding never fails: malformed input becomes
// U+FFFD and decoding resumes right after it, as the Encoding Standard's
// decoders do.
//
// The common forms (UTF-8, UTF-16, windows-1252) are decoded here directly.
// The other single- and multi-byte encodings take their mappings from the C
// library's iconv: each table is built once, on first use, from the iconv
// converter whose mapping matches the Encoding Standard's (CP932 for
// Shift_JIS, CP949 for EUC-KR, GB18030 for GBK, BIG5-HKSCS for Big5), with
// the few places where the two still differ set as the Standard has them.
// The tables are immutable once built, so decoding is thread-safe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lorvane::platform {

enum class EncodingKind : std::uint8_t {
    Utf8,
    Utf16Le,
    Utf16Be,
    Ibm866,
    Iso8859_2,
    Iso8859_3,
    Iso8859_4,
    Iso8859_5,
    Iso8859_6,
    Iso8859_7,
    Iso8859_8,
    Iso8859_8I,
    Iso8859_10,
    Iso8859_13,
    Iso8859_14,
    Iso8859_15,
    Iso8859_16,
    Koi8R,
    Koi8U,
    Macintosh,
    Windows874,
    Windows1250,
    Windows1251,
    Windows1252,
    Windows1253,
    Windows1254,
    Windows1255,
    Windows1256,
    Windows1257,
    Windows1258,
    XMacCyrillic,
    Gbk,
    Gb18030,
    Big5,
    EucJp,
    Iso2022Jp,
    ShiftJis,
    EucKr,
    Replacement,
};

// A small copyable handle naming one encoding.
class TextEncoding {
public:
    constexpr TextEncoding() = default;  // UTF-8
    constexpr explicit TextEncoding(EncodingKind kind) : kind_(kind) {}

    constexpr EncodingKind kind() const noexcept { return kind_; }
    constexpr bool is_utf16() const noexcept {
        return kind_ == EncodingKind::Utf16Le || kind_ == EncodingKind::Utf16Be;
    }
    // The Encoding Standard's name: "UTF-8", "Shift_JIS", "windows-1252", ...
    std::string_view name() const noexcept;

    friend constexpr bool operator==(TextEncoding, TextEncoding) = default;

private:
    EncodingKind kind_ = EncodingKind::Utf8;
};

inline constexpr TextEncoding UTF_8{EncodingKind::Utf8};
inline constexpr TextEncoding UTF_16LE{EncodingKind::Utf16Le};
inline constexpr TextEncoding UTF_16BE{EncodingKind::Utf16Be};
inline constexpr TextEncoding WINDOWS_1252{EncodingKind::Windows1252};

// Appends bytes decoded in `encoding` to `out` as UTF-8.  No byte-order mark
// is looked for: a leading mark in the bytes decodes like any other text.
void decode_append(TextEncoding encoding, std::span<const std::uint8_t> bytes, std::string& out);
std::string decode(TextEncoding encoding, std::span<const std::uint8_t> bytes);

// A leading byte-order mark: EF BB BF (UTF-8), FF FE (UTF-16LE) or FE FF
// (UTF-16BE), with the number of bytes it takes.
struct ByteOrderMark {
    TextEncoding encoding;
    std::size_t length;
};
std::optional<ByteOrderMark> sniff_bom(std::span<const std::uint8_t> bytes) noexcept;

// Decoding with byte-order-mark sniffing: a leading mark selects its encoding
// and is dropped; otherwise the bytes are decoded in `fallback`.
void decode_with_bom_sniffing_append(TextEncoding fallback, std::span<const std::uint8_t> bytes,
                                     std::string& out);
std::string decode_with_bom_sniffing(TextEncoding fallback, std::span<const std::uint8_t> bytes);

// Each byte as the character U+0000 to U+00FF (bytes widened to 16-bit units).
void append_latin1(std::span<const std::uint8_t> bytes, std::string& out);

// Lossy UTF-8: valid sequences are kept, each maximal ill-formed subpart
// becomes one U+FFFD.  (is_valid_utf8 in platform/utf8.hpp validates.)
void append_utf8_lossy(std::string_view bytes, std::string& out);
std::string utf8_lossy(std::string_view bytes);

inline std::span<const std::uint8_t> as_bytes(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace lorvane::platform
