#include "ods/content.hpp"

#include <algorithm>
#include <deque>
#include <span>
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

// Reads a named table whose start tag was the last event of the reader, up
// to its end tag, the way read_ods_table does.
struct OneThreadTables {
    Result<OdsSheet, OdsReadError> operator()(XmlReader& xml, TableContext& context) {
        return read_ods_table(xml, context);
    }
};

// The part's events, from its start.
template <class Tables = OneThreadTables>
Result<OdsContent, OdsReadError> read_content(XmlReader& xml, Tables&& tables = {}) {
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
            OdsSheet sheet = LV_TRY(tables(xml, context));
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

// --- a table's rows read on several threads ----------------------------------------

// The most of the part the caller reads as a stream at a time (before the
// first table, between two tables, after the last): what the usual part has
// there is a few kilobytes of styles and names; more goes the one-thread
// road.
constexpr std::uint64_t stream_hold_limit = std::uint64_t{4} << 20;

// The most parsing threads one part is given.
constexpr unsigned max_workers = 6;

// How deep a piece's reader begins: deeper than its bytes alone could go
// (how deep the document really is there, the joining learns from the
// pieces before it).
constexpr std::size_t piece_depth = std::size_t{1} << 30;

// Where a piece of the part may end: just after its last row end tag,
// whatever follows it; 0 when it holds none.  A piece is read from its first
// byte, and whether the tag was one the reading finds out.
std::size_t cut_after_row_end(std::string_view bytes) noexcept {
    return platform::cut_after_end_tag(bytes, "table:table-row", [](std::string_view, std::size_t) { return true; });
}

OdsRowRun read_piece_rows(std::string_view bytes, platform::XmlResume at) {
    XmlReader xml(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  at);
    TableContext context;
    context.quiet = true;
    return read_ods_row_run(xml, context, at.offset + bytes.size());
}

using RowPipeline = platform::PiecePipeline<OdsRowRun>;

// Reads each named table from its start tag: the rest of the piece that
// holds the tag here, the pieces after it as the workers read them, joined
// in order; then the caller's reader takes up the part from the table's end
// tag.  Whatever it cannot be sure of (a nested table, a warning, an end tag
// that would close more elements than are open, a table without its end)
// sets gave_up, and the whole part is read again on the one-thread road.
class PieceTables {
public:
    PieceTables(RowPipeline& pipeline, std::deque<RowPipeline::Stream>& streams) noexcept
        : pipeline_(pipeline), streams_(streams) {}

    bool gave_up = false;

    Result<OdsSheet, OdsReadError> operator()(XmlReader& xml, TableContext& context) {
        // A table written as an empty element has no rows to share out.
        if (xml.end_is_pending()) return read_ods_table(xml, context);
        if (xml.encoding() != platform::XmlEncoding::Utf8) return give_up();
        const std::uint64_t start = xml.position();
        const auto holding = pipeline_.piece_holding(start);
        if (!holding) return give_up();
        const platform::Piece* piece = pipeline_.piece(*holding);
        pipeline_.parse_from(*holding + 1);
        pipeline_.release_below(*holding);
        OdsRowRun first = read_piece_rows(piece->bytes.substr(static_cast<std::size_t>(start - piece->offset)),
                                          {start, xml.depth()});

        OdsSheet sheet;
        std::uint64_t rows = 0;
        std::size_t depth = xml.depth();  // elements open where the next run begins
        std::size_t begun = depth;        // the depth its reader began at
        std::uint64_t stop = 0;
        const auto last = pipeline_.take_in_order(*holding, first, [&](OdsRowRun& run, const platform::Piece& at) {
            if (run.end == OdsRowRun::End::Other) return RowPipeline::Step::Fail;
            // The part's own reader would have met an end tag with no
            // element open, or warned.
            if (run.least_depth + depth < begun) return RowPipeline::Step::Fail;
            rows += run.rows;
            if (rows > ODS_MAX_ROWS || run.blanks > context.blanks_left) return RowPipeline::Step::Fail;
            context.blanks_left -= run.blanks;
            sheet.values.append(std::move(run.values));
            sheet.formulas.append(std::move(run.formulas));
            depth = depth + run.end_depth - begun;
            begun = piece_depth;
            if (run.end == OdsRowRun::End::Table) {
                stop = run.stop;
                return RowPipeline::Step::Done;
            }
            return at.last ? RowPipeline::Step::Fail : RowPipeline::Step::Next;
        });
        if (!last) return give_up();
        LV_TRY_VOID(sheet.values.check());
        LV_TRY_VOID(sheet.formulas.check());
        // The part from the table's end tag on, read here again.
        streams_.emplace_back(pipeline_, *last, stop, false, stream_hold_limit);
        xml = XmlReader(streams_.back(), platform::XmlResume{stop, depth}, content_buffer_size);
        return sheet;
    }

private:
    Result<OdsSheet, OdsReadError> give_up() {
        gave_up = true;
        return fail(OdsReadError::ExpectedNodeEof{"table:table"});
    }

    RowPipeline& pipeline_;
    std::deque<RowPipeline::Stream>& streams_;
};

// PERF NOTES: the part is inflated on a thread of its own into a ring of
// pieces cut after row end tags; worker threads read the rows of the pieces
// side by side, each from its own first row, while this thread reads what
// lies outside the tables and joins each table's runs of rows in order.  A
// part that fails anywhere is left to the one-thread road (none), which
// finds the first error in document order and logs what it logs.
std::optional<Result<OdsContent, OdsReadError>> read_content_in_pieces(platform::ZipEntryReader& entry,
                                                                       unsigned threads) {
    // The calling thread joins, a thread inflates, the rest parse.
    const unsigned workers = std::clamp(threads > 2 ? threads - 2 : 1, 1u, max_workers);
    RowPipeline pipeline(entry, platform::parallel_policy().piece_bytes, workers, cut_after_row_end,
                         [](const platform::Piece& piece) {
                             return read_piece_rows(piece.bytes, {piece.offset, piece_depth});
                         });
    const platform::JoinAtExit joined(pipeline);
    std::deque<RowPipeline::Stream> streams;
    streams.emplace_back(pipeline, 0, 0, false, stream_hold_limit);
    XmlReader xml(streams.back(), content_buffer_size);
    PieceTables tables(pipeline, streams);
    auto content = read_content(xml, tables);
    if (!content || tables.gave_up) return std::nullopt;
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
    if (const unsigned threads = platform::threads_for_part(entry.value()->size()); threads >= 2) {
        // What a road logs is sent only if its answer stands.
        {
            platform::LogHold hold;
            if (auto pieces = read_content_in_pieces(*entry.value(), threads)) {
                hold.release();
                platform::count_threaded_read();
                return std::move(*pieces);
            }
        }
        entry = archive.open_entry("content.xml");
        if (!entry) return fail(std::move(entry).error());
        {
            platform::LogHold hold;
            if (auto overlapped = read_content_overlapped(*entry.value())) {
                hold.release();
                return std::move(*overlapped);
            }
        }
        entry = archive.open_entry("content.xml");
        if (!entry) return fail(std::move(entry).error());
    }
    XmlReader xml(std::unique_ptr<platform::ByteReader>(std::move(entry).value()), content_buffer_size);
    return read_content(xml);
}

}  // namespace lorvane::ods
