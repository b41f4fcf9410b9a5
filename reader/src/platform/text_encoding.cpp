#include "platform/text_encoding.hpp"

#include <iconv.h>

#include <array>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/utf8.hpp"

namespace lorvane::platform {

namespace {

constexpr std::size_t encoding_count = static_cast<std::size_t>(EncodingKind::Replacement) + 1;

constexpr std::array<std::string_view, encoding_count> encoding_names = {
    "UTF-8",        "UTF-16LE",     "UTF-16BE",     "IBM866",       "ISO-8859-2",
    "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",   "ISO-8859-6",   "ISO-8859-7",
    "ISO-8859-8",   "ISO-8859-8-I", "ISO-8859-10",  "ISO-8859-13",  "ISO-8859-14",
    "ISO-8859-15",  "ISO-8859-16",  "KOI8-R",       "KOI8-U",       "macintosh",
    "windows-874",  "windows-1250", "windows-1251", "windows-1252", "windows-1253",
    "windows-1254", "windows-1255", "windows-1256", "windows-1257", "windows-1258",
    "x-mac-cyrillic", "GBK",        "gb18030",      "Big5",         "EUC-JP",
    "ISO-2022-JP",  "Shift_JIS",    "EUC-KR",       "replacement",
};

constexpr std::string_view replacement_utf8 = "\xEF\xBF\xBD";

inline void put_replacement(std::string& out) { out.append(replacement_utf8); }

inline void put(std::string& out, char32_t cp) {
    if (cp < 0x80)
        out.push_back(static_cast<char>(cp));
    else
        append_utf8(out, cp);
}

// Appends the ASCII bytes from p[i] on and returns the index of the first
// byte that is not ASCII (or n).
inline std::size_t copy_ascii(const std::uint8_t* p, std::size_t i, std::size_t n, std::string& out) {
    const std::size_t start = i;
    // PERF: eight bytes at a time; most text in every encoding is ASCII.
    while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < n && p[i] < 0x80) ++i;
    out.append(reinterpret_cast<const char*>(p + start), i - start);
    return i;
}

// --- iconv as the source of mapping tables ------------------------------------

// One iconv descriptor, used only while a table is being built (under that
// table's once-flag), so no descriptor is ever shared between threads.
class Converter {
public:
    explicit Converter(const char* charset) : cd_(iconv_open("UTF-32LE", charset)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The code points of one complete byte sequence, or 0 when the bytes are
    // not exactly one mapped sequence.  `out` has room for four.
    std::size_t convert(const std::uint8_t* bytes, std::size_t n, char32_t* out) {
        if (!ok()) return 0;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        unsigned char buf[16];
        char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
        std::size_t in_left = n;
        char* o = reinterpret_cast<char*>(buf);
        std::size_t o_left = sizeof buf;
        if (iconv(cd_, &in, &in_left, &o, &o_left) == static_cast<std::size_t>(-1) || in_left != 0)
            return 0;
        // Converters that hold a character back (to compose it with a
        // following mark) give it up on the flush.
        if (iconv(cd_, nullptr, nullptr, &o, &o_left) == static_cast<std::size_t>(-1)) return 0;
        const std::size_t count = (sizeof buf - o_left) / 4;
        for (std::size_t k = 0; k < count; ++k)
            out[k] = static_cast<char32_t>(buf[4 * k]) | static_cast<char32_t>(buf[4 * k + 1]) << 8 |
                     static_cast<char32_t>(buf[4 * k + 2]) << 16 |
                     static_cast<char32_t>(buf[4 * k + 3]) << 24;
        return count;
    }

private:
    iconv_t cd_;
};

// --- single-byte encodings ------------------------------------------------------

// The UTF-8 form of each byte 0x80 to 0xFF (at most three bytes, all of
// these encodings stay in the BMP); length 0 marks a byte without mapping.
struct SingleByteTable {
    struct Entry {
        std::uint8_t len;
        char bytes[3];
    };
    Entry high[128];
};

void set_entry(SingleByteTable::Entry& e, char32_t cp) {
    std::string s;
    append_utf8(s, cp);
    e.len = static_cast<std::uint8_t>(s.size());
    std::memcpy(e.bytes, s.data(), s.size());
}

constexpr char16_t windows_1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

SingleByteTable build_windows_1252() {
    SingleByteTable t{};
    for (unsigned b = 0x80; b < 0x100; ++b)
        set_entry(t.high[b - 0x80], b < 0xA0 ? windows_1252_high[b - 0x80] : static_cast<char32_t>(b));
    return t;
}

const char* single_byte_charset(EncodingKind kind) {
    switch (kind) {
        case EncodingKind::Ibm866: return "IBM866";
        case EncodingKind::Iso8859_2: return "ISO-8859-2";
        case EncodingKind::Iso8859_3: return "ISO-8859-3";
        case EncodingKind::Iso8859_4: return "ISO-8859-4";
        case EncodingKind::Iso8859_5: return "ISO-8859-5";
        case EncodingKind::Iso8859_6: return "ISO-8859-6";
        case EncodingKind::Iso8859_7: return "ISO-8859-7";
        case EncodingKind::Iso8859_8:
        case EncodingKind::Iso8859_8I: return "ISO-8859-8";  // -I only names the text's direction
        case EncodingKind::Iso8859_10: return "ISO-8859-10";
        case EncodingKind::Iso8859_13: return "ISO-8859-13";
        case EncodingKind::Iso8859_14: return "ISO-8859-14";
        case EncodingKind::Iso8859_15: return "ISO-8859-15";
        case EncodingKind::Iso8859_16: return "ISO-8859-16";
        case EncodingKind::Koi8R: return "KOI8-R";
        case EncodingKind::Koi8U: return "KOI8-U";
        case EncodingKind::Macintosh: return "MACINTOSH";
        case EncodingKind::Windows874: return "CP874";
        case EncodingKind::Windows1250: return "CP1250";
        case EncodingKind::Windows1251: return "CP1251";
        case EncodingKind::Windows1253: return "CP1253";
        case EncodingKind::Windows1254: return "CP1254";
        case EncodingKind::Windows1255: return "CP1255";
        case EncodingKind::Windows1256: return "CP1256";
        case EncodingKind::Windows1257: return "CP1257";
        case EncodingKind::Windows1258: return "CP1258";
        case EncodingKind::XMacCyrillic: return "MAC-CYRILLIC";
        default: return nullptr;
    }
}

bool is_windows_code_page(EncodingKind kind) {
    return kind == EncodingKind::Windows874 ||
           (kind >= EncodingKind::Windows1250 && kind <= EncodingKind::Windows1258);
}

SingleByteTable build_single_byte(EncodingKind kind) {
    SingleByteTable t{};
    Converter conv(single_byte_charset(kind));
    for (unsigned b = 0x80; b < 0x100; ++b) {
        const std::uint8_t byte = static_cast<std::uint8_t>(b);
        char32_t cps[4];
        char32_t cp = conv.convert(&byte, 1, cps) == 1 ? cps[0] : 0;
        // The Encoding Standard's Windows tables give the bytes that Windows
        // leaves undefined in 80-9F the C1 control of the same number.
        if (cp == 0 && b < 0xA0 && is_windows_code_page(kind)) cp = b;
        if (cp != 0) set_entry(t.high[b - 0x80], cp);
    }
    // Where the C library's tables still differ from the Encoding Standard's.
    auto fix = [&](unsigned b, char32_t cp) { set_entry(t.high[b - 0x80], cp); };
    switch (kind) {
        case EncodingKind::Koi8U:  // the Standard's KOI8-U carries the Belarusian short u
            fix(0xAE, 0x045E);
            fix(0xBE, 0x040E);
            break;
        case EncodingKind::Macintosh:
            fix(0xC6, 0x2206);
            fix(0xF0, 0xF8FF);
            break;
        case EncodingKind::XMacCyrillic:
            fix(0xFF, 0x20AC);
            break;
        default:
            break;
    }
    return t;
}

struct LazySingleByte {
    std::once_flag once;
    SingleByteTable table;
};
LazySingleByte single_byte_tables[encoding_count];

const SingleByteTable& single_byte_table(EncodingKind kind) {
    LazySingleByte& slot = single_byte_tables[static_cast<std::size_t>(kind)];
    std::call_once(slot.once, [&] {
        slot.table = kind == EncodingKind::Windows1252 ? build_windows_1252() : build_single_byte(kind);
    });
    return slot.table;
}

void decode_single_byte(const SingleByteTable& t, const std::uint8_t* p, std::size_t n,
                        std::string& out) {
    std::size_t i = 0;
    while (i < n) {
        i = copy_ascii(p, i, n, out);
        while (i < n && p[i] >= 0x80) {
            const SingleByteTable::Entry& e = t.high[p[i] - 0x80];
            if (e.len)
                out.append(e.bytes, e.len);
            else
                put_replacement(out);
            ++i;
        }
    }
}

// --- multi-byte index tables ------------------------------------------------------

// Each index maps a pointer (the Encoding Standard's number of a byte pair or
// quadruple) to a code point, 0 where nothing is mapped.
enum class Index : std::uint8_t { Jis0208, Jis0212, EucKr, Big5, Gb18030Two, Gb18030Four, Count };

struct IndexSpec {
    const char* charset;
    std::size_t size;
    // Writes the byte sequence of a pointer; returns its length.
    std::size_t (*bytes_of)(std::size_t pointer, std::uint8_t* out);
};

std::size_t jis0208_bytes(std::size_t p, std::uint8_t* out) {
    // Shift_JIS bytes of the pointer: the index is the one Windows code page
    // 932 defines, NEC and IBM extensions included.
    const std::size_t lead = p / 188, trail = p % 188;
    out[0] = static_cast<std::uint8_t>(lead + (lead < 0x1F ? 0x81 : 0xC1));
    out[1] = static_cast<std::uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x41));
    return 2;
}

