/*
 * Collects the workbook-wide records of an XLS stream, up to the first Eof, into one XlsGlobals.
 * read_workbook_globals walks the records and gives each kind to its parser, which checks lengths
 * before it reads. The version from Bof and the encoding from CodePage are passed to the parsers
 * of the records after them, so the order in the stream matters. Formats and defined names refer
 * to other records, so they are gathered raw and resolved once the loop is over. A parser's
 * failure ends the pass, except for a Format record, which is only logged.
 */
#include "xls/globals.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

#include "core/codepage.hpp"
#include "core/text_utils.hpp"
#include "platform/log.hpp"

namespace lorvane::xls {

using platform::le16;
using platform::le32;
using platform::TextEncoding;
using Bytes = std::span<const std::uint8_t>;

namespace {

constexpr std::string_view log_target = "lorvane::xls";

// A record whose one field is a u16 at offset 0.
Result<std::uint16_t, XlsReadError> leading_u16(Bytes body, std::string_view typ) {
    // A longer body is accepted and the bytes after the field are ignored.
    if (body.size() < 2) return fail(too_short(2, body.size(), typ));
    return le16(body.data());
}

// The ids that a Format record may define. It is also the bounds check for the custom format
// table, which read_workbook_globals indexes with the accepted id: raising the top value of 382
// means the table must have room for it.
bool is_custom_format_id(std::uint16_t id) noexcept {
    return (id >= 5 && id <= 8) || (id >= 23 && id <= 26) || (id >= 41 && id <= 44) || (id >= 63 && id <= 66) ||
           (id >= 164 && id <= 382);
}

// Used for an XF whose id has no custom format. Id 14 is a date, 46 is elapsed time, and an id
// outside the listed ranges, such as 0 or 164, is Other.
NumberFormatKind builtin_format_kind(std::uint16_t id) noexcept {
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || id == 45 || id == 47 || (id >= 50 && id <= 58))
        return NumberFormatKind::DateTime;
    if (id == 46) return NumberFormatKind::TimeDelta;
    return NumberFormatKind::Other;
}

std::string_view kind_name(NumberFormatKind kind) noexcept {
    switch (kind) {
        case NumberFormatKind::Other: return "Other";
        case NumberFormatKind::DateTime: return "DateTime";
        case NumberFormatKind::TimeDelta: return "TimeDelta";
    }
    // Reached only by a value that is none of the enumerators.
    return "Other";
}

// Quotes the text for the debug log, with a backslash before quotes and backslashes; other
// characters, control characters included, pass unchanged.
void append_debug_text(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char c : text) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
}

// Lower-case hexadecimal without a prefix or leading zeros (0x24 -> "24").
void append_lower_hex(std::string& out, std::uint8_t v) {
    constexpr char digits[] = "0123456789abcdef";
    if (v >= 16) out.push_back(digits[v >> 4]);
    out.push_back(digits[v & 15]);
}

// "$C$5" for a zero-based row and column.
void append_absolute_cell(std::string& out, std::uint32_t row, std::uint32_t column) {
    out.push_back('$');
    write_column_letters(column, out);
    out.push_back('$');
    // Widened before adding 1, so the largest 32-bit row does not wrap to 0.
    platform::format_into(out, "{}", std::uint64_t{row} + 1);
}

// ---- the first token of a Lbl formula --------------------------------------------

struct FirstToken {
    // Absent when the token names no sheet; format_defined_names then writes the text without a
    // sheet prefix.
    std::optional<std::uint16_t> sheet_index;
    // Either a reference or, for an empty or unsupported formula, a short description in its
    // place.
    std::string text;
};

