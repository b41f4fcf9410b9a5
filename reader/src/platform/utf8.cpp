/*
 * Validates UTF-8, sorts a text by its widest character and encodes single code points. Both scans
 * skip ASCII in blocks and then take one sequence at a time, with utf8_lead giving its length and
 * the range of its second byte; that range is what rules out overlong forms, surrogates and values
 * above U+10FFFF. No state is kept between calls.
 */
#include "platform/utf8.hpp"

#include <algorithm>
#include <cstring>

#include "platform/vector_scan.hpp"

namespace lorvane::platform {

Utf8Prefix utf8_valid_prefix(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // PERF: skip ASCII 64 bytes, then eight, at a time; most names and
        // texts are ASCII.
#if LORVANE_SSE2
        while (n - i >= 64) {
            const auto* q = reinterpret_cast<const __m128i*>(p + i);
            // A non-ASCII byte has its top bit set and the OR keeps it, so one test covers all 64
            // bytes. On a hit i stays put and the narrower loops find the byte.
            const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                             _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
            if (_mm_movemask_epi8(any)) break;
            i += 64;
        }
#endif
        while (n - i >= 8) {
            std::uint64_t w;
            // memcpy allows the read at any alignment, and the mask is the same in either byte
            // order.
            std::memcpy(&w, p + i, 8);
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const Utf8Lead lead = utf8_lead(c);
        const std::size_t len = lead.len;
        if (len == 0) return {i, false};
        // Only the bytes present are checked, so a cut sequence counts as truncated only if it
        // could still become valid: E2 82 at the end is truncated, E0 80 is invalid at once.
        const std::size_t have = std::min(len, n - i);
        if (have >= 2 && (p[i + 1] < lead.lo || p[i + 1] > lead.hi)) return {i, false};
        for (std::size_t k = 2; k < have; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return {i, false};
        if (have < len) return {i, true};
        i += len;
    }
    return {n, false};
}

TextWidth utf8_width(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // PERF: most texts are ASCII throughout, told eight bytes at a time.
    while (n - i >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ULL) break;
        i += 8;
    }
    unsigned char widest = 0;  // the largest lead byte
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        const Utf8Lead lead = utf8_lead(c);
        // The length test comes first so that the bytes read below exist. A sequence cut by the
        // end is Unknown here.
        if (lead.len == 0 || n - i < lead.len) return TextWidth::Unknown;
        if (p[i + 1] < lead.lo || p[i + 1] > lead.hi) return TextWidth::Unknown;
        for (std::size_t k = 2; k < lead.len; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return TextWidth::Unknown;
        widest = std::max(widest, c);
        i += lead.len;
    }
    // Lead bytes C2 and C3 start U+0080 to U+00FF; up to EF, the rest of the
    // basic plane; F0 to F4, the planes above.
    if (widest == 0) return TextWidth::Ascii;
    if (widest <= 0xC3) return TextWidth::Latin1;
    if (widest <= 0xEF) return TextWidth::Bmp;
    return TextWidth::Astral;
}

bool is_valid_utf8(std::string_view bytes) noexcept {
    return utf8_valid_prefix(bytes).valid == bytes.size();
}

void append_utf8(std::string& out, char32_t cp) {
    // Done before the length is chosen, so U+D800 comes out as the three bytes EF BF BD.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace lorvane::platform
