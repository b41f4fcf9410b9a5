#include "ods/content.hpp"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "ods/xml_walk.hpp"
#include "platform/hash.hpp"
#include "platform/log.hpp"
#include "platform/parallel.hpp"
#include "platform/piece_pipeline.hpp"
#include "platform/numbers.hpp"
#include "platform/xml.hpp"

namespace lorvane::ods {

using platform::ok;
using platform::XmlEvent;
using platform::XmlEventKind;
using platform::XmlReader;

namespace {

constexpr std::size_t content_buffer_size = 64 * 1024;  // fewer refills of a large part
constexpr std::string_view named_expressions_name = "table:named-expressions";

// The unescaped value of the first attribute of that name, if any.
Result<std::optional<std::string>, OdsReadError> unescaped_attribute(std::string_view attrs, std::string_view name) {
    const auto raw = LV_TRY(find_attribute(attrs, name));
    if (!raw) return std::optional<std::string>();
    std::string value;
    LV_TRY_VOID(platform::unescape_into(*raw, value));
    return std::optional<std::string>(std::move(value));
}

// A "table:named-expressions" block whose start tag was the last event, up
// to its end: the names it defines, in order.
Result<std::vector<DefinedName>, OdsReadError> read_named_expressions(XmlReader& xml) {
    std::vector<DefinedName> names;
    platform::XmlWalk block(xml, platform::RawNameEnd(named_expressions_name));
    while (const XmlEvent* event = LV_TRY(block.next())) {
        const XmlEvent& ev = *event;
        if (ev.kind == XmlEventKind::Start &&
            (ev.name == "table:named-range" || ev.name == "table:named-expression")) {
            DefinedName name;
            AttrScanner scan(ev.attrs);
            Attribute a;
            while (LV_TRY(next_attr(scan, a))) {
                if (a.name == "table:name") {
                    name.name.clear();
                    LV_TRY_VOID(platform::unescape_into(a.value, name.name));
                } else if (a.name == "table:cell-range-address" || a.name == "table:expression") {
                    name.formula.clear();
                    LV_TRY_VOID(platform::unescape_into(a.value, name.formula));
                }
            }
            names.push_back(std::move(name));
        } else if (ev.kind == XmlEventKind::End &&
                   (ev.name == "table:named-range" || ev.name == "table:named-expression")) {
            continue;
        } else if (!is_white_space_text(ev)) {
            return fail(unexpected_node(named_expressions_name, ev));
        }
    }
    if (block.at_eof()) return fail(unexpected_node(named_expressions_name, platform::XmlEvent{}));
    return names;
}

// Whether a table style hides its table: the "table:display" of its
// "style:table-properties".
Result<bool, OdsReadError> hides_table(std::string_view attrs) {
    const auto display = LV_TRY(unescaped_attribute(attrs, "table:display"));
    if (!display) return false;
    return !LV_TRY(platform::parse_bool(*display));
}

// The part's events, from its start.
Result<OdsContent, OdsReadError> read_content(XmlReader& xml) {
    OdsContent content;
    // Table style name to whether it hides its table; only the styles of
    // this part count.
    platform::TextMap<bool> hidden_styles;
    std::optional<std::string> style_name;  // of the last "style:style" start
    TableContext context;
    platform::XmlWalk document(xml);
    while (const XmlEvent* event = LV_TRY(document.next_start())) {
        const XmlEvent& ev = *event;
        const std::string_view name = ev.name;
        if (name == "style:style") {
            style_name = LV_TRY(unescaped_attribute(ev.attrs, "style:name"));
        } else if (name == "style:table-properties") {
            if (style_name) hidden_styles.insert_or_assign(*style_name, LV_TRY(hides_table(ev.attrs)));
        } else if (name == "table:table") {
            const auto style = LV_TRY(unescaped_attribute(ev.attrs, "table:style-name"));
            bool hidden = false;
            if (style) {
                const auto found = hidden_styles.find(*style);
                hidden = found != hidden_styles.end() && found->second;
            }
            auto table_name = LV_TRY(unescaped_attribute(ev.attrs, "table:name"));
            // A table without a name is no sheet: the events inside it are
            // read like any others.
            if (!table_name) continue;
            OdsSheet sheet = LV_TRY(read_ods_table(xml, context));
            content.sheet_list.push_back(
                SheetInfo{*table_name, SheetKind::WorkSheet, hidden ? SheetVisibility::Hidden : SheetVisibility::Visible});
            content.sheets.insert_or_assign(std::move(*table_name), std::move(sheet));
        } else if (name == named_expressions_name) {
            content.names = LV_TRY(read_named_expressions(xml));
        }
    }
    return content;
}

constexpr std::size_t overlap_piece_floor = 4096;

// Pieces of the part as they are inflated; none is cut at a boundary.
std::size_t whole_piece(std::string_view bytes) noexcept { return bytes.size(); }

struct NoResult {};

// PERF NOTES: the part is inflated on a thread of its own into a ring of
// pieces while this thread parses the pieces before, through the same
// reader the one-thread road uses, so it meets the same events.  Only a
// part whose data is damaged is met differently (the I/O error comes after
// however much the reads before it took), and such a part is left to the
// one-thread road: none.
std::optional<Result<OdsContent, OdsReadError>> read_content_overlapped(platform::ZipEntryReader& entry) {
    // Pieces no smaller than the reader's own reads: nothing is cut here.
    const std::size_t piece = std::max(platform::parallel_policy().piece_bytes, overlap_piece_floor);
    platform::PiecePipeline<NoResult> pipeline(entry, piece, 0, whole_piece,
                                               [](const platform::Piece&) { return NoResult{}; });
    const platform::JoinAtExit joined(pipeline);
    platform::PiecePipeline<NoResult>::Stream stream(pipeline, 0, 0, true);
    XmlReader xml(stream, content_buffer_size);
    auto content = read_content(xml);
    if (!pipeline.drain()) return std::nullopt;
    pipeline.join();
    return content;
}

}  // namespace

Result<OdsContent, OdsReadError> read_ods_content(platform::ZipArchive archive) {
    auto entry = archive.open_entry("content.xml");
    if (!entry) {
        if (entry.error().is_not_found()) return fail(OdsReadError::FileNotFound{"content.xml"});
        return fail(std::move(entry).error());
    }
    if (platform::threads_for_part(entry.value()->size()) >= 2) {
        // What this road logs is sent only if its answer stands.
        platform::LogHold hold;
        if (auto overlapped = read_content_overlapped(*entry.value())) {
            hold.release();
            platform::count_threaded_read();
            return std::move(*overlapped);
        }
        entry = archive.open_entry("content.xml");
        if (!entry) return fail(std::move(entry).error());
    }
    XmlReader xml(std::unique_ptr<platform::ByteReader>(std::move(entry).value()), content_buffer_size);
    return read_content(xml);
}

}  // namespace lorvane::ods