std::size_t jis0212_bytes(std::size_t p, std::uint8_t* out) {
    out[0] = 0x8F;
    out[1] = static_cast<std::uint8_t>(p / 94 + 0xA1);
    out[2] = static_cast<std::uint8_t>(p % 94 + 0xA1);
    return 3;
}

std::size_t euc_kr_bytes(std::size_t p, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(p / 190 + 0x81);
    out[1] = static_cast<std::uint8_t>(p % 190 + 0x41);
    return 2;
}

std::size_t big5_bytes(std::size_t p, std::uint8_t* out) {
    const std::size_t trail = p % 157;
    out[0] = static_cast<std::uint8_t>(p / 157 + 0x81);
    out[1] = static_cast<std::uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x62));
    return 2;
}

std::size_t gb18030_two_bytes(std::size_t p, std::uint8_t* out) {
    const std::size_t trail = p % 190;
    out[0] = static_cast<std::uint8_t>(p / 190 + 0x81);
    out[1] = static_cast<std::uint8_t>(trail + (trail < 0x3F ? 0x40 : 0x41));
    return 2;
}

std::size_t gb18030_four_bytes(std::size_t p, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(p / 12600 + 0x81);
    out[1] = static_cast<std::uint8_t>(p / 1260 % 10 + 0x30);
    out[2] = static_cast<std::uint8_t>(p / 10 % 126 + 0x81);
    out[3] = static_cast<std::uint8_t>(p % 10 + 0x30);
    return 4;
}

