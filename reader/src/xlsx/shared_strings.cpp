#include "xlsx/shared_strings.hpp"

#include <algorithm>
#include <cstdint>

#include "core/text_utils.hpp"
#include "opc/part_reader.hpp"
#include "platform/parallel.hpp"
#include "platform/piece_pipeline.hpp"
#include "platform/text_format.hpp"
#include "xlsx/attr_scan.hpp"
#include "xlsx/element_names.hpp"
#include "xlsx/reader.hpp"

namespace lorvane::xlsx {

namespace {

using platform::XmlEventKind;
using platform::XmlReader;

constexpr bool is_trimmed_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Trims one t element's content (appended to text from `start`) unless space
// is preserved, and decodes its _xHHHH_ escapes.
void finish_t(std::string& text, std::size_t start, bool preserve) {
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
}

// Collects the text of string elements.
//
// PERF NOTES: this runs once per entry of a table that may hold hundreds of
// thousands, a handful of events each.  Its steps report success as a bool
// and keep a failure aside, because returning a Result<void, XlsxReadError>
// clears a whole error value on every success.  The content of each t goes
// straight into the caller's text and is trimmed and decoded in place, so
// the common entry (one t, one text event, no escapes) is copied once.
class RichTextReader {
public:
    RichTextReader(XmlReader& xml, std::string& text, bool* saw_merge_cells = nullptr)
        : xml_(xml), text_(text), saw_merge_cells_(saw_merge_cells) {}

    // The text of a table item whose start tag ("si" under any prefix) was
    // just read; false when it failed (error() says why).
    // PERF: nearly every item is "<si><t>TEXT</t></si>", taken in one step
    // and finished as read_t would.
    bool read_item(std::string_view name) {
        std::string_view raw;
        if (name.size() == 2 && xml_.take_text_child("<t>", "</t></si>", raw)) {
            text_.clear();
            platform::append_text_content(raw, text_);
            finish_t(text_, 0, false);
            return true;
        }
        return read(name);
    }

    // The text of the element whose start tag was just read; false when it
    // failed (error() says why).
    bool read(std::string_view closing_name) {
        const std::string closing(closing_name);
        text_.clear();
        bool phonetic = false;
        RawWalk element(xml_, platform::RawNameEnd(closing));
        while (const platform::XmlEvent* ev = next(element)) {
            if (ev->kind == XmlEventKind::End) {
                if (ev->local_name() == "rPh") phonetic = false;
            } else if (ev->kind == XmlEventKind::Start) {
                const std::string_view local = ev->local_name();
                if (local == "rPh") {
                    phonetic = true;
                } else if (local == "t" && !phonetic) {
                    if (!read_t(ev->name, ev->attrs)) return false;
                }
            }
        }
        if (failed_) return false;
        if (element.at_eof()) return failed(XlsxReadError::XmlEof{""});
        return true;
    }

    XlsxReadError&& error() { return std::move(error_); }

private:
    using RawWalk = platform::XmlWalk<platform::RawNameEnd>;

    bool failed(XlsxReadError e) {
        error_ = std::move(e);
        failed_ = true;
        return false;
    }

    // The walk's next event; null at its end or after a failure (failed_
    // then says which).
    const platform::XmlEvent* next(RawWalk& walk) {
        auto r = walk.next();
        if (!r) {
            failed(std::move(r).error());
            return nullptr;
        }
        const platform::XmlEvent* ev = r.value();
        if (saw_merge_cells_ && ev && ev->is_start() && is_local_name(ev->name, "mergeCells")) *saw_merge_cells_ = true;
        return ev;
    }

    // Appends one t element's content, trimmed unless space is preserved,
    // escapes decoded.
    bool read_t(std::string_view raw_name, std::string_view attrs) {
        bool preserve = false;
        if (!attrs.empty()) {
            auto space = find_attribute(attrs, "xml:space");
            if (!space) return failed(std::move(space).error());
            preserve = space.value() && *space.value() == "preserve";
        }
        const std::string closing(raw_name);
        std::string& text = text_;
        const std::size_t start = text.size();
        RawWalk element(xml_, platform::RawNameEnd(closing));
        while (const platform::XmlEvent* ev = next(element)) {
            switch (ev->kind) {
                case XmlEventKind::Text:
                case XmlEventKind::CData: platform::append_text_content(ev->text, text); break;
                case XmlEventKind::GeneralRef:
                    if (auto r = platform::append_entity(ev->name, text); !r) return failed(std::move(r).error());
                    break;
                default: break;
            }
        }
        if (failed_) return false;
        if (element.at_eof()) return failed(XlsxReadError::XmlEof{"t"});
        finish_t(text, start, preserve);
        return true;
    }

