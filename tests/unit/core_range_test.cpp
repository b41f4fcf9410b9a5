// Dense ranges from sparse cells, sub-ranges, and the size ceiling.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/range.hpp"
#include "core/range_builder.hpp"

namespace lorvane {
namespace {

using Text = std::string;
using Cells = std::vector<PositionedCell<Text>>;

CellRange<Text> build(Cells cells) {
    auto r = range_from_sparse(std::move(cells));
    // An error value becomes an exception here, which gtest reports as a failure of the calling
    // test with the message. Tests that expect an error call range_from_sparse directly.
    if (!r.has_value()) throw std::runtime_error(r.error().message());
    return std::move(r).value();
}

// The range drawn as rows of cell texts, "." for the filler.
std::vector<std::string> picture(const CellRange<Text>& range) {
    std::vector<std::string> rows;
    for (std::uint32_t r = 0; r < range.height(); ++r) {
        std::string line;
        // A stored empty string and filler both draw as ".", so a picture cannot tell them apart.
        // Columns line up only when the texts are one character long.
        for (const auto& c : range.row(r)) line += c.empty() ? "." : c;
        rows.push_back(line);
    }
    return rows;
}

TEST(RangeFromSparse, EmptyListGivesEmptyRange) {
    auto range = build({});
    EXPECT_TRUE(range.is_empty());
    EXPECT_EQ(range.width(), 0u);
    EXPECT_EQ(range.height(), 0u);
    EXPECT_EQ(range.start(), (CellPosition{0, 0}));
    EXPECT_EQ(range.end(), (CellPosition{0, 0}));
    // start() and end() give (0, 0) for an empty range, just as for a single cell at the origin. A
    // null get() and is_empty() are what tell the two apart.
    EXPECT_EQ(range.get({0, 0}), nullptr);
}

TEST(RangeFromSparse, BoundingBoxTakesExtremesFromDifferentCells) {
    // Initialisers run value, row, column. The top row 0 and right column 5 come from "b", the
    // bottom row 2 and left column 3 from "a", so the box is (0, 3)-(2, 5), 3 by 3.
    auto range = build({{"a", 2, 3}, {"b", 0, 5}});
    EXPECT_EQ(range.start(), (CellPosition{0, 3}));
    EXPECT_EQ(range.end(), (CellPosition{2, 5}));
    EXPECT_EQ(range.width(), 3u);
    EXPECT_EQ(range.height(), 3u);
    EXPECT_EQ(range.cells().size(), 9u);
    EXPECT_EQ(picture(range), (std::vector<std::string>{"..b", "...", "a.."}));
    ASSERT_NE(range.get({2, 3}), nullptr);
    EXPECT_EQ(*range.get({2, 3}), "a");
    // Row 3 is one past the end and column 2 one before the start. Both give null, though a bare
    // subtraction of the start column would wrap for the second.
    EXPECT_EQ(range.get({3, 3}), nullptr);
    EXPECT_EQ(range.get({0, 2}), nullptr);
}

TEST(RangeFromSparse, LaterCellAtSamePositionWins) {
    // The duplicate is kept apart from its first occurrence by another cell, so the rule is tested
    // on input order and not just on neighbours.
    auto range = build({{"first", 1, 1}, {"x", 1, 2}, {"second", 1, 1}});
    EXPECT_EQ(*range.get({1, 1}), "second");
    EXPECT_EQ(*range.get({1, 2}), "x");
}

TEST(RangeFromSparse, SingleCellAtLargePosition) {
    // The position is beyond signed 32-bit range, yet the size depends on end - start + 1, which
    // is 1 here. Distance from the origin must not count towards the ceiling.
    auto range = build({{"z", 4000000000u, 4000000000u}});
    EXPECT_EQ(range.width(), 1u);
    EXPECT_EQ(range.height(), 1u);
    EXPECT_EQ(range.start(), (CellPosition{4000000000u, 4000000000u}));
    EXPECT_EQ(*range.get({4000000000u, 4000000000u}), "z");
}

TEST(RangeFromSparse, AbsurdRectanglesAreErrorValues) {
    struct Case {
        const char* name;
        Cells cells;
        std::uint64_t requested;
    };
    // Sizes are counted in 64 bits: rows 0 to 0xFFFFFFFF are 2^32 rows, which would wrap to 0 in
    // 32 bits. With both axes that long the product 2^64 does not fit either, and the count
    // saturates at UINT64_MAX. The last case has 2^14 + 1 rows of 2^14 columns, one row over the
    // limit.
    const std::vector<Case> cases = {
        {"whole sheet", {{"a", 0, 0}, {"b", 1048575, 16383}}, 1048576ull * 16384},
        {"wrapped rows", {{"a", 0, 0}, {"b", 0xFFFFFFFFu, 0}}, 1ull << 32},
        {"wrapped columns", {{"a", 0, 0}, {"b", 0, 0xFFFFFFFFu}}, 1ull << 32},
        {"both wrapped", {{"a", 0, 0}, {"b", 0xFFFFFFFFu, 0xFFFFFFFFu}}, UINT64_MAX},
        {"just past the ceiling", {{"a", 0, 0}, {"b", (1u << 14), (1u << 14) - 1}},
         (1ull << 28) + (1ull << 14)},
    };
    for (const auto& c : cases) {
        auto r = range_from_sparse(c.cells);
        ASSERT_FALSE(r.has_value()) << c.name;
        EXPECT_EQ(r.error().kind, RangeErrorKind::TooManyCells) << c.name;
        EXPECT_EQ(r.error().requested_cells, c.requested) << c.name;
    }
    auto r = range_from_sparse(cases[0].cells);
    EXPECT_EQ(r.error().message(),
              "range of 17179869184 cells exceeds the limit of 268435456 cells");
}

TEST(RangeFromSparse, TheCeilingItselfIsChecked) {
    // 2^14 by 2^14 is 2^28, exactly the limit. It is tested through the area calculation, which
    // needs no allocation of that many cells.
    EXPECT_EQ(detail::area_cells(1u << 14, 1u << 14), MAX_RANGE_CELLS);
    EXPECT_EQ(detail::area_cells(1ull << 32, 1ull << 32), UINT64_MAX);
    EXPECT_TRUE(detail::allocate_cells<char>(MAX_RANGE_CELLS + 1).error().kind ==
                RangeErrorKind::TooManyCells);
}

TEST(CellRangeConstructor, CountMustMatchBounds) {
    // Bounds are inclusive, so (0, 0)-(1, 1) needs four cells and three are refused. The next line
    // has its rows reversed.
    EXPECT_THROW(CellRange<Text>({0, 0}, {1, 1}, std::vector<Text>(3)), InternalFault);
    EXPECT_THROW(CellRange<Text>({1, 0}, {0, 0}, std::vector<Text>(1)), InternalFault);
    CellRange<Text> ok({2, 3}, {3, 3}, std::vector<Text>{"a", "b"});
    EXPECT_EQ(ok.height(), 2u);
    EXPECT_EQ(*ok.get({3, 3}), "b");
    // No cells at all is accepted whatever the bounds say, and the bounds are reset to (0, 0)
    // instead of being kept.
    CellRange<Text> empty({5, 5}, {6, 6}, {});
    EXPECT_TRUE(empty.is_empty());
    EXPECT_EQ(empty.start(), (CellPosition{0, 0}));
}

struct SubCase {
    const char* name;
    CellPosition start;
    // Inclusive, like the start: a range from (3, 3) to (3, 3) is one cell.
    CellPosition end;
    std::vector<std::string> rows;
};

TEST(SubRange, CutsAndFillsAroundTheSource) {
    // Source covers (1, 1)-(3, 3): letters a..i row by row.
    auto source = build({{"a", 1, 1}, {"b", 1, 2}, {"c", 1, 3}, {"d", 2, 1}, {"e", 2, 2},
                         {"f", 2, 3}, {"g", 3, 1}, {"h", 3, 2}, {"i", 3, 3}});
    // The result takes the requested bounds, not the overlap. For (0, 0)-(1, 1) only (1, 1) is
    // shared with the source, so "a" lands in the last column of the second row. The last case
    // overlaps in columns but not in rows, so a copy guarded by columns alone would read outside
    // the source.
    const std::vector<SubCase> cases = {
        {"top-left overlap", {0, 0}, {1, 1}, {"..", ".a"}},
        {"whole source", {1, 1}, {3, 3}, {"abc", "def", "ghi"}},
        {"inside", {2, 2}, {2, 3}, {"ef"}},
        {"one cell", {3, 3}, {3, 3}, {"i"}},
        {"larger on every side", {0, 0}, {4, 4},
         {".....", ".abc.", ".def.", ".ghi.", "....."}},
        {"right of the source", {1, 4}, {2, 6}, {"...", "..."}},
        {"below the source", {4, 0}, {5, 1}, {"..", ".."}},
        {"rows before, columns overlap", {0, 2}, {0, 3}, {".."}},
    };
    for (const auto& c : cases) {
        auto r = sub_range(source, c.start, c.end);
        ASSERT_TRUE(r.has_value()) << c.name;
        EXPECT_EQ(r->start(), c.start) << c.name;
        EXPECT_EQ(r->end(), c.end) << c.name;
        EXPECT_EQ(picture(*r), c.rows) << c.name;
    }
    // Cutting leaves the source as it was.
    EXPECT_EQ(picture(source), (std::vector<std::string>{"abc", "def", "ghi"}));
}

TEST(SubRange, EmptySourceGivesAllFiller) {
    auto r = sub_range(CellRange<Text>(), {2, 2}, {3, 4});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(picture(*r), (std::vector<std::string>{"...", "..."}));
    EXPECT_EQ(r->start(), (CellPosition{2, 2}));
}

TEST(SubRange, InvalidBoundsAreAnInternalFault) {
    auto source = build({{"a", 0, 0}});
    const std::vector<std::pair<CellPosition, CellPosition>> bad = {
        {{1, 0}, {0, 0}},  // rows reversed
        {{0, 1}, {5, 0}},  // columns reversed, rows fine
    };
    for (const auto& [s, e] : bad) {
        // The message is checked too, which EXPECT_THROW cannot do. An exception of another type
        // is not caught here and fails the test through gtest.
        try {
            (void)sub_range(source, s, e);
            ADD_FAILURE() << "no fault";
        } catch (const InternalFault& f) {
            EXPECT_STREQ(f.what(), "invalid range bounds");
        }
    }
}

TEST(SubRange, HugeRectangleIsAnErrorValue) {
    auto source = build({{"a", 1048575, 16383}});
    // The source holds one cell, so it is the requested rectangle that is measured. Unlike
    // reversed bounds, which throw, a rectangle that is too large comes back as an error value.
    auto r = sub_range(source, {0, 0}, source.end());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().requested_cells, 1048576ull * 16384);
    auto wrapped = sub_range(source, {0, 0}, {0xFFFFFFFFu, 0xFFFFFFFFu});
    ASSERT_FALSE(wrapped.has_value());
    EXPECT_EQ(wrapped.error().requested_cells, UINT64_MAX);
}

TEST(CellRangeRow, OutOfBoundsRowIsAFault) {
    auto range = build({{"a", 0, 0}});
    EXPECT_THROW((void)range.row(1), InternalFault);
    // An empty range reports start (0, 0) but has no row 0 to give.
    EXPECT_THROW((void)CellRange<Text>().row(0), InternalFault);
}


// ---- RangeBuilder: always the range range_from_sparse gives -------------------

struct BuilderCase {
    const char* name;
    // The area claimed before any cell is added, or nullopt for no claim.
    std::optional<CellArea> expected;
    Cells cells;
    std::optional<CellPosition> leading;
    // What is_dense() must say after the last add, before any leading filler is set.
    bool stays_dense;
};

// The builder's range, or its error, as text; and the same of the sparse
// list (leading filler first) through range_from_sparse.
std::vector<std::string> outcome(Result<CellRange<Text>, RangeError> r) {
    // An error becomes a single line, so two failures compare equal when their messages do.
    if (!r) return {"error " + r.error().message()};
    std::vector<std::string> out = picture(*r);
    // A picture does not show where the range lies, so its corners go in front, as in "1,1-3,3".
    // An empty range gives "0,0-0,0" and no rows.
    out.insert(out.begin(), std::to_string(r->start().row) + "," + std::to_string(r->start().column) + "-" +
                                std::to_string(r->end().row) + "," + std::to_string(r->end().column));
    return out;
}

TEST(RangeBuilder, GivesWhatTheSparseListGives) {
    const CellArea a{{1, 1}, {3, 3}};
    // A cell outside the claim turns the builder sparse for good: coming back inside, as in "out,
    // then back over an old cell", does not undo it, and the later "b" must still win over the "a"
    // stored before the switch. A leading filler widens the box without that effect: (0, 2) above
    // "a" at (2, 2) gives one column of three rows.
    const std::vector<BuilderCase> cases = {
        {"no claim", std::nullopt, {{"a", 1, 1}, {"b", 5, 0}}, std::nullopt, false},
        {"inside, the whole claim", a, {{"a", 1, 1}, {"b", 2, 2}, {"c", 3, 3}}, std::nullopt, true},
        {"inside, a smaller box", a, {{"a", 2, 2}, {"b", 2, 3}}, std::nullopt, true},
        {"rows out of order", a, {{"a", 3, 2}, {"b", 1, 3}, {"c", 2, 2}}, std::nullopt, true},
        {"later cell wins", a, {{"a", 2, 2}, {"b", 2, 2}}, std::nullopt, true},
        {"filler-valued cells widen", a, {{"", 1, 1}, {"b", 2, 2}, {"", 3, 3}}, std::nullopt, true},
        {"only filler-valued cells", a, {{"", 2, 2}}, std::nullopt, true},
        {"a cell below", a, {{"a", 1, 1}, {"b", 2, 2}, {"c", 4, 1}}, std::nullopt, false},
        {"a cell left", a, {{"a", 2, 2}, {"", 3, 3}, {"c", 2, 0}}, std::nullopt, false},
        {"out, then back over an old cell", a, {{"a", 2, 2}, {"x", 0, 0}, {"b", 2, 2}}, std::nullopt, false},
        {"out first", a, {{"x", 9, 9}, {"a", 2, 2}}, std::nullopt, false},
        {"positions that wrap", a, {{"a", 2, 2}, {"x", 0xFFFFFFFFu, 0xFFFFFFFFu}}, std::nullopt, false},
        {"reversed claim", CellArea{{3, 3}, {1, 1}}, {{"a", 2, 2}}, std::nullopt, false},
        {"claim beyond the input", CellArea{{0, 0}, {99, 99}}, {{"a", 2, 2}}, std::nullopt, false},
        {"leading filler inside", a, {{"a", 3, 2}, {"b", 3, 3}}, CellPosition{2, 2}, true},
        {"leading filler above the claim", a, {{"a", 2, 2}}, CellPosition{0, 2}, true},
        {"a cell on the leading filler", a, {{"a", 3, 2}, {"b", 2, 2}}, CellPosition{2, 2}, true},
        {"leading filler, no cells", a, {}, CellPosition{2, 2}, true},
        {"leading filler, sparse", std::nullopt, {{"a", 3, 2}}, CellPosition{1, 2}, false},
        {"nothing", a, {}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        // The claim (0, 0)-(99, 99) is 10000 cells against the 1000 given here, while the 3 by 3
        // claim is 9.
        RangeBuilder<Text> builder(c.expected, 1000);
        for (const auto& cell : c.cells) builder.add(cell.row, cell.column, Text(cell.value));
        EXPECT_EQ(builder.is_dense(), c.stays_dense) << c.name;
        if (c.leading) builder.set_leading_filler(*c.leading);
        Cells sparse = c.cells;
        // The filler goes first so that a real cell at its position, coming later, wins. With no
        // cells it is left out, since a leading filler alone must give an empty range.
        if (c.leading && !sparse.empty()) sparse.insert(sparse.begin(), {Text(), c.leading->row, c.leading->column});
        EXPECT_EQ(outcome(std::move(builder).finish()), outcome(range_from_sparse(sparse))) << c.name;
    }
}

TEST(RangeBuilder, ManyRowsAndAFallbackLateInTheInput) {
    // Enough cells that the list grows several times after the fallback.
    Cells cells;
    // About a third of the positions are skipped, leaving 8000 cells with gaps. Each text is its
    // position's index, such as "11" at row 2, column 3, so a misplaced cell shows up.
    for (std::uint32_t r = 0; r < 3000; ++r)
        for (std::uint32_t c = 0; c < 4; ++c)
            if ((r + c) % 3) cells.push_back({std::to_string(r * 4 + c), r, c});
    for (const bool fallback : {false, true}) {
        Cells input = cells;
        // Column 7 is outside the claimed columns 0 to 3, so the switch comes after all 8000 cells
        // are stored, and the box widens to eight columns.
        if (fallback) input.push_back({"late", 2999, 7});
        RangeBuilder<Text> builder(CellArea{{0, 0}, {2999, 3}}, 100000);
        for (const auto& cell : input) builder.add(cell.row, cell.column, Text(cell.value));
        EXPECT_EQ(builder.is_dense(), !fallback);
        EXPECT_EQ(outcome(std::move(builder).finish()), outcome(range_from_sparse(input))) << fallback;
    }
}

// A claim sizes a reservation, never the memory the cells take: the builder
// fills the claimed rectangle only as far as the cells' own box goes, and
// the range it gives is held in a block of its own size.
TEST(RangeBuilder, MemoryFollowsTheCellsNotTheClaim) {
    // 200000 rows of 16 columns, 3.2 million cells.
    const CellArea claim{{0, 0}, {199999, 15}};
    struct Case {
        const char* name;
        Cells cells;
        bool stays_dense;
    };
    Cells one_column, two_columns, top_rows;
    // Across the claim's 16 columns these rows span 160000 positions for 10000 cells, one in
    // sixteen. The two-column input fills one in eight and stays dense.
    for (std::uint32_t r = 0; r < 10000; ++r) one_column.push_back({"a", r, 3});
    for (std::uint32_t r = 0; r < 3000; ++r)
        for (std::uint32_t c = 0; c < 2; ++c) two_columns.push_back({"b", r, c});
    for (std::uint32_t r = 0; r < 1000; ++r)
        for (std::uint32_t c = 0; c < 16; ++c) top_rows.push_back({"c", r, c});
    // The first two cases both reach the claim's last row. Alone, that cell's range is 1 by 1, so
    // filling the claim down to it would be waste. With a cell at (0, 0) the box is the whole
    // claim, and the result needs all those cells anyway.
    const std::vector<Case> cases = {
        {"one cell at the claim's last row", {{"x", 199999, 15}}, false},
        {"a cell at the top, then one at the last row", {{"x", 0, 0}, {"y", 199999, 15}}, true},
        {"one column of sixteen", one_column, false},
        {"two columns of sixteen", two_columns, true},
        {"the first rows of the claim", top_rows, true},
    };
    for (const auto& c : cases) {
        RangeBuilder<Text> builder(claim, 10000000);
        // The claim is accepted before any cell arrives, so a builder that ends up sparse was
        // turned by its cells.
        ASSERT_TRUE(builder.is_dense()) << c.name;
        for (const auto& cell : c.cells) builder.add(cell.row, cell.column, Text(cell.value));
        EXPECT_EQ(builder.is_dense(), c.stays_dense) << c.name;
        auto range = std::move(builder).finish();
        ASSERT_TRUE(range.has_value()) << c.name;
        EXPECT_EQ(outcome(*range), outcome(range_from_sparse(c.cells))) << c.name;
        // Read before the next line moves the cells out of the range. Equal capacity and size mean
        // that no spare room from the claim stays with the result.
        const std::size_t size = range->cells().size();
        EXPECT_EQ(std::move(range).value().take_cells().capacity(), size) << c.name;
    }
}

}  // namespace
}  // namespace lorvane