// Decodes only the first token and ignores what follows it. An unknown token is not a failure: a
// name defined as an integer constant (token 0x1E) gets the text "Unsupported ptg: 1e", and the
// workbook still opens.
Result<FirstToken, XlsReadError> read_first_name_token(Bytes tokens, BiffVersion version) {
    FirstToken out;
    if (tokens.empty()) {
        out.text = "empty rgce";
        return out;
    }
    const bool biff8 = version == BiffVersion::Biff8;
    const std::uint8_t ptg = tokens[0];
    // Each case that reads past the first byte calls this with the full token size first, because
    // sheet_index and the reads after it do no checks of their own.
    auto need = [&](std::size_t size, std::string_view typ) -> Result<void, XlsReadError> {
        if (tokens.size() < size) return fail(too_short(size, tokens.size(), typ));
        return platform::ok;
    };
    // The sheet index: an XTI index in BIFF8, a sheet number before.
    auto sheet_index = [&]() -> std::uint16_t { return le16(tokens.data() + (biff8 ? 1 : 11)); };
    switch (ptg) {
        case 0x3A:
        case 0x5A:
        case 0x7A: {  // PtgRef3d
            // BIFF8 holds the sheet at 1, the row at 3 and the column at 5, 7 bytes in all. The
            // older token has the sheet at 11, the row at 15 and a one-byte column at 17, which
            // makes 18.
            LV_TRY_VOID(need(biff8 ? 7 : 18, "PtgRef3d"));
            out.sheet_index = sheet_index();
            if (biff8)
                append_absolute_cell(out.text, le16(tokens.data() + 3), le16(tokens.data() + 5) & 0x3FFF);
            else
                append_absolute_cell(out.text, le16(tokens.data() + 15) & 0x3FFF, tokens[17]);
            return out;
        }
        case 0x3B:
        case 0x5B:
        case 0x7B: {  // PtgArea3d
            LV_TRY_VOID(need(biff8 ? 11 : 21, "PtgArea3d"));
            out.sheet_index = sheet_index();
            if (biff8) {
                // Both rows come before both columns. Rows 4 and 9 with columns 2 and 3 give
                // $C$5:$D$10. The mask drops the flag bits above the 14-bit value, since the text
                // is written absolute.
                append_absolute_cell(out.text, le16(tokens.data() + 3), le16(tokens.data() + 7) & 0x3FFF);
                out.text.push_back(':');
                append_absolute_cell(out.text, le16(tokens.data() + 5), le16(tokens.data() + 9) & 0x3FFF);
            } else {
                // In the older token the rows are at 15 and 17 and the one-byte columns at 19 and
                // 20, hence the 21 bytes asked for above.
                append_absolute_cell(out.text, le16(tokens.data() + 15) & 0x3FFF, tokens[19]);
                out.text.push_back(':');
                append_absolute_cell(out.text, le16(tokens.data() + 17) & 0x3FFF, tokens[20]);
            }
            return out;
        }
        case 0x3C:
        case 0x5C:
        case 0x7C:    // PtgRefErr3d
        case 0x3D:
        case 0x5D:
        case 0x7D: {  // PtgAreaErr3d
            // The low five bits are the same in all three class variants: 0x3D, 0x5D and 0x7D give
            // 0x1D, while the RefErr codes give 0x1C.
            const bool area = (ptg & 0x1F) == 0x1D;
            LV_TRY_VOID(need(area ? (biff8 ? 11 : 21) : (biff8 ? 7 : 18), area ? "PtgAreaErr3d" : "PtgRefErr3d"));
            // Kept although the cell is gone, so that the name still shows its sheet, as in
            // Sheet1!#REF!.
            out.sheet_index = sheet_index();
            out.text = "#REF!";
            return out;
        }
        default:
            out.text = "Unsupported ptg: ";
            append_lower_hex(out.text, ptg);
            return out;
    }
}

// ---- the shared-string table ----------------------------------------------------

// The SST body after its two counts, then each Continue body, read as one
// run.  The pieces of a string's characters are told apart (each Continue
// that goes on with them starts with a flags byte); everything else runs
// straight across the boundaries.
class SstRuns {
public:
    // Keeps iterators into the list of Continue bodies, so the record must outlive this object.
    SstRuns(Bytes first, const ContinueRuns& rest) noexcept : cur_(first), next_(rest.begin()), end_(rest.end()) {}