    XmlReader& xml_;
    std::string& text_;
    bool* saw_merge_cells_;
    bool failed_ = false;
    XlsxReadError error_;
};

// --- the threaded road ----------------------------------------------------------

// Where a piece of the table may end: just after the last item end tag
// that another tag follows.
std::size_t cut_after_item(std::string_view b) noexcept {
    return platform::cut_after_end_tag(b, "si", [](std::string_view bytes, std::size_t next) {
        return next < bytes.size() && bytes[next] == '<';
    });
}

// Elements open between the items of a table: "sst", the root.
constexpr std::size_t item_depth = 1;
// The most of the part before its first item that this road holds.
constexpr std::uint64_t head_limit = std::uint64_t{4} << 20;
constexpr unsigned max_workers = 6;

// The texts of the items of one piece, and how its reading ended.
struct PieceStrings {
    enum class End : unsigned char { Boundary, Table, Other };
    SharedStrings strings;
    End end = End::Other;
    std::size_t depth = 0;
};

// The table loop of read_shared_strings over bytes that begin `offset`
// bytes into the part, between two items.
PieceStrings read_items(std::string_view bytes, std::uint64_t offset) {
    PieceStrings out;
    XmlReader xml(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  platform::XmlResume{offset, item_depth});
    std::string text;
    text.reserve(1024);
    RichTextReader rich(xml, text);
    SharedStringArena arena;
    out.strings.reserve(bytes.size() / 16 + 16);
    platform::XmlWalk table(xml, "sst");
    for (;;) {
        auto next = table.next_start();
        if (!next) break;
        const platform::XmlEvent* ev = next.value();
        if (!ev) {
            out.end = table.at_eof() ? PieceStrings::End::Boundary : PieceStrings::End::Table;
            break;
        }
        if (ev->local_name() != "si") continue;
        if (!rich.read_item(ev->name)) break;
        out.strings.push_back(arena.make(text));
    }
    out.depth = xml.depth();
    return out;
}

using StringsPipeline = platform::PiecePipeline<PieceStrings>;

// The shared strings read on several threads, as the one-thread road reads
// them, or none: that road is to read them (the part is small, damaged, or
// holds anything unusual where it is cut).
std::optional<Result<void, XlsxReadError>> read_table_on_threads(XlsxReader& reader, const std::string& part) {
    const std::string stored = resolve_part_name(reader.part_names, part);
    const platform::ZipEntry* entry = reader.zip.find(stored);
    if (!entry) return std::nullopt;
    const unsigned threads = platform::threads_for_part(entry->uncompressed_size);
    if (threads < 2) return std::nullopt;
    auto opened = reader.zip.open_entry(stored);
    if (!opened) return std::nullopt;
    const std::uint64_t declared_size = entry->uncompressed_size, stored_size = entry->compressed_size;

    const unsigned workers = std::clamp(threads > 2 ? threads - 2 : 1, 1u, max_workers);
    StringsPipeline pipeline(**opened, platform::parallel_policy().piece_bytes, workers, cut_after_item,
                             [](const platform::Piece& piece) { return read_items(piece.bytes, piece.offset); });
    const platform::JoinAtExit joined(pipeline);

    // Up to the table's start tag, as the one-thread road reads it.
    SharedStrings strings;
    StringsPipeline::Stream head_stream(pipeline, 0, 0, false, head_limit);
    XmlReader xml(head_stream, opc::part_buffer_size);
    for (platform::XmlWalk part_events(xml);;) {
        auto next = part_events.next_start();
        if (!next || !next.value()) return std::nullopt;
        const platform::XmlEvent* ev = next.value();
        if (ev->local_name() != "sst") continue;
        auto count = find_attribute(ev->attrs, "uniqueCount");
        if (!count) return std::nullopt;
        if (count.value())
            if (const auto n = platform::parse_u64_digits(*count.value()))
                strings.reserve(shared_strings_reservation(n.value(), declared_size, stored_size));
        break;
    }
    if (xml.encoding() != platform::XmlEncoding::Utf8 || xml.end_is_pending() || xml.depth() != item_depth)
        return std::nullopt;
    const std::uint64_t start = xml.position();
    const auto holding = pipeline.piece_holding(start);
    if (!holding) return std::nullopt;
    const platform::Piece* piece = pipeline.piece(*holding);
    pipeline.parse_from(*holding + 1);
    pipeline.release_below(*holding);
    PieceStrings first = read_items(piece->bytes.substr(static_cast<std::size_t>(start - piece->offset)), start);

    const auto taken = pipeline.take_in_order(*holding, first, [&](PieceStrings& items, const platform::Piece& at) {
        using Step = StringsPipeline::Step;
        if (items.end == PieceStrings::End::Other) return Step::Fail;
        if (items.end == PieceStrings::End::Boundary && (at.last || items.depth != item_depth)) return Step::Fail;
        for (SharedString& t : items.strings) strings.push_back(std::move(t));
        items.strings = {};
        return items.end == PieceStrings::End::Table ? Step::Done : Step::Next;
    });
    if (!taken) return std::nullopt;
    // A part damaged anywhere is left to the one-thread road.
    if (!pipeline.drain()) return std::nullopt;
    pipeline.join();
    reader.strings = std::move(strings);
    platform::count_threaded_read();
    return Result<void, XlsxReadError>(platform::ok);
}

}  // namespace


std::size_t shared_strings_reservation(std::uint64_t unique_count, std::uint64_t declared_size,
                                       std::uint64_t stored_size) noexcept {
    constexpr std::uint64_t smallest_si_bytes = 5;  // "<si/>"
    const std::uint64_t by_size = declared_size / smallest_si_bytes;
    const std::uint64_t by_stored = stored_size > UINT64_MAX / 2 ? UINT64_MAX : stored_size * 2;
    return static_cast<std::size_t>(std::min({unique_count, by_size, by_stored}));
}

Result<void, XlsxReadError> read_rich_text(XmlReader& xml, std::string_view closing_name, std::string& text,
                                           bool* saw_merge_cells) {
    RichTextReader rich(xml, text, saw_merge_cells);
    if (!rich.read(closing_name)) return fail(rich.error());
    return platform::ok;
}

Result<void, XlsxReadError> read_shared_strings(XlsxReader& reader) {
    const std::string part = platform::format("{}sharedStrings.xml", reader.workbook_folder);
    if (auto threaded = read_table_on_threads(reader, part)) return std::move(*threaded);
    auto opened = LV_TRY(opc::open_part_reader(reader.zip, part, reader.part_names));
    if (!opened) return platform::ok;
    XmlReader& xml = *opened;

    for (platform::XmlWalk part_events(xml);;) {
        const platform::XmlEvent* ev = LV_TRY(part_events.next_start());
        if (!ev) return fail(XlsxReadError::XmlEof{"sst"});
        if (ev->local_name() != "sst") continue;
        if (const auto count = LV_TRY(find_attribute(ev->attrs, "uniqueCount"))) {
            if (const auto n = platform::parse_u64_digits(*count)) {
                // Found: the part was just opened under this name.
                const auto* entry = reader.zip.find(resolve_part_name(reader.part_names, part));
                if (entry) {
                    reader.strings.reserve(
                        shared_strings_reservation(n.value(), entry->uncompressed_size, entry->compressed_size));
                }
            }
        }
        break;
    }

    std::string text;
    text.reserve(1024);
    RichTextReader rich(xml, text);
    SharedStringArena arena;
    platform::XmlWalk table(xml, "sst");
    while (const platform::XmlEvent* ev = LV_TRY(table.next_start())) {
        if (ev->local_name() != "si") continue;
        if (!rich.read_item(ev->name)) return fail(rich.error());
        reader.strings.push_back(arena.make(text));
    }
    if (table.at_eof()) return fail(XlsxReadError::XmlEof{"sst"});
    return platform::ok;
}

}  // namespace lorvane::xlsx
