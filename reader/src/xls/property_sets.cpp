/*
 * Turns the property sections of a workbook's two summary streams into the text fields of a
 * DocumentProperties. find_property_section cuts a section out of the stream and settles its code
 * page first, since string decoding depends on it. for_each_pair then walks the section's pairs of
 * identifier and offset, a field function picks the member for an identifier, and
 * decode_property_value makes its text. Offsets in pairs count from the section's start and are
 * checked where they are used, so damaged data gives a missing value, not an error. User-defined
 * properties also need the section's dictionary, which supplies their names.
 */
#include "xls/property_sets.hpp"

#include <algorithm>
#include <bit>
#include <map>
#include <string_view>

#include "core/codepage.hpp"
#include "platform/calendar.hpp"
#include "platform/little_endian.hpp"
#include "platform/numbers.hpp"
#include "platform/text_encoding.hpp"
#include "platform/text_format.hpp"

namespace lorvane::xls {

using platform::le16;
using platform::le32;
using platform::le64;
using Bytes = std::span<const std::uint8_t>;

namespace {

namespace vt {
// These codes are compared with the low two bytes of a value's four-byte type field; the data
// begins after all four bytes.
constexpr std::uint16_t i2 = 2;
constexpr std::uint16_t i4 = 3;
constexpr std::uint16_t r8 = 5;
constexpr std::uint16_t boolean = 11;
constexpr std::uint16_t ui4 = 19;
constexpr std::uint16_t lpstr = 30;
constexpr std::uint16_t lpwstr = 31;
constexpr std::uint16_t filetime = 64;
}  // namespace vt

// Whether `n` bytes from `offset` lie inside `bytes` (64-bit, so no sum of
// two fields from the file can wrap).
bool fits(Bytes bytes, std::uint64_t offset, std::uint64_t n) noexcept {
    // The order matters: the subtraction cannot wrap once offset is known to be within the size.
    return offset <= bytes.size() && n <= bytes.size() - offset;
}

void strip_trailing_nuls(std::string& text) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
}

// One identifier and value offset of a section's property list.
struct PropertyPair {
    std::uint32_t id;
    std::uint32_t offset;
};

// Calls visit(pair) for each pair in order, up to the first that does not
// lie wholly inside the section.
template <class Visit>
void for_each_pair(Bytes section, Visit&& visit) {
    // The section opens with its own size and the pair count, four bytes each, so the pairs start
    // at byte 8.
    if (section.size() < 8) return;
    const std::uint32_t count = le32(section.data() + 4);
    // The count comes from the file and may be far too large; the fit check inside ends the loop
    // at the section's end.
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = 8 + 8 * i;
        if (!fits(section, at, 8)) return;
        const std::uint8_t* p = section.data() + at;
        visit(PropertyPair{le32(p), le32(p + 4)});
    }
}

// The value offset of the first pair with this identifier.
std::optional<std::uint32_t> first_pair_offset(Bytes section, std::uint32_t id) {
    std::optional<std::uint32_t> found;
    // The walk cannot be stopped early, so the test on `found` is what keeps a later duplicate
    // from replacing the first.
    for_each_pair(section, [&](const PropertyPair& pair) {
        if (!found && pair.id == id) found = pair.offset;
    });
    return found;
}

// A property's value of type `type` with `size` data bytes: the data, or
// none when the type differs or the data does not fit.
std::optional<const std::uint8_t*> typed_data(Bytes section, std::uint32_t offset, std::uint16_t type,
                                              std::uint64_t size) {
    // The fit check must come first because it also covers the type bytes that le16 reads. A
    // two-byte value needs 6 bytes from its offset.
    if (!fits(section, offset, 4 + size) || le16(section.data() + offset) != type) return std::nullopt;
    return section.data() + offset + 4;
}

// Decimal, with leading zeros up to `width` digits.
std::string padded(std::uint64_t v, std::size_t width) {
    std::string text = platform::format("{}", v);
    if (text.size() < width) text.insert(0, width - text.size(), '0');
    return text;
}