    // Handed out by reference on purpose: callers shorten it in place, and that is how the reading
    // position moves. After advance() the same reference shows the next body.
    Bytes& current() noexcept { return cur_; }
    // Moves to the next Continue body; false when there is none.
    bool advance() noexcept {
        // The current run is left as it was when there is no next one.
        if (next_ == end_) return false;
        cur_ = *next_;
        ++next_;
        return true;
    }
    // Skips `n` bytes, into the following Continue bodies as needed.
    Result<void, XlsReadError> skip(std::uint64_t n) {
        // With 4 bytes left, a skip of 10 takes those 4 and then 6 from the next body. A skip that
        // ends exactly at the end of a run leaves it empty and does not advance. No flags byte is
        // expected here, since these bytes are not characters.
        while (n > cur_.size()) {
            n -= cur_.size();
            if (!advance()) return fail(XlsReadError::ContinueRecordTooShort{});
        }
        cur_ = cur_.subspan(static_cast<std::size_t>(n));
        return platform::ok;
    }

private:
    Bytes cur_;
    ContinueRuns::iterator next_, end_;
};

// The characters of one string, `cch` of them, from the current run on.
// Text that goes on in a Continue body is gathered as UTF-16 units first and
// decoded once, so that a surrogate pair cut by the boundary stays one
// character.
Result<void, XlsReadError> read_sst_text(SstRuns& runs, std::size_t cch, bool high_byte, TextEncoding encoding,
                                         std::string& text, std::vector<std::uint8_t>& units) {
    Bytes& cur = runs.current();
    // A copy of the position at the string's first character, needed again if the string turns out
    // to be split.
    const Bytes start = cur;
    const BiffTextCounts first = decode_biff_text(encoding, start, cch, text, high_byte);
    cur = start.subspan(first.bytes);
    // The usual case: the whole string lies in one run and is already decoded.
    if (first.chars == cch) return platform::ok;
    // Start again over the units: the first piece, then every later one.
    text.clear();
    // The buffer belongs to the caller and is only cleared, so its storage is reused from one
    // split string to the next.
    units.clear();
    auto append_units = [&](Bytes piece, bool high, std::size_t chars) {
        if (high) {
            units.insert(units.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(2 * chars));
        } else {
            // An 8-bit character is its UTF-16 unit with a zero high byte: 0xE9 becomes the bytes
            // E9 00. This lets pieces of both widths share one buffer.
            for (std::size_t i = 0; i < chars; ++i) {
                units.push_back(piece[i]);
                units.push_back(0);
            }
        }
    };
    append_units(start, high_byte, first.chars);
    std::size_t wanted = cch - first.chars;
    while (wanted > 0) {
        // The run is used up, or holds a lone byte of a 16-bit character,
        // which is dropped.
        if (!runs.advance()) return fail(XlsReadError::EoStream{"dbcs"});
        cur = runs.current();
        // The flags byte is required here, so an empty Continue body in the middle of a string is
        // an error, while between strings it is passed over.
        if (cur.empty()) return fail(too_short(1, 0, "rich extended string"));
        // Every piece states its own width, so a string may begin with 8-bit characters and go on
        // with 16-bit ones.
        const bool high = (cur[0] & 1) != 0;
        cur = cur.subspan(1);
        // With 5 characters wanted and 7 bytes of 16-bit text, 3 are taken and 2 stay wanted; the
        // odd byte is left behind at the next advance.
        const std::size_t chars = std::min(wanted, high ? cur.size() / 2 : cur.size());
        append_units(cur, high, chars);
        cur = cur.subspan(high ? 2 * chars : chars);
        wanted -= chars;
    }
    platform::decode_with_bom_sniffing_append(platform::UTF_16LE, units, text);
    return platform::ok;
}

}  // namespace

// ---- record parsers ----------------------------------------------------------------

Result<BiffVersion, XlsReadError> parse_bof_record(Bytes body) {
    const std::uint16_t vers = LV_TRY(leading_u16(body, "BOF"));
    switch (vers) {
        case 0x0002:
        case 0x0007:
        case 0x0200: return BiffVersion::Biff2;
        case 0x0300: return BiffVersion::Biff3;
        case 0x0400: return BiffVersion::Biff4;
        case 0x0500: return BiffVersion::Biff5;
        // A version of 0 is settled by the second word. The size is tested before that word is
        // read, so a 2-byte body counts as BIFF8.
        case 0x0000: return body.size() >= 4 && le16(body.data() + 2) == 0x1000 ? BiffVersion::Biff5 : BiffVersion::Biff8;
        // Takes in 0x0600, the usual BIFF8 value, as well as any number not listed.
        default: return BiffVersion::Biff8;
    }
}