constexpr std::size_t gb18030_four_bmp_last = 39419;

constexpr IndexSpec index_specs[static_cast<std::size_t>(Index::Count)] = {
    {"CP932", 60 * 188, jis0208_bytes},
    {"EUC-JP", 94 * 94, jis0212_bytes},
    {"CP949", 126 * 190, euc_kr_bytes},
    {"BIG5-HKSCS", 126 * 157, big5_bytes},
    {"GB18030", 126 * 190, gb18030_two_bytes},
    {"GB18030", gb18030_four_bmp_last + 1, gb18030_four_bytes},
};

std::vector<char32_t> build_index(Index which) {
    const IndexSpec& spec = index_specs[static_cast<std::size_t>(which)];
    std::vector<char32_t> table(spec.size, 0);
    Converter conv(spec.charset);
    if (!conv.ok()) return table;
    std::uint8_t bytes[4];
    char32_t cps[4];
    for (std::size_t p = 0; p < spec.size; ++p) {
        const std::size_t n = spec.bytes_of(p, bytes);
        // Pairs that decode to two characters (four in Big5) are written
        // out by the decoder itself.
        if (conv.convert(bytes, n, cps) == 1) table[p] = cps[0];
    }
    if (which == Index::Gb18030Two) {
        // The Encoding Standard keeps these six in the Private Use Area
        // where the C library maps them to supplementary characters.
        constexpr std::pair<std::size_t, char32_t> pua[] = {
            {0xFE51, 0xE816}, {0xFE52, 0xE817}, {0xFE53, 0xE818},
            {0xFE6C, 0xE831}, {0xFE76, 0xE83B}, {0xFE91, 0xE855},
        };
        for (const auto& [code, cp] : pua) {
            const std::size_t lead = code >> 8, trail = code & 0xFF;
            table[(lead - 0x81) * 190 + trail - (trail < 0x7F ? 0x40 : 0x41)] = cp;
        }
    }
    return table;
}