// The count is in 100-nanosecond steps from 1601-01-01 UTC, and fractions of a second are dropped.
// For example, 116444736000000000 gives 11644473600 seconds, which is 134774 whole days, so day 0
// and "1970-01-01T00:00:00Z".
std::string filetime_text(std::uint64_t intervals) {
    // 1601-01-01 is 134,774 days before 1970-01-01.
    const std::uint64_t seconds = intervals / 10'000'000;
    const auto days = static_cast<std::int64_t>(seconds / 86'400) - 134'774;
    const std::uint64_t in_day = seconds % 86'400;
    const platform::CivilDate date = platform::civil_from_days(days);
    std::string out;
    // Writes exactly two digits, so it holds only for values below 100; the year goes through
    // padded instead.
    auto two = [&](std::uint64_t v) {
        out.push_back(static_cast<char>('0' + v / 10));
        out.push_back(static_cast<char>('0' + v % 10));
    };
    out.append(padded(static_cast<std::uint64_t>(date.year), 4));
    out.push_back('-');
    two(date.month);
    out.push_back('-');
    two(date.day);
    out.push_back('T');
    two(in_day / 3600);
    out.push_back(':');
    two(in_day / 60 % 60);
    out.push_back(':');
    two(in_day % 60);
    out.push_back('Z');
    return out;
}

// Sets a field from a value's text; an absent or empty text clears it.
void set_text_field(std::optional<std::string>& field, std::optional<std::string> value) {
    if (value && !value->empty())
        field = std::move(value);
    else
        field.reset();
}

// Maps an identifier to the member it fills, or null for one that is not kept. The pointer goes
// into `p` and is valid only as long as `p` is.
std::optional<std::string>* summary_field(DocumentProperties& p, std::uint32_t id) {
    switch (id) {
        case 2: return &p.title;
        case 3: return &p.subject;
        case 4: return &p.creator;
        case 5: return &p.keywords;
        case 6: return &p.description;
        case 7: return &p.template_;
        case 8: return &p.last_modified_by;
        case 9: return &p.revision;
        case 12: return &p.created;
        case 13: return &p.modified;
        case 18: return &p.application;
        default: return nullptr;
    }
}

// Identifier 23 is not here because its value is a packed version number, which
// parse_document_summary_information unpacks itself.
std::optional<std::string>* document_summary_field(DocumentProperties& p, std::uint32_t id) {
    switch (id) {
        case 2: return &p.category;
        case 14: return &p.manager;
        case 15: return &p.company;
        case 27: return &p.content_status;
        case 29: return &p.version;
        default: return nullptr;
    }
}

// The text fields of the section with `fmtid`, each pair in turn.
template <class FieldOf>
void read_text_fields(Bytes stream, const PropertySetFmtid& fmtid, DocumentProperties& properties,
                      FieldOf field_of) {
    const auto section = find_property_section(stream, fmtid);
    if (!section) return;
    for_each_pair(section->bytes, [&](const PropertyPair& pair) {
        // Identifiers 0 and 1 are the dictionary and the code page, which describe the section and
        // are not properties of the document.
        if (pair.id < 2) return;
        // A value that cannot be decoded clears the field, and with duplicate identifiers the last
        // pair decides.
        if (auto* field = field_of(properties, pair.id)) set_text_field(*field, decode_property_value(*section, pair.offset));
    });
}

// The names of the user-defined properties by identifier.
std::map<std::uint32_t, std::string> read_dictionary(const PropertySection& section) {
    std::map<std::uint32_t, std::string> names;
    const Bytes bytes = section.bytes;
    const auto offset = first_pair_offset(bytes, 0);
    // The dictionary has no type field: its entry count stands directly at the offset.
    if (!offset || !fits(bytes, *offset, 4)) return names;
    const std::uint32_t count = le32(bytes.data() + *offset);
    // 1200 is UTF-16LE. In that case an entry's length counts two-byte units, otherwise bytes.
    const bool wide = section.codepage == 1200;
    std::uint64_t at = std::uint64_t{*offset} + 4;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Each entry takes at least 8 bytes, so this check also bounds the loop when the count is
        // too large. Names read before the break are kept.
        if (!fits(bytes, at, 8)) break;
        const std::uint32_t id = le32(bytes.data() + at);
        const std::uint64_t length = le32(bytes.data() + at + 4);
        const std::uint64_t name_bytes = wide ? 2 * length : length;
        if (!fits(bytes, at + 8, name_bytes)) break;
        const Bytes name = bytes.subspan(static_cast<std::size_t>(at + 8), static_cast<std::size_t>(name_bytes));
        names[id] = wide ? decode_property_wide_string(name) : decode_property_string(name, section.codepage);
        // Wide names are padded to a multiple of four bytes, 8-bit names are not. A wide name of 3
        // units has 6 bytes and takes 8, so the next entry is 16 bytes on.
        at += 8 + (wide ? (name_bytes + 3) / 4 * 4 : name_bytes);
    }
    return names;
}

}  // namespace

