/*
 * Maps code-page numbers to text encodings and decodes one BIFF string to UTF-8. A reader looks up
 * the encoding once by number, then passes it with each string's bytes. The string's own flag,
 * when present, overrides that encoding. No state is kept between calls; output is appended to the
 * caller's string, and the returned counts tell how much input was used.
 */
#include "core/codepage.hpp"

#include <algorithm>

namespace lorvane {

using platform::EncodingKind;
using platform::TextEncoding;

namespace {

// Several numbers may share one encoding. The ISO numbers 28591, 28599 and 28601 map to the
// Windows encodings 1252, 1254 and 874, which put printable characters where the ISO sets have
// control codes in 0x80 to 0x9F.
std::optional<EncodingKind> codepage_kind(std::uint16_t codepage) {
    switch (codepage) {
        case 866: return EncodingKind::Ibm866;
        case 874:
        case 28601: return EncodingKind::Windows874;
        case 932: return EncodingKind::ShiftJis;
        case 936:
        case 20936:
        case 51936: return EncodingKind::Gbk;
        case 949:
        case 20949:
        case 51949: return EncodingKind::EucKr;
        case 950:
        case 951: return EncodingKind::Big5;
        case 1200:
        case 21010: return EncodingKind::Utf16Le;
        case 1201: return EncodingKind::Utf16Be;
        case 1250: return EncodingKind::Windows1250;
        case 1251: return EncodingKind::Windows1251;
        case 1252:
        case 28591: return EncodingKind::Windows1252;
        case 1253: return EncodingKind::Windows1253;
        case 1254:
        case 28599: return EncodingKind::Windows1254;
        case 1255: return EncodingKind::Windows1255;
        case 1256: return EncodingKind::Windows1256;
        case 1257: return EncodingKind::Windows1257;
        case 1258: return EncodingKind::Windows1258;
        case 10000: return EncodingKind::Macintosh;
        case 10007:
        case 10017: return EncodingKind::XMacCyrillic;
        case 20866: return EncodingKind::Koi8R;
        case 21866: return EncodingKind::Koi8U;
        case 20932: return EncodingKind::EucJp;
        case 28592: return EncodingKind::Iso8859_2;
        case 28593: return EncodingKind::Iso8859_3;
        case 28594: return EncodingKind::Iso8859_4;
        case 28595: return EncodingKind::Iso8859_5;
        case 28596: return EncodingKind::Iso8859_6;
        case 28597: return EncodingKind::Iso8859_7;
        case 28598: return EncodingKind::Iso8859_8;
        case 28600: return EncodingKind::Iso8859_10;
        case 28603: return EncodingKind::Iso8859_13;
        case 28604: return EncodingKind::Iso8859_14;
        case 28605: return EncodingKind::Iso8859_15;
        case 28606: return EncodingKind::Iso8859_16;
        case 38598: return EncodingKind::Iso8859_8I;
        case 50220:
        case 50221:
        case 50222: return EncodingKind::Iso2022Jp;
        case 50225:
        case 50227:
        // These three count as known numbers, so the lookup succeeds for them and no
        // CodePageNotFound is reported.
        case 52936: return EncodingKind::Replacement;
        case 54936: return EncodingKind::Gb18030;
        case 65001: return EncodingKind::Utf8;
        default: return std::nullopt;
    }
}

}  // namespace

// Number 437 has no case above, for instance, and fails with CodePageNotFound carrying 437.
Result<TextEncoding, CfbReadError> encoding_for_codepage(std::uint16_t codepage) {
    if (const auto kind = codepage_kind(codepage)) return TextEncoding(*kind);
    return fail(CfbReadError::CodePageNotFound{codepage});
}

BiffTextCounts decode_biff_text(TextEncoding encoding, std::span<const std::uint8_t> bytes,
                                std::size_t max_chars, std::string& out_text,
                                std::optional<bool> high_byte) {
    // An absent flag is treated like a clear one here; the two are told apart further down.
    if (high_byte.value_or(false)) {
        // Halving the byte count, rather than doubling max_chars, keeps 2 * n within the input and
        // free of overflow. With max_chars 10 and 7 bytes, n is 3 and 6 bytes are used; the odd
        // last byte is left uncounted.
        const std::size_t n = std::min(max_chars, bytes.size() / 2);
        platform::decode_with_bom_sniffing_append(platform::UTF_16LE, bytes.first(2 * n), out_text);
        return {n, 2 * n};
    }
    const std::size_t n = std::min(max_chars, bytes.size());
    // Bytes widened to 16-bit units are the characters U+0000 to U+00FF: a
    // widened run can never begin with a byte-order mark.
    if (high_byte.has_value() || encoding.is_utf16())
        platform::append_latin1(bytes.first(n), out_text);
    else
        platform::decode_with_bom_sniffing_append(encoding, bytes.first(n), out_text);
    // One byte counts as one character even in a multi-byte code page, so both counts are equal
    // and may differ from the number of characters appended.
    return {n, n};
}

}  // namespace lorvane