struct LazyIndex {
    std::once_flag once;
    std::vector<char32_t> table;
};
LazyIndex index_tables[static_cast<std::size_t>(Index::Count)];

const std::vector<char32_t>& index_table(Index which) {
    LazyIndex& slot = index_tables[static_cast<std::size_t>(which)];
    std::call_once(slot.once, [&] { slot.table = build_index(which); });
    return slot.table;
}

// --- multi-byte decoders ---------------------------------------------------------
// Each follows the Encoding Standard's decoder: on an unmapped or malformed
// pair the lead byte is dropped with one U+FFFD, and the following byte is
// dropped with it unless it is ASCII (then it is read again on its own).

// What decoding the sequence at a lead byte gave: the bytes it took, and
// whether they stood for characters (already appended) or for one U+FFFD.
struct Step {
    std::size_t taken;
    bool mapped;
};

constexpr Step mapped(std::size_t taken) { return {taken, true}; }
// Bytes that stand for nothing (a stray byte, or input that ends inside a
// sequence): one U+FFFD for all of them.
constexpr Step drop(std::size_t n) { return {n, false}; }
// A pair without a character: the lead goes, and its second byte with it
// unless that is ASCII.
constexpr Step bad_pair(std::uint8_t trail) { return {trail < 0x80 ? 1u : 2u, false}; }

// The skeleton of the multi-byte decoders: ASCII runs are copied, and every
// other byte goes to `lead(bytes)`, which sees the input from that byte on
// and returns a Step (always taking at least one byte).
template <class Lead>
void decode_multi_byte(const std::uint8_t* p, std::size_t n, std::string& out, Lead lead) {
    std::size_t i = 0;
    while (i < n) {
        i = copy_ascii(p, i, n, out);
        if (i >= n) break;
        const Step step = lead(std::span<const std::uint8_t>(p + i, n - i));
        if (!step.mapped) put_replacement(out);
        i += step.taken;
    }
}

inline bool in(std::uint8_t b, std::uint8_t lo, std::uint8_t hi) { return b >= lo && b <= hi; }

// A single code point for a step of `taken` bytes, U+FFFD when it is 0.
inline Step emit(std::string& out, char32_t cp, std::size_t taken) {
    if (!cp) return {taken, false};
    put(out, cp);
    return mapped(taken);
}

void decode_shift_jis(const std::uint8_t* p, std::size_t n, std::string& out) {
    const std::vector<char32_t>& jis = index_table(Index::Jis0208);
    decode_multi_byte(p, n, out, [&](std::span<const std::uint8_t> s) {
        const std::uint8_t b = s[0];
        if (b == 0x80) return emit(out, 0x80, 1);
        if (in(b, 0xA1, 0xDF)) return emit(out, 0xFF61 - 0xA1 + b, 1);
        if (!in(b, 0x81, 0x9F) && !in(b, 0xE0, 0xFC)) return drop(1);
        if (s.size() < 2) return drop(s.size());
        const std::uint8_t t = s[1];
        if (!in(t, 0x40, 0x7E) && !in(t, 0x80, 0xFC)) return bad_pair(t);
        const std::size_t pointer = (b - (b < 0xA0 ? 0x81u : 0xC1u)) * 188u + t - (t < 0x7F ? 0x40u : 0x41u);
        // The user-defined area maps to the Private Use Area.
        if (pointer >= 8836 && pointer <= 10715) return emit(out, static_cast<char32_t>(0xE000 - 8836 + pointer), 2);
        return jis[pointer] ? emit(out, jis[pointer], 2) : bad_pair(t);
    });
}