Result<XlsSheetEntry, XlsReadError> parse_boundsheet_record(Bytes body, TextEncoding encoding, BiffVersion version) {
    // The fixed part: a 4-byte stream position, the state byte and the type byte.
    if (body.size() < 6) return fail(too_short(6, body.size(), "BoundSheet8"));
    XlsSheetEntry entry;
    entry.lbPlyPos = le32(body.data());
    // Only the low six bits hold the state; the upper two are ignored.
    switch (const std::uint8_t hs_state = body[4] & 0x3F) {
        case 0: entry.info.visible = SheetVisibility::Visible; break;
        case 1: entry.info.visible = SheetVisibility::Hidden; break;
        case 2: entry.info.visible = SheetVisibility::VeryHidden; break;
        default: return fail(XlsReadError::Unrecognized{"BoundSheet8:hsState", hs_state});
    }
    switch (const std::uint8_t dt = body[5]) {
        case 0: entry.info.typ = SheetKind::WorkSheet; break;
        case 1: entry.info.typ = SheetKind::MacroSheet; break;
        case 2: entry.info.typ = SheetKind::ChartSheet; break;
        case 6: entry.info.typ = SheetKind::Vba; break;
        default: return fail(XlsReadError::Unrecognized{"BoundSheet8:dt", dt});
    }
    const bool biff8 = version == BiffVersion::Biff8;
    // The name starts with a count byte, followed in BIFF8 by a flags byte. Both must be there,
    // even for an empty name, before body[6] and body[7] are read.
    if (body.size() == 6) return fail(too_short(biff8 ? 2 : 1, 0, "short string"));
    if (biff8 && body.size() == 7) return fail(too_short(2, 1, "short string"));
    const std::uint8_t cch = body[6];
    std::optional<bool> high_byte;
    if (biff8) high_byte = (body[7] & 1) != 0;
    decode_biff_text(encoding, body.subspan(biff8 ? 8 : 7), cch, entry.info.name, high_byte);
    // Takes NUL characters out of the decoded name, so they reach neither the sheet list nor the
    // formula texts.
    std::erase(entry.info.name, '\0');
    return entry;
}

Result<std::vector<Xti>, XlsReadError> parse_externsheet_record(Bytes body, BiffVersion version) {
    std::vector<Xti> table;
    if (version != BiffVersion::Biff8) return table;
    const std::uint16_t count = LV_TRY(leading_u16(body, "ExternSheet"));
    // The count is cut to the whole 6-byte entries present: a count of 3 in a body of 14 bytes
    // gives (14 - 2) / 6 = 2. leading_u16 has made sure of the 2 bytes subtracted.
    const std::size_t n = std::min<std::size_t>(count, (body.size() - 2) / 6);
    table.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = body.data() + 2 + 6 * i;
        table.push_back({le16(p), le16(p + 2), le16(p + 4)});
    }
    return table;
}

Result<RawDefinedName, XlsReadError> parse_defined_name_record(Bytes body, TextEncoding encoding,
                                                               BiffVersion version) {
    // The name starts after 14 fixed bytes, of which its length at 3 and the token size at 4 are
    // used here.
    if (body.size() < 14) return fail(too_short(14, body.size(), "Lbl"));
    RawDefinedName out;
    const std::uint8_t cch = body[3];
    const std::uint16_t cce = le16(body.data() + 4);
    if (version == BiffVersion::Biff8) {
        const Bytes rest = body.subspan(14);
        // BIFF8 puts a flags byte before the characters, so even a name of length 0 needs one more
        // byte.
        if (rest.empty()) return fail(too_short(2, 0, "XLUnicodeStringNoCch"));
        const bool high = (rest[0] & 1) != 0;
        const std::size_t text_bytes = high ? 2 * std::size_t{cch} : cch;
        if (rest.size() < text_bytes + 1) return fail(too_short(text_bytes + 1, rest.size(), "XLUnicodeStringNoCch"));
        decode_biff_text(encoding, rest.subspan(1), cch, out.name, high);
    } else {
        decode_biff_text(encoding, body.subspan(14), cch, out.name, std::nullopt);
    }
    // Must come before last(), which requires a count no larger than the body. The tokens are
    // taken from the end of the body, so the length of the name plays no part in finding them; a
    // size of 0 gives the text "empty rgce".
    if (cce > body.size()) return fail(too_short(cce, body.size(), "Lbl"));
    FirstToken first = LV_TRY(read_first_name_token(body.last(cce), version));
    out.sheet_index = first.sheet_index;
    out.reference = std::move(first.text);
    return out;
}

