#include "xlsx/sheet_threads.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/range_builder.hpp"
#include "opc/part_reader.hpp"
#include "platform/log.hpp"
#include "platform/parallel.hpp"
#include "platform/piece_pipeline.hpp"
#include "platform/xml.hpp"
#include "platform/zip.hpp"
#include "xlsx/cells_reader.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/sheet_range.hpp"

namespace lorvane::xlsx {

namespace {

using platform::Piece;
using platform::XmlReader;
using platform::XmlResume;

// A part of n bytes holds at most n / 12 cells that are kept (as in
// sheet_range.cpp).
constexpr std::uint64_t min_cell_bytes = 12;

// The most of a part before its cells that this road holds (what the usual
// sheet has there is a few kilobytes; more goes the one-thread road).
constexpr std::uint64_t head_limit = std::uint64_t{4} << 20;

// The most parsing threads one part is given.
constexpr unsigned max_workers = 6;

// Elements open inside "sheetData" of a worksheet: the root and sheetData.
constexpr std::size_t sheet_data_depth = 2;

bool is_xml_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_prefix_byte(char c) noexcept {
    return !is_xml_space(c) && c != '<' && c != '>' && c != '/' && c != ':' && c != '"' && c != '\'';
}

// Whether a row start tag whose first attribute is "r" begins at b[i]:
// "<row r=" or "<P:row r=" and a quote, every byte of it within b.
bool row_start_with_reference(std::string_view b, std::size_t i) noexcept {
    if (i >= b.size() || b[i] != '<') return false;
    ++i;
    std::size_t j = i;
    while (j < b.size() && is_prefix_byte(b[j])) ++j;
    if (j < b.size() && b[j] == ':' && j > i) i = j + 1;
    constexpr std::string_view head = "row r=";
    if (b.size() - i < head.size() + 1 || b.substr(i, head.size()) != head) return false;
    const char quote = b[i + head.size()];
    return quote == '"' || quote == '\'';
}

// Where a piece of sheet XML may end: just after the last row end tag
// that a row start tag carrying its "r" follows, so that the next piece
// sets its own row number before it reads a cell.
std::size_t cut_after_row(std::string_view b) noexcept {
    return platform::cut_after_end_tag(b, "row", row_start_with_reference);
}

using CellList = std::vector<PositionedCell<CellDataRef>>;

// The cells of one piece, and how its reading ended.
struct PieceCells {
    enum class End : unsigned char {
        Boundary,   // every byte read, between two cells: the next piece goes on from here
        SheetData,  // the end tag of "sheetData", at `stop`
        Other,      // a failure, or anything the one-thread road is to settle
    };
    CellList cells;  // Empty values dropped
    End end = End::Other;
    std::uint64_t stop = 0;
    std::size_t depth = 0;
    std::uint32_t col_index = 0;
    bool saw_merge_cells = false;
};

using ListPool = platform::ListPool<CellList>;

struct SheetContext {
    const SharedStrings* strings;
    std::span<const NumberFormatKind> formats;
    bool is_1904;
    ListPool* lists;
};

// Reads the cells of bytes that begin `offset` bytes into the part, at a
// point between rows where `row_index` is the cell reader's running row.
PieceCells read_piece(const SheetContext& sheet, std::string_view bytes, std::uint64_t offset,
                      std::uint32_t row_index, bool saw_merge_cells) {
    PieceCells out;
    XmlReader xml(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  XmlResume{offset, sheet_data_depth});
    XlsxCellReader r{std::move(xml), sheet.strings, sheet.formats, CellArea{}, row_index, 0, sheet.is_1904,
                     saw_merge_cells, true, {}, {}, {}, {}, {}};
    out.cells = sheet.lists->take();
    out.cells.reserve(bytes.size() / 32 + 16);
    PositionedCell<CellDataRef> cell;
    for (;;) {
        auto got = read_next_xlsx_cell(r, cell);
        if (!got) {
            // The end of the piece's bytes, met where the reader looks for
            // the next row or cell.
            const auto* eof = got.error().get<XlsxReadError::XmlEof>();
            if (eof && eof->name == "sheetData") out.end = PieceCells::End::Boundary;
            break;
        }
        if (!got.value()) {
            out.end = PieceCells::End::SheetData;
            out.stop = r.xml.position();
            break;
        }
        if (cell.value.is_empty()) continue;
        out.cells.push_back(std::move(cell));
    }
    out.depth = r.xml.depth();
    out.col_index = r.col_index;
    out.saw_merge_cells = r.saw_merge_cells;
    return out;
}

// Whether reading goes on into the next piece from where this one ended,
// in the state every piece after a boundary assumes.
bool ends_at_boundary(const PieceCells& cells, const Piece& piece) noexcept {
    return cells.end == PieceCells::End::Boundary && !piece.last && cells.depth == sheet_data_depth &&
           cells.col_index == 0;
}

using Pipeline = platform::PiecePipeline<PieceCells>;

// The threaded road once the part is open; none: the one-thread road.
std::optional<Result<SheetWithMergedRegions, XlsxReadError>> read_pieces(XlsxReader& reader, std::string_view name,
                                                                         bool with_merged,
                                                                         platform::ZipEntryReader& entry,
                                                                         unsigned threads) {
    ListPool lists;
    const SheetContext sheet{&reader.strings, reader.formats, reader.is_1904, &lists};

    const platform::ParallelPolicy policy = platform::parallel_policy();
    // The calling thread joins the pieces, a thread inflates, the rest
    // parse.  PERF: a parsing thread keeps up with about half the inflating
    // one, so a few are all that pay; more only fight over the caches.
    const unsigned workers = std::clamp(threads > 2 ? threads - 2 : 1, 1u, max_workers);
    Pipeline pipeline(entry, policy.piece_bytes, workers, cut_after_row, [&sheet](const Piece& piece) {
        return read_piece(sheet, piece.bytes, piece.offset, 0, false);
    });
    const platform::JoinAtExit joined(pipeline);

    // The part up to "sheetData", read as the one-thread road reads it.
    Pipeline::Stream head_stream(pipeline, 0, 0, false, head_limit);
    auto opened = open_xlsx_cell_reader(XmlReader(head_stream, opc::part_buffer_size), reader.strings, reader.formats,
                                        reader.is_1904);
    if (!opened) return std::nullopt;
    XlsxCellReader head = std::move(opened).value();
    if (head.xml.encoding() != platform::XmlEncoding::Utf8 || head.xml.end_is_pending() ||
        head.xml.depth() != sheet_data_depth)
        return std::nullopt;
    const std::uint64_t start = head.xml.position();

    // The piece that holds the first cells: read here, from where the head
    // ends, with the head's state; the workers take the pieces after it.
    const auto holding = pipeline.piece_holding(start);
    if (!holding) return std::nullopt;
    std::size_t k = *holding;
    const Piece* piece = pipeline.piece(k);
    pipeline.parse_from(k + 1);
    pipeline.release_below(k);
    PieceCells first = read_piece(sheet, piece->bytes.substr(static_cast<std::size_t>(start - piece->offset)), start,
                                  head.row_index, head.saw_merge_cells);

    std::optional<RangeBuilder<CellData>> builder;
    builder.emplace(head.dimensions, entry.size() / min_cell_bytes + 1);

    const HeaderRowOption header = reader.header_row;
    const bool cut = header.kind() == HeaderRowOption::Kind::StartAtRow;
    std::optional<CellPosition> first_cell;
    bool saw_merge_cells = false;
    // PERF NOTES: cells are made owned here, on one thread, so the shared
    // strings' reference counts are never fought over.
    const auto take = [&](PieceCells& cells) {
        for (PositionedCell<CellDataRef>& c : cells.cells) {
            if (cut && c.row < header.row()) continue;
            if (!first_cell) first_cell = CellPosition{c.row, c.column};
            builder->add(c.row, c.column, to_owned_cell_value(std::move(c.value), reader.strings));
        }
        lists.give(std::move(cells.cells));
        saw_merge_cells = saw_merge_cells || cells.saw_merge_cells;
    };

    std::uint64_t stop = 0;
    std::size_t depth = 0;
    const auto last = pipeline.take_in_order(k, first, [&](PieceCells& cells, const Piece& at) {
        if (cells.end == PieceCells::End::SheetData) {
            take(cells);
            stop = cells.stop;
            depth = cells.depth;
            return Pipeline::Step::Done;
        }
        if (!ends_at_boundary(cells, at)) return Pipeline::Step::Fail;
        take(cells);
        return Pipeline::Step::Next;
    });
    if (!last) return std::nullopt;
    k = *last;
    pipeline.stop_parsing();

    SheetWithMergedRegions out;
    {
        // The one-thread road reads the regions only once the range stands:
        // what reading them logs is sent only then.
        platform::LogHold rest_hold;
        if (with_merged && !saw_merge_cells) {
            // The regions follow the cells, as in the one-thread road.
            Pipeline::Stream rest_stream(pipeline, k, stop, true);
            XmlReader rest(rest_stream, XmlResume{stop, depth}, opc::part_buffer_size);
            out.merged = find_merged_regions(rest);
        }
        // A part whose data is damaged anywhere is left to the one-thread
        // road: where that road meets the damage depends on how it reads.
        if (!pipeline.drain()) return std::nullopt;
        pipeline.join();
        if (cut && first_cell && first_cell->row != header.row())
            builder->set_leading_filler({header.row(), first_cell->column});
        auto range = std::move(*builder).finish();
        if (!range) return Result<SheetWithMergedRegions, XlsxReadError>(fail(range_build_error(range.error())));
        out.range = std::move(range).value();
        rest_hold.release();
    }
    if (with_merged && saw_merge_cells) out.merged = read_merged_regions(reader, name);
    return Result<SheetWithMergedRegions, XlsxReadError>(std::move(out));
}

}  // namespace

std::optional<Result<SheetWithMergedRegions, XlsxReadError>> read_sheet_on_threads(XlsxReader& reader,
                                                                                   std::string_view name,
                                                                                   bool with_merged) {
    const SheetPart* part = nullptr;
    for (const SheetPart& sheet : reader.sheets)
        if (sheet.name == name) {
            part = &sheet;
            break;
        }
    if (!part) return std::nullopt;
    const std::string stored = resolve_part_name(reader.part_names, part->path);
    const platform::ZipEntry* entry = reader.zip.find(stored);
    if (!entry) return std::nullopt;
    const unsigned threads = platform::threads_for_part(entry->uncompressed_size);
    if (threads < 2) return std::nullopt;
    auto opened = reader.zip.open_entry(stored);
    if (!opened) return std::nullopt;
    // What this road logs is sent only if its answer stands.
    platform::LogHold hold;
    auto answer = read_pieces(reader, name, with_merged, **opened, threads);
    if (answer) {
        hold.release();
        platform::count_threaded_read();
    }
    return answer;
}


}  // namespace lorvane::xlsx