void decode_euc_kr(const std::uint8_t* p, std::size_t n, std::string& out) {
    const std::vector<char32_t>& index = index_table(Index::EucKr);
    decode_multi_byte(p, n, out, [&](std::span<const std::uint8_t> s) {
        const std::uint8_t b = s[0];
        if (!in(b, 0x81, 0xFE)) return drop(1);
        if (s.size() < 2) return drop(s.size());
        const std::uint8_t t = s[1];
        const char32_t cp = in(t, 0x41, 0xFE) ? index[(b - 0x81u) * 190u + t - 0x41u] : 0;
        return cp ? emit(out, cp, 2) : bad_pair(t);
    });
}

void decode_big5(const std::uint8_t* p, std::size_t n, std::string& out) {
    const std::vector<char32_t>& index = index_table(Index::Big5);
    decode_multi_byte(p, n, out, [&](std::span<const std::uint8_t> s) {
        const std::uint8_t b = s[0];
        if (!in(b, 0x81, 0xFE)) return drop(1);
        if (s.size() < 2) return drop(s.size());
        const std::uint8_t t = s[1];
        if (!in(t, 0x40, 0x7E) && !in(t, 0xA1, 0xFE)) return bad_pair(t);
        const std::size_t pointer = (b - 0x81u) * 157u + t - (t < 0x7F ? 0x40u : 0x62u);
        // Four pointers stand for a letter with a combining mark.
        char32_t mark = 0;
        switch (pointer) {
            case 1133: case 1164: mark = 0x0304; break;
            case 1135: case 1166: mark = 0x030C; break;
            default: break;
        }
        if (mark) {
            put(out, pointer < 1164 ? 0x00CA : 0x00EA);
            return emit(out, mark, 2);
        }
        return index[pointer] ? emit(out, index[pointer], 2) : bad_pair(t);
    });
}

// GBK's decoder is gb18030's (four-byte sequences included).
void decode_gb18030(const std::uint8_t* p, std::size_t n, std::string& out) {
    const std::vector<char32_t>& two = index_table(Index::Gb18030Two);
    decode_multi_byte(p, n, out, [&](std::span<const std::uint8_t> s) {
        const std::uint8_t b = s[0];
        if (b == 0x80) return emit(out, 0x20AC, 1);
        if (b == 0xFF) return drop(1);
        if (s.size() < 2) return drop(s.size());
        const std::uint8_t second = s[1];
        if (!in(second, 0x30, 0x39)) {
            if (!in(second, 0x40, 0x7E) && !in(second, 0x80, 0xFE)) return bad_pair(second);
            const char32_t cp = two[(b - 0x81u) * 190u + second - (second < 0x7F ? 0x40u : 0x41u)];
            return cp ? emit(out, cp, 2) : bad_pair(second);
        }
        // Four bytes: 81-FE, 30-39, 81-FE, 30-39.  A third or fourth byte out
        // of range drops only the first; the rest is read again.
        if (s.size() < 3) return drop(s.size());
        if (!in(s[2], 0x81, 0xFE)) return drop(1);
        if (s.size() < 4) return drop(s.size());
        if (!in(s[3], 0x30, 0x39)) return drop(1);
        const std::size_t pointer =
            (b - 0x81u) * 12600u + (second - 0x30u) * 1260u + (s[2] - 0x81u) * 10u + (s[3] - 0x30u);
        char32_t cp = 0;
        if (pointer <= gb18030_four_bmp_last)
            cp = index_table(Index::Gb18030Four)[pointer];
        else if (pointer >= 189000 && pointer <= 1237575)
            cp = static_cast<char32_t>(0x10000 + pointer - 189000);
        return emit(out, cp, 4);
    });
}

void decode_euc_jp(const std::uint8_t* p, std::size_t n, std::string& out) {
    const std::vector<char32_t>& jis = index_table(Index::Jis0208);
    decode_multi_byte(p, n, out, [&](std::span<const std::uint8_t> s) {
        const std::uint8_t b = s[0];
        if (b != 0x8E && b != 0x8F && !in(b, 0xA1, 0xFE)) return drop(1);
        if (s.size() < 2) return drop(s.size());
        const std::uint8_t t = s[1];
        if (b == 0x8E)  // half-width katakana
            return in(t, 0xA1, 0xDF) ? emit(out, 0xFF61 - 0xA1 + t, 2) : bad_pair(t);
        if (!in(t, 0xA1, 0xFE)) return bad_pair(t);
        if (b != 0x8F) return emit(out, jis[(b - 0xA1u) * 94u + t - 0xA1u], 2);
        // JIS X 0212: 8F, then a pair.
        if (s.size() < 3) return drop(s.size());
        const std::uint8_t u = s[2];
        if (!in(u, 0xA1, 0xFE)) return Step{u < 0x80 ? 2u : 3u, false};
        return emit(out, index_table(Index::Jis0212)[(t - 0xA1u) * 94u + u - 0xA1u], 3);
    });
}

