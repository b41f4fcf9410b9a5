#include "xlsx/shared_strings.hpp"

#include <algorithm>
#include <cstdint>

#include "core/text_utils.hpp"
#include "platform/text_format.hpp"
#include "xlsx/attr_scan.hpp"
#include "xlsx/part_reader.hpp"
#include "xlsx/reader.hpp"

namespace lorvane::xlsx {

namespace {

using platform::XmlEventKind;
using platform::XmlReader;

constexpr bool is_trimmed_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Appends the content of one t element (the reader just after its start
// tag) to text, trimmed unless space is preserved, escapes decoded.
//
// PERF NOTES: the content goes straight into the caller's text and is
// trimmed and decoded in place, so the common t (one text event, no
// escapes) costs no copy beyond that append.
Result<void, XlsxReadError> read_t(XmlReader& xml, std::string_view raw_name, std::string_view attrs,
                                   std::string& text) {
    const auto space = LV_TRY(find_attribute(attrs, "xml:space"));
    const bool preserve = space && *space == "preserve";
    const std::string closing(raw_name);
    const std::size_t start = text.size();
    for (bool closed = false; !closed;) {
        const auto ev = LV_TRY(xml.next());
        switch (ev.kind) {
            case XmlEventKind::Text:
            case XmlEventKind::CData: platform::append_text_content(ev.text, text); break;
            case XmlEventKind::GeneralRef: LV_TRY_VOID(platform::append_entity(ev.name, text)); break;
            case XmlEventKind::End:
                closed = ev.name == closing;
                break;
            case XmlEventKind::Eof: return fail(XlsxReadError::XmlEof{"t"});
            default: break;
        }
    }
    if (!preserve) {
        std::size_t end = text.size();
        while (end > start && is_trimmed_space(text[end - 1])) --end;
        std::size_t first = start;
        while (first < end && is_trimmed_space(text[first])) ++first;
        text.resize(end);
        text.erase(start, first - start);
    }
    if (text.find("_x", start) != std::string::npos) {
        MaybeOwnedText decoded = decode_x_escapes(std::string_view(text).substr(start));
        if (!decoded.is_borrowed()) {
            std::string owned = std::move(decoded).into_string();
            text.replace(start, std::string::npos, owned);
        }
    }
    return platform::ok;
}

// The smallest si element, "<si/>": no part can hold more entries than its
// size over this.
constexpr std::uint64_t smallest_si_bytes = 5;

// Room to reserve for a declared uniqueCount.  The count is only a hint:
// the reservation is bounded by what the part could hold and by a small
// multiple of the bytes the archive really stores for it, so a forged count
// or a forged declared size cannot make opening reserve memory the file does
// not justify.
std::uint64_t reservation_for(std::uint64_t unique_count, const platform::ZipEntry* entry) {
    if (!entry) return 0;
    const std::uint64_t by_size = entry->uncompressed_size / smallest_si_bytes;
    const std::uint64_t by_stored = entry->compressed_size > UINT64_MAX / 2 ? UINT64_MAX : entry->compressed_size * 2;
    return std::min({unique_count, by_size, by_stored});
}

}  // namespace

Result<void, XlsxReadError> read_rich_text(XmlReader& xml, std::string_view closing_name, std::string& text) {
    const std::string closing(closing_name);
    text.clear();
    bool phonetic = false;
    for (;;) {
        const auto ev = LV_TRY(xml.next());
        switch (ev.kind) {
            case XmlEventKind::End:
                if (ev.name == closing) return platform::ok;
                if (ev.local_name() == "rPh") phonetic = false;
                break;
            case XmlEventKind::Start: {
                const std::string_view local = ev.local_name();
                if (local == "rPh") {
                    phonetic = true;
                } else if (local == "t" && !phonetic) {
                    LV_TRY_VOID(read_t(xml, ev.name, ev.attrs, text));
                }
                break;
            }
            case XmlEventKind::Eof: return fail(XlsxReadError::XmlEof{""});
            default: break;
        }
    }
}

Result<void, XlsxReadError> read_shared_strings(XlsxReader& reader) {
    const std::string part = platform::format("{}sharedStrings.xml", reader.workbook_folder);
    auto opened = LV_TRY(open_part_reader(reader.zip, part, reader.part_names));
    if (!opened) return platform::ok;
    XmlReader& xml = *opened;

    for (;;) {
        const auto ev = LV_TRY(xml.next());
        if (ev.kind == XmlEventKind::Start && ev.local_name() == "sst") {
            if (const auto count = LV_TRY(find_attribute(ev.attrs, "uniqueCount"))) {
                if (const auto n = platform::parse_u64_digits(*count)) {
                    const auto* entry = reader.zip.find(resolve_part_name(reader.part_names, part));
                    reader.strings.reserve(static_cast<std::size_t>(reservation_for(n.value(), entry)));
                }
            }
            break;
        }
        if (ev.kind == XmlEventKind::Eof) return fail(XlsxReadError::XmlEof{"sst"});
    }

    std::string text;
    text.reserve(1024);
    for (;;) {
        const auto ev = LV_TRY(xml.next());
        switch (ev.kind) {
            case XmlEventKind::Start:
                if (ev.local_name() == "si") {
                    LV_TRY_VOID(read_rich_text(xml, ev.name, text));
                    reader.strings.emplace_back(text);
                }
                break;
            case XmlEventKind::End:
                if (ev.local_name() == "sst") return platform::ok;
                break;
            case XmlEventKind::Eof: return fail(XlsxReadError::XmlEof{"sst"});
            default: break;
        }
    }
}

}  // namespace lorvane::xlsx