std::optional<PropertySection> find_property_section(Bytes stream, const PropertySetFmtid& fmtid) {
    // At least 28 bytes are needed, as the section count fills bytes 24 to 27. The first two bytes
    // are the byte-order mark.
    if (stream.size() <= 27 || le16(stream.data()) != 0xFFFE) return std::nullopt;
    const std::uint32_t sections = le32(stream.data() + 24);
    if (sections == 0) return std::nullopt;
    // Checks one entry of the section list, a 16-byte identifier followed by a four-byte offset.
    // `min_size` is the index of the entry's last byte, so the stream must be longer than that.
    auto matches = [&](std::size_t entry, std::size_t min_size) -> std::optional<std::uint32_t> {
        if (stream.size() <= min_size) return std::nullopt;
        if (!std::equal(fmtid.begin(), fmtid.end(), stream.begin() + static_cast<std::ptrdiff_t>(entry)))
            return std::nullopt;
        const std::uint32_t offset = le32(stream.data() + entry + 16);
        // Leaves room for the four-byte size field read below. The subtraction cannot wrap, since
        // the stream has at least 48 bytes here.
        if (offset > stream.size() - 4) return std::nullopt;
        return offset;
    };
    std::optional<std::uint32_t> offset = matches(28, 47);
    // The second entry starts 20 bytes after the first. It is also tried when the first has the
    // right identifier but an offset out of range.
    if (!offset && sections != 1) offset = matches(48, 67);
    if (!offset) return std::nullopt;
    const Bytes rest = stream.subspan(*offset);
    PropertySection section;
    // The section's size field is its own first four bytes. A size beyond the stream is cut to
    // what is there; one below 8 leaves a section without pairs.
    section.bytes = rest.first(std::min<std::size_t>(rest.size(), le32(rest.data())));
    // Without a usable code page pair the default of 1200 stays. The value is taken as unsigned,
    // so 65001 does not turn negative.
    if (const auto cp = first_pair_offset(section.bytes, 1))
        if (const auto data = typed_data(section.bytes, *cp, vt::i2, 2)) section.codepage = le16(*data);
    return section;
}

std::string decode_property_string(Bytes bytes, std::uint16_t codepage) {
    std::string text;
    // A code page without a known encoding falls back to lossy UTF-8, so the string is still
    // given.
    if (const auto encoding = encoding_for_codepage(codepage))
        platform::decode_with_bom_sniffing_append(*encoding, bytes, text);
    else
        platform::append_utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), text);
    strip_trailing_nuls(text);
    return text;
}

std::string decode_property_wide_string(Bytes bytes) {
    std::string text = platform::decode(platform::UTF_16LE, bytes);
    // NULs are removed after decoding because a zero byte may be half of a character: the bytes 41
    // 00 are "A".
    strip_trailing_nuls(text);
    return text;
}