void decode_iso_2022_jp(const std::uint8_t* p, std::size_t n, std::string& out) {
    enum class State { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };
    const std::vector<char32_t>* jis = nullptr;
    State state = State::Ascii, output_state = State::Ascii;
    std::uint8_t lead = 0;
    bool output_flag = false;
    std::size_t i = 0;
    for (;;) {
        if (i >= n) {
            switch (state) {
                case State::TrailByte:
                case State::EscapeStart:
                    put_replacement(out);
                    return;
                case State::Escape:  // "ESC $" or "ESC (" at the end: the "$" or "(" is read again
                    put_replacement(out);
                    state = output_state;
                    lead = 0;
                    i = n - 1;
                    continue;
                default:
                    return;
            }
        }
        const std::uint8_t b = p[i];
        switch (state) {
            case State::Ascii:
            case State::Roman:
                ++i;
                if (b == 0x1B) {
                    state = State::EscapeStart;
                    break;
                }
                output_flag = false;
                if (b > 0x7F || b == 0x0E || b == 0x0F)
                    put_replacement(out);
                else if (state == State::Roman && b == 0x5C)
                    put(out, 0x00A5);
                else if (state == State::Roman && b == 0x7E)
                    put(out, 0x203E);
                else
                    out.push_back(static_cast<char>(b));
                break;
            case State::Katakana:
                ++i;
                if (b == 0x1B) {
                    state = State::EscapeStart;
                    break;
                }
                output_flag = false;
                if (b >= 0x21 && b <= 0x5F)
                    put(out, 0xFF61 - 0x21 + b);
                else
                    put_replacement(out);
                break;
            case State::LeadByte:
                ++i;
                if (b == 0x1B) {
                    state = State::EscapeStart;
                    break;
                }
                output_flag = false;
                if (b >= 0x21 && b <= 0x7E) {
                    lead = b;
                    state = State::TrailByte;
                } else {
                    put_replacement(out);
                }
                break;
            case State::TrailByte:
                ++i;
                if (b == 0x1B) {
                    state = State::EscapeStart;
                    put_replacement(out);
                    break;
                }
                state = State::LeadByte;
                if (b >= 0x21 && b <= 0x7E) {
                    if (!jis) jis = &index_table(Index::Jis0208);
                    const char32_t cp = (*jis)[(lead - 0x21u) * 94u + b - 0x21u];
                    if (cp)
                        put(out, cp);
                    else
                        put_replacement(out);
                } else {
                    put_replacement(out);
                }
                break;
            case State::EscapeStart:
                if (b == 0x24 || b == 0x28) {
                    lead = b;
                    state = State::Escape;
                    ++i;
                } else {  // the byte is read again in the previous state
                    output_flag = false;
                    state = output_state;
                    put_replacement(out);
                }
                break;
            case State::Escape: {
                std::optional<State> next;
                if (lead == 0x28 && b == 0x42) next = State::Ascii;
                else if (lead == 0x28 && b == 0x4A) next = State::Roman;
                else if (lead == 0x28 && b == 0x49) next = State::Katakana;
                else if (lead == 0x24 && (b == 0x40 || b == 0x42)) next = State::LeadByte;
                lead = 0;
                if (next) {
                    ++i;
                    state = output_state = *next;
                    // Two escapes in a row with nothing between them.
                    if (output_flag) put_replacement(out);
                    output_flag = true;
                } else {  // the two bytes after ESC are read again
                    --i;
                    state = output_state;
                    put_replacement(out);
                }
                break;
            }
        }
    }
}

// --- UTF-8 and UTF-16 ------------------------------------------------------------

