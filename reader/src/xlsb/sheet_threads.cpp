#include "xlsb/sheet_threads.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/range_builder.hpp"
#include "platform/log.hpp"
#include "platform/parallel.hpp"
#include "platform/piece_pipeline.hpp"
#include "platform/zip.hpp"
#include "xlsb/cells_reader.hpp"
#include "xlsb/reader.hpp"
#include "xlsb/records.hpp"
#include "xlsb/sheet_range.hpp"

namespace lorvane::xlsb {

namespace {

using platform::Piece;

// As in sheet_range.cpp: a part of n bytes holds at most n / 7 cells.
constexpr std::uint64_t min_cell_bytes = 7;
constexpr std::uint64_t head_limit = std::uint64_t{4} << 20;
constexpr unsigned max_workers = 6;

// The total size of the record framed at b[i] when it lies whole within b
// (its type in `type`); 0 otherwise.
std::size_t frame_at(std::span<const std::uint8_t> b, std::size_t i, std::uint16_t& type) noexcept {
    std::size_t at = i;
    if (at >= b.size()) return 0;
    type = b[at] & 0x7F;
    if (b[at++] & 0x80) {
        if (at >= b.size()) return 0;
        type = static_cast<std::uint16_t>(type | (b[at++] & 0x7F) << 7);
    }
    std::uint32_t length = 0;
    for (unsigned k = 0; k < 4; ++k) {
        if (at >= b.size()) return 0;
        const std::uint8_t c = b[at++];
        length |= static_cast<std::uint32_t>(c & 0x7F) << (7 * k);
        if (!(c & 0x80)) break;
    }
    if (length > b.size() - at) return 0;
    return at - i + length;
}

// Where a piece of a sheet part may end: before the last row header whose
// record lies whole in the bytes, the records framed from the start of the
// bytes (which begin at a record: the part's start, or the previous cut);
// 0 when there is none.  PERF: a walk over the record headers, a few
// nanoseconds a record, on the inflating thread.  A part whose records
// do not frame so (damaged data) is found out by the reading of the pieces,
// which then hands it to the one-thread road.
std::size_t cut_before_row(std::string_view text) noexcept {
    const std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    std::size_t cut = 0;
    std::uint16_t type = 0;
    for (std::size_t at = 0;;) {
        const std::size_t size = frame_at(b, at, type);
        if (size == 0) return cut;
        if (type == record::RowHdr && at > 0) cut = at;
        at += size;
    }
}

using CellList = std::vector<PositionedCell<CellDataRef>>;

using ListPool = platform::ListPool<CellList>;

struct PieceCells {
    enum class End : unsigned char { Boundary, Done, Other };
    CellList cells;
    End end = End::Other;
};

struct SheetContext {
    const SharedStrings* strings;
    std::span<const NumberFormatKind> formats;
    bool is_1904;
    ListPool* lists;
};

// The cells of bytes that begin at a record start of the cell table, with
// the running row and column where they begin.
PieceCells read_piece(const SheetContext& sheet, std::string_view bytes, std::uint32_t row,
                      std::uint32_t next_column) {
    PieceCells out;
    XlsbCellReader r(RecordReader(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                                bytes.size())),
                     *sheet.strings, sheet.formats, sheet.is_1904);
    r.row = row;
    r.next_column = next_column;
    out.cells = sheet.lists->take();
    out.cells.reserve(bytes.size() / 16 + 16);
    PositionedCell<CellDataRef> cell;
    for (;;) {
        auto got = read_next_xlsb_cell(r, cell);
        if (!got) {
            if (r.reader.ended_between_records()) out.end = PieceCells::End::Boundary;
            break;
        }
        if (!got.value()) {
            out.end = PieceCells::End::Done;
            break;
        }
        out.cells.push_back(std::move(cell));
    }
    return out;
}

using Pipeline = platform::PiecePipeline<PieceCells>;

std::optional<Result<CellRange<CellData>, XlsbReadError>> read_pieces(XlsbReader& reader,
                                                                      platform::ZipEntryReader& entry,
                                                                      unsigned threads) {
    ListPool lists;
    const SheetContext sheet{&reader.strings, reader.formats, reader.is_1904, &lists};
    const unsigned workers = std::clamp(threads > 2 ? threads - 2 : 1, 1u, max_workers);
    Pipeline pipeline(entry, platform::parallel_policy().piece_bytes, workers, cut_before_row,
                      [&sheet](const Piece& piece) {
                          // A piece starts with a row header, which sets the row.
                          if (piece.bytes.empty() || piece.bytes[0] != 0) return PieceCells{};
                          return read_piece(sheet, piece.bytes, 0, 0);
                      });
    const platform::JoinAtExit joined(pipeline);

    // The part up to the cell table, as the one-thread road reads it.
    auto opened = open_xlsb_cell_reader(
        RecordReader(std::make_unique<Pipeline::Stream>(pipeline, 0, 0, false, head_limit), entry.size()),
        reader.strings, reader.formats, reader.is_1904);
    if (!opened) return std::nullopt;
    const XlsbCellReader& head = opened.value();
    const std::uint64_t start = head.reader.position();
    const auto holding = pipeline.piece_holding(start);
    if (!holding) return std::nullopt;
    const Piece* piece = pipeline.piece(*holding);
    pipeline.parse_from(*holding + 1);
    pipeline.release_below(*holding);
    PieceCells first = read_piece(sheet, piece->bytes.substr(static_cast<std::size_t>(start - piece->offset)),
                                  head.row, head.next_column);

    std::optional<RangeBuilder<CellData>> builder;
    builder.emplace(head.dimensions, entry.size() / min_cell_bytes + 1);
    const HeaderRowOption header = reader.header_row;
    const bool cut = header.kind() == HeaderRowOption::Kind::StartAtRow;
    std::optional<CellPosition> first_cell;
    const auto taken = pipeline.take_in_order(*holding, first, [&](PieceCells& cells, const Piece& at) {
        if (cells.end == PieceCells::End::Other || (cells.end == PieceCells::End::Boundary && at.last))
            return Pipeline::Step::Fail;
        for (PositionedCell<CellDataRef>& c : cells.cells) {
            if (cut && c.row < header.row()) continue;
            if (!first_cell) first_cell = CellPosition{c.row, c.column};
            builder->add(c.row, c.column, to_owned_cell_value(std::move(c.value), reader.strings));
        }
        lists.give(std::move(cells.cells));
        return cells.end == PieceCells::End::Done ? Pipeline::Step::Done : Pipeline::Step::Next;
    });
    if (!taken) return std::nullopt;
    // A part damaged anywhere is left to the one-thread road.
    if (!pipeline.drain()) return std::nullopt;
    pipeline.join();
    if (cut && first_cell && first_cell->row != header.row())
        builder->set_leading_filler({header.row(), first_cell->column});
    auto range = std::move(*builder).finish();
    if (!range) return Result<CellRange<CellData>, XlsbReadError>(fail(range_build_error(range.error())));
    return Result<CellRange<CellData>, XlsbReadError>(std::move(range).value());
}

}  // namespace

std::optional<Result<CellRange<CellData>, XlsbReadError>> read_sheet_on_threads(XlsbReader& reader,
                                                                                std::string_view name) {
    std::size_t index = 0;
    while (index < reader.sheets.size() && reader.sheets[index].name != name) ++index;
    if (index == reader.sheets.size() || index >= reader.metadata.sheets.size() ||
        reader.metadata.sheets[index].typ == SheetKind::ChartSheet)
        return std::nullopt;
    const std::string stored = resolve_part_name(reader.part_names, reader.sheets[index].path);
    const platform::ZipEntry* entry = reader.zip.find(stored);
    if (!entry) return std::nullopt;
    const unsigned threads = platform::threads_for_part(entry->uncompressed_size);
    if (threads < 2) return std::nullopt;
    auto opened = reader.zip.open_entry(stored);
    if (!opened) return std::nullopt;
    auto answer = read_pieces(reader, **opened, threads);
    if (answer) platform::count_threaded_read();
    return answer;
}

}  // namespace lorvane::xlsb