std::optional<std::string> decode_property_value(const PropertySection& section, std::uint32_t offset) {
    const Bytes s = section.bytes;
    if (!fits(s, offset, 4)) return std::nullopt;
    const std::uint16_t type = le16(s.data() + offset);
    const std::uint64_t data = std::uint64_t{offset} + 4;
    auto need = [&](std::uint64_t n) { return fits(s, data, n); };
    const std::uint8_t* p = s.data() + offset + 4;
    switch (type) {
        case vt::i2:
            if (!need(2)) return std::nullopt;
            // The cast makes the number signed: the bytes FF FF give "-1".
            return platform::format("{}", static_cast<std::int16_t>(le16(p)));
        case vt::i4:
            if (!need(4)) return std::nullopt;
            return platform::format("{}", static_cast<std::int32_t>(le32(p)));
        case vt::r8:
            if (!need(8)) return std::nullopt;
            return platform::shortest_decimal(std::bit_cast<double>(le64(p)));
        case vt::boolean:
            if (!need(2)) return std::nullopt;
            return std::string(le16(p) != 0 ? "true" : "false");
        case vt::ui4:
            if (!need(4)) return std::nullopt;
            return platform::format("{}", le32(p));
        case vt::lpstr: {
            if (!need(4)) return std::nullopt;
            const std::uint64_t n = le32(p);
            // Here the length is in bytes and starts after the length field itself, hence data +
            // 4.
            if (!fits(s, data + 4, n)) return std::nullopt;
            return decode_property_string(Bytes(p + 4, static_cast<std::size_t>(n)), section.codepage);
        }
        case vt::lpwstr: {
            if (!need(4)) return std::nullopt;
            // The length counts two-byte units. Doubling it in 64 bits keeps 0x80000000 from
            // wrapping to 0 and passing the fit check.
            const std::uint64_t n = 2 * std::uint64_t{le32(p)};
            if (!fits(s, data + 4, n)) return std::nullopt;
            return decode_property_wide_string(Bytes(p + 4, static_cast<std::size_t>(n)));
        }
        case vt::filetime: {
            if (!need(8)) return std::nullopt;
            const std::uint64_t intervals = le64(p);
            // Zero means that no time is set; without this test it would read as
            // "1601-01-01T00:00:00Z".
            if (intervals == 0) return std::nullopt;
            return filetime_text(intervals);
        }
        default: return std::nullopt;
    }
}

void parse_summary_information(Bytes stream, DocumentProperties& properties) {
    read_text_fields(stream, summary_information_fmtid, properties, summary_field);
}

void parse_document_summary_information(Bytes stream, DocumentProperties& properties) {
    read_text_fields(stream, document_summary_information_fmtid, properties, document_summary_field);
    if (const auto section = find_property_section(stream, document_summary_information_fmtid)) {
        // Without this pair app_version keeps its earlier value; a pair whose value has another
        // type or does not fit clears it.
        if (const auto offset = first_pair_offset(section->bytes, 23)) {
            const Bytes s = section->bytes;
            std::optional<std::uint32_t> version;
            if (fits(s, *offset, 8)) {
                const std::uint16_t type = le16(s.data() + *offset);
                if (type == vt::i4 || type == vt::ui4) version = le32(s.data() + *offset + 4);
            }
            if (version)
                properties.app_version = platform::format("{}.{}", *version >> 16, padded(*version & 0xFFFF, 4));
            else
                properties.app_version.reset();
        }
    }
    // The user-defined section is looked up separately, so it is read even when the section above
    // is absent.
    const auto user = find_property_section(stream, user_defined_properties_fmtid);
    if (!user) return;
    // The names must be collected before the walk, as the pairs carry only identifiers.
    const std::map<std::uint32_t, std::string> names = read_dictionary(*user);
    for_each_pair(user->bytes, [&](const PropertyPair& pair) {
        if (pair.id < 2) return;
        const auto name = names.find(pair.id);
        if (name == names.end()) return;
        // Unlike the fixed fields, a value that cannot be decoded is skipped and clears nothing.
        if (auto value = decode_property_value(*user, pair.offset))
            properties.set_custom_property(name->second, std::move(*value));
    });
}

}  // namespace lorvane::xls