void decode_utf8_lossy(const std::uint8_t* p, std::size_t n, std::string& out) {
    std::size_t i = 0;
    while (i < n) {
        i = copy_ascii(p, i, n, out);
        if (i >= n) break;
        const Utf8Lead lead = utf8_lead(p[i]);
        const std::size_t len = lead.len;
        std::uint8_t lo = lead.lo, hi = lead.hi;
        if (len == 0) {
            put_replacement(out);
            ++i;
            continue;
        }
        // The maximal subpart of an ill-formed sequence is one U+FFFD; the
        // byte that broke it is read again.
        std::size_t k = 1;
        for (; k < len && i + k < n; ++k) {
            const std::uint8_t cb = p[i + k];
            if (cb < lo || cb > hi) break;
            lo = 0x80, hi = 0xBF;
        }
        if (k == len)
            out.append(reinterpret_cast<const char*>(p + i), len);
        else
            put_replacement(out);
        i += k;
    }
}

void decode_utf16(const std::uint8_t* p, std::size_t n, bool big_endian, std::string& out) {
    const std::size_t units = n / 2;
    char32_t pending_lead = 0;
    for (std::size_t k = 0; k < units; ++k) {
        const std::uint8_t a = p[2 * k], b = p[2 * k + 1];
        const char32_t u = big_endian ? (char32_t{a} << 8 | b) : (char32_t{b} << 8 | a);
        if (pending_lead) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                put(out, 0x10000 + ((pending_lead - 0xD800) << 10) + (u - 0xDC00));
                pending_lead = 0;
                continue;
            }
            put_replacement(out);
            pending_lead = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            pending_lead = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            put_replacement(out);
        else
            put(out, u);
    }
    // A lead surrogate or an odd byte left at the end: one U+FFFD for both.
    if (pending_lead || (n & 1)) put_replacement(out);
}

}  // namespace

std::string_view TextEncoding::name() const noexcept {
    return encoding_names[static_cast<std::size_t>(kind_)];
}

void decode_append(TextEncoding encoding, std::span<const std::uint8_t> bytes, std::string& out) {
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    switch (encoding.kind()) {
        case EncodingKind::Utf8: return decode_utf8_lossy(p, n, out);
        case EncodingKind::Utf16Le: return decode_utf16(p, n, false, out);
        case EncodingKind::Utf16Be: return decode_utf16(p, n, true, out);
        case EncodingKind::Gbk:
        case EncodingKind::Gb18030: return decode_gb18030(p, n, out);
        case EncodingKind::Big5: return decode_big5(p, n, out);
        case EncodingKind::EucJp: return decode_euc_jp(p, n, out);
        case EncodingKind::Iso2022Jp: return decode_iso_2022_jp(p, n, out);
        case EncodingKind::ShiftJis: return decode_shift_jis(p, n, out);
        case EncodingKind::EucKr: return decode_euc_kr(p, n, out);
        case EncodingKind::Replacement:
            if (n) put_replacement(out);
            return;
        default: return decode_single_byte(single_byte_table(encoding.kind()), p, n, out);
    }
}

std::string decode(TextEncoding encoding, std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    decode_append(encoding, bytes, out);
    return out;
}

std::optional<ByteOrderMark> sniff_bom(std::span<const std::uint8_t> bytes) noexcept {
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        return ByteOrderMark{UTF_8, 3};
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) return ByteOrderMark{UTF_16LE, 2};
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) return ByteOrderMark{UTF_16BE, 2};
    return std::nullopt;
}

void decode_with_bom_sniffing_append(TextEncoding fallback, std::span<const std::uint8_t> bytes,
                                     std::string& out) {
    if (const auto bom = sniff_bom(bytes))
        decode_append(bom->encoding, bytes.subspan(bom->length), out);
    else
        decode_append(fallback, bytes, out);
}

std::string decode_with_bom_sniffing(TextEncoding fallback, std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    decode_with_bom_sniffing_append(fallback, bytes, out);
    return out;
}

void append_latin1(std::span<const std::uint8_t> bytes, std::string& out) {
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        i = copy_ascii(p, i, n, out);
        for (; i < n && p[i] >= 0x80; ++i) {
            out.push_back(static_cast<char>(0xC0 | (p[i] >> 6)));
            out.push_back(static_cast<char>(0x80 | (p[i] & 0x3F)));
        }
    }
}

void append_utf8_lossy(std::string_view bytes, std::string& out) {
    decode_utf8_lossy(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), out);
}

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    append_utf8_lossy(bytes, out);
    return out;
}

}  // namespace lorvane::platform