Result<std::uint16_t, XlsReadError> parse_xf_record(Bytes body) {
    if (body.size() < 4) return fail(too_short(4, body.size(), "xf"));
    // The number format id follows a 2-byte field; the rest of the record is not used.
    return le16(body.data() + 2);
}

Result<CustomFormat, XlsReadError> parse_format_record(Bytes body, TextEncoding encoding, BiffVersion version) {
    const std::uint16_t ifmt = LV_TRY(leading_u16(body, "format"));
    // An id outside the allowed ranges must not get through, because the caller uses it as a table
    // index.
    if (!is_custom_format_id(ifmt)) return fail(XlsReadError::InvalidFormat{ifmt});
    std::string text;
    if (version == BiffVersion::Biff8) {
        LV_TRY_VOID(read_biff_string(body.subspan(2), encoding, version, text));
    } else {
        // Before BIFF8 the format text is a byte string with a one-byte
        // length: reading a 16-bit length there would take the first
        // character for the length's high byte.
        if (body.size() < 3) return fail(too_short(1, 0, "string"));
        decode_biff_text(encoding, body.subspan(3), body[2], text, std::nullopt);
    }
    // Only the kind is kept; the format text itself is dropped.
    return CustomFormat{ifmt, classify_number_format(text)};
}

Result<void, XlsReadError> read_biff_string(Bytes body, TextEncoding encoding, BiffVersion version,
                                            std::string& out) {
    if (version == BiffVersion::Biff8) {
        // An empty string may come without its flags byte, so two zero bytes are valid and leave
        // out untouched. Any other body this short is an error.
        if (body.size() == 2 && le16(body.data()) == 0) return platform::ok;
        if (body.size() <= 2) return fail(too_short(3, body.size(), "string"));
        decode_biff_text(encoding, body.subspan(3), le16(body.data()), out, (body[2] & 1) != 0);
        return platform::ok;
    }
    if (body.size() < 2) return fail(too_short(2, body.size(), "string"));
    decode_biff_text(encoding, body.subspan(2), le16(body.data()), out, std::nullopt);
    return platform::ok;
}

Result<SharedStrings, XlsReadError> parse_sst_record(const BiffRecord& record, TextEncoding encoding,
                                                     SharedStringArena& arena) {
    const Bytes body = record.body;
    // Two 4-byte counts open the table; only the second, the unique count, is used.
    if (body.size() < 8) return fail(too_short(8, body.size(), "sst"));
    SharedStrings strings;
    {
        // The unique count, as far as the bytes can hold strings (three
        // bytes of header each).
        std::uint64_t bytes = body.size();
        for (const Bytes run : record.continuations) bytes += run.size();
        // The count serves only as a reservation, so it is capped: a claim of four billion strings
        // in 300 bytes reserves 100. How many strings are read depends on the data.
        strings.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(le32(body.data() + 4), bytes / 3)));
    }
    SstRuns runs(body.subspan(8), record.continuations);
    std::string text;
    std::vector<std::uint8_t> units;
    for (;;) {
        Bytes& cur = runs.current();
        // An empty run is the normal state after a string that ended on a boundary. The table ends
        // when no further run follows.
        if (cur.empty()) {
            if (!runs.advance()) break;
            continue;
        }
        // Unlike the characters, a string's header is not joined across a boundary: the three
        // bytes, and the optional sizes after them, must each lie within the current run.
        if (cur.size() < 3) return fail(too_short(3, cur.size(), "rich extended string"));
        const std::uint16_t cch = le16(cur.data());
        const std::uint8_t flags = cur[2];
        cur = cur.subspan(3);
        std::uint32_t run_count = 0;
        std::uint32_t ext_size = 0;
        // The two optional sizes come in a fixed order, the formatting run count before the
        // extension size, and both precede the characters.
        if (flags & 0x08) {
            if (cur.size() < 2) return fail(too_short(2, cur.size(), "rich extended string"));
            run_count = le16(cur.data());
            cur = cur.subspan(2);
        }
        if (flags & 0x04) {
            if (cur.size() < 4) return fail(too_short(4, cur.size(), "rich extended string"));
            ext_size = le32(cur.data());
            cur = cur.subspan(4);
        }
        // Cleared here because decoding appends to the text of the previous string.
        text.clear();
        LV_TRY_VOID(read_sst_text(runs, cch, (flags & 0x01) != 0, encoding, text, units));
        // The formatting runs (4 bytes each) and the extension data follow the characters. Two
        // runs and 20 extension bytes skip 28. The sum is made in 64 bits because a 32-bit one
        // could wrap and put the next header in the wrong place.
        LV_TRY_VOID(runs.skip(std::uint64_t{run_count} * 4 + ext_size));
        strings.push_back(arena.make(text));
    }
    return strings;
}

// ---- post-steps -------------------------------------------------------------------

std::vector<Xti> default_xti_table(std::size_t sheet_count) {
    // Entry i points at sheet i, so the plain sheet number of an older token can go through the
    // same lookup as a BIFF8 index.
    std::vector<Xti> table;
    table.reserve(sheet_count);
    for (std::size_t i = 0; i < sheet_count; ++i) {
        const auto sheet = static_cast<std::uint16_t>(i);
        table.push_back({0, sheet, sheet});
    }
    return table;
}

std::vector<NumberFormatKind> resolve_xf_formats(std::span<const std::uint16_t> xf_formats,
                                                 const CustomFormatTable& custom) {
    // One kind for each XF, in the same order, so a position here is the XF's index.
    std::vector<NumberFormatKind> kinds;
    kinds.reserve(xf_formats.size());
    for (const std::uint16_t id : xf_formats) {
        // A custom format goes before the built-in meaning. Id 164 without a Format record falls
        // through to Other.
        if (id < custom.size() && custom[id])
            kinds.push_back(*custom[id]);
        else
            kinds.push_back(builtin_format_kind(id));
    }
    return kinds;
}

std::string_view xti_sheet_name(std::uint32_t ixti, std::span<const Xti> xti,
                                std::span<const SheetInfo> sheets) noexcept {
    // The index is checked first, because the second test already reads the entry. The name
    // returned is a view into sheets and lives no longer than they do.
    if (ixti >= xti.size() || xti[ixti].itabFirst >= sheets.size()) return "#REF";
    return sheets[xti[ixti].itabFirst].name;
}

std::vector<DefinedName> format_defined_names(std::span<const RawDefinedName> names, std::span<const Xti> xti,
                                              std::span<const SheetInfo> sheets) {
    // Keeps the order and number of the names, because a formula's name token refers to them by
    // position.
    std::vector<DefinedName> out;
    out.reserve(names.size());
    for (const RawDefinedName& raw : names) {
        DefinedName name{raw.name, {}};
        // Sheet index 0 pointing at Sheet1 with the reference $C$5 gives Sheet1!$C$5.
        if (raw.sheet_index)
            name.formula = platform::format("{}!{}", xti_sheet_name(*raw.sheet_index, xti, sheets), raw.reference);
        else
            name.formula = raw.reference;
        out.push_back(std::move(name));
    }
    return out;
}

// ---- the globals pass --------------------------------------------------------------

Result<XlsGlobals, XlsReadError> read_workbook_globals(Bytes stream, std::optional<std::uint16_t> force_codepage) {
    XlsGlobals g;
    // Code page 1200, UTF-16, holds until a CodePage record says otherwise. A forced code page
    // that is not supported fails before any record is read.
    g.encoding = LV_TRY(encoding_for_codepage(force_codepage.value_or(1200)));
    std::vector<std::uint16_t> xf_formats;
    CustomFormatTable custom{};
    std::vector<RawDefinedName> raw_names;
    SharedStringArena arena;

    Bytes rest = stream;
    for (;;) {
        const std::optional<BiffRecord> next = LV_TRY(next_biff_record(rest));
        // Stops at the first Eof, so substreams after the globals are not read. A stream that ends
        // without one is accepted too.
        if (!next || next->type == record_type::eof) break;
        const BiffRecord& r = *next;
        switch (r.type) {
            case record_type::bof: g.version = LV_TRY(parse_bof_record(r.body)); break;
            case record_type::externsheet: g.xti = LV_TRY(parse_externsheet_record(r.body, g.version)); break;
            case record_type::lbl: raw_names.push_back(LV_TRY(parse_defined_name_record(r.body, g.encoding, g.version))); break;
            case record_type::date1904:
                if (LV_TRY(leading_u16(r.body, "Date1904")) == 1) g.is_1904 = true;
                break;
            case record_type::filepass:
                // Whatever its first word says (BIFF8 XOR obfuscation writes
                // 0 there), the records that follow are encrypted.
                return fail(XlsReadError::Password{});
            case record_type::codepage:
                // With a forced code page the record is not even parsed, so a bad value in it does
                // no harm. Otherwise the new encoding applies from the next record on.
                if (!force_codepage) {
                    const std::uint16_t codepage = LV_TRY(leading_u16(r.body, "CodePage"));
                    g.encoding = LV_TRY(encoding_for_codepage(codepage));
                }
                break;
            case record_type::boundsheet: g.sheets.push_back(LV_TRY(parse_boundsheet_record(r.body, g.encoding, g.version))); break;
            case record_type::xf: xf_formats.push_back(LV_TRY(parse_xf_record(r.body))); break;
            case record_type::sst: g.strings = LV_TRY(parse_sst_record(r, g.encoding, arena)); break;
            // The record has 2 bytes for each sheet, so a length of 6 reserves room for 3. It is
            // only a hint; the sheets come from the BoundSheet records.
            case record_type::rrtabid: g.sheets.reserve(g.sheets.size() + r.length / 2); break;
            case record_type::format: {
                // Checked by hand instead of with LV_TRY: one bad format costs a log line, and its
                // id falls back to the built-in kind.
                auto format = parse_format_record(r.body, g.encoding, g.version);
                if (format)
                    custom[format->ifmt] = format->kind;
                else
                    platform::log_warn(log_target, "{}", format.error().message());
                break;
            }
            default: break;
        }
    }

    // Has to wait for the end of the loop, when the number of sheets is final.
    if (g.version != BiffVersion::Biff8 && !g.xti) g.xti = default_xti_table(g.sheets.size());
    // Done after the loop, so a Format record counts for an XF wherever the two stand in the
    // stream.
    g.formats = resolve_xf_formats(xf_formats, custom);
    // The list is built only when it will be logged, which spares the work on large workbooks.
    if (platform::log_enabled(platform::LogLevel::Debug)) {
        std::string list = "[";
        for (std::size_t i = 0; i < g.formats.size(); ++i) {
            if (i) list.append(", ");
            list.append(kind_name(g.formats[i]));
        }
        list.push_back(']');
        platform::log_debug(log_target, "\tformats: {}", list);
    }
    g.sheet_list.reserve(g.sheets.size());
    // Must be complete before the names are formatted, since xti_sheet_name looks sheets up in it
    // by position.
    for (const XlsSheetEntry& entry : g.sheets) g.sheet_list.push_back(entry.info);
    // Without a table the span is empty, and each name that has a sheet index shows #REF as its
    // sheet.
    const std::span<const Xti> xti = g.xti ? std::span<const Xti>(*g.xti) : std::span<const Xti>();
    g.names = format_defined_names(raw_names, xti, g.sheet_list);
    if (platform::log_enabled(platform::LogLevel::Debug)) {
        std::string list = "[";
        for (std::size_t i = 0; i < g.names.size(); ++i) {
            if (i) list.append(", ");
            list.append("DefinedName { name: ");
            append_debug_text(list, g.names[i].name);
            list.append(", formula: ");
            append_debug_text(list, g.names[i].formula);
            list.append(" }");
        }
        list.push_back(']');
        platform::log_debug(log_target, "defined_names: {}", list);
    }
    return g;
}

}  // namespace lorvane::xls
