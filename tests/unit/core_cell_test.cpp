// Cell values: variants, text sharing, owned/borrowed conversion, error texts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/cell.hpp"

namespace lorvane {
namespace {

using Tag = CellDataTag;
using RefTag = CellDataRefTag;

TEST(CellErrorValue, Texts) {
    // The texts are the ones a spreadsheet shows, so they are compared to the letter, punctuation
    // included.
    const std::vector<std::pair<CellErrorValue, std::string_view>> cases = {
        {CellErrorValue::DivisionByZero, "#DIV/0!"}, {CellErrorValue::NotAvailable, "#N/A"},
        {CellErrorValue::BadName, "#NAME?"},         {CellErrorValue::NullIntersection, "#NULL!"},
        {CellErrorValue::BadNumber, "#NUM!"},        {CellErrorValue::BadReference, "#REF!"},
        {CellErrorValue::BadValue, "#VALUE!"},       {CellErrorValue::GettingData, "#DATA!"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(cell_error_text(value), text);
}

TEST(CellData, TagOrderAndEmptyDefault) {
    // Pins the numeric values of the tags. The borrowed type has SharedText in addition, at 3,
    // which puts its Empty at 9 instead of 8.
    EXPECT_EQ(static_cast<int>(Tag::Empty), 8);
    EXPECT_EQ(static_cast<int>(RefTag::SharedText), 3);
    EXPECT_EQ(static_cast<int>(RefTag::Empty), 9);
    EXPECT_EQ(CellData().tag(), Tag::Empty);
    EXPECT_TRUE(cell_is_empty(CellData()));
    EXPECT_TRUE(cell_is_empty(CellData::empty()));
    // An empty text and the number zero are values; neither counts as an empty cell.
    EXPECT_FALSE(cell_is_empty(CellData::text("")));
    EXPECT_FALSE(cell_is_empty(CellData::integer(0)));
}

TEST(CellData, PayloadsRoundTrip) {
    // Every field differs from a plain default, so one that got lost on the way would make the
    // comparison fail.
    const ExcelSerialDate serial{45000.5, SerialDateKind::TimeDelta, true};
    EXPECT_EQ(CellData::integer(INT64_MIN).as_int(), INT64_MIN);
    EXPECT_EQ(CellData::floating(-0.25).as_float(), -0.25);
    // A NaN is unequal to itself, so isnan takes the place of EXPECT_EQ.
    EXPECT_TRUE(std::isnan(CellData::floating(std::nan("")).as_float()));
    EXPECT_TRUE(CellData::boolean(true).as_bool());
    EXPECT_FALSE(CellData::boolean(false).as_bool());
    EXPECT_EQ(CellData::serial_date(serial).as_serial_date(), serial);
    EXPECT_EQ(CellData::error(CellErrorValue::GettingData).as_error(), CellErrorValue::GettingData);
    EXPECT_EQ(CellData::text("abc").as_text().view(), "abc");
    EXPECT_EQ(CellData::datetime_text("2024-01-31").tag(), Tag::DateTimeText);
    EXPECT_EQ(CellData::datetime_text("2024-01-31").as_text().view(), "2024-01-31");
    EXPECT_EQ(CellData::duration_text("PT1H2M3S").tag(), Tag::DurationText);
    EXPECT_EQ(CellData::duration_text("PT1H2M3S").as_text().view(), "PT1H2M3S");
    // The explicit length of 3 keeps the NUL and the b; built from the bare literal, the string
    // would end after the a.
    const std::string with_nul("a\0b", 3);
    EXPECT_EQ(CellData::text(with_nul).as_text().view(), with_nul);
}

TEST(CellData, WrongAccessorIsAnInternalFault) {
    // Accessors check the tag and do not convert, not even between integer and float;
    // cell_as_float is the call that converts.
    EXPECT_THROW((void)CellData::integer(1).as_float(), InternalFault);
    EXPECT_THROW((void)CellData::floating(1).as_int(), InternalFault);
    EXPECT_THROW((void)CellData().as_text(), InternalFault);
    EXPECT_THROW((void)CellData::boolean(true).as_error(), InternalFault);
    EXPECT_THROW((void)CellData::text("x").as_bool(), InternalFault);
    EXPECT_THROW((void)CellData::floating(1).as_serial_date(), InternalFault);
    // Taking the text out is checked in the same way as reading it.
    EXPECT_THROW((void)CellData::integer(1).take_text(), InternalFault);
}

TEST(CellData, Equality) {
    EXPECT_EQ(CellData::text("a"), CellData::text("a"));
    // The kind takes part in the comparison, so the same characters as text and as date text
    // differ, and so do 1 and 1.0 below.
    EXPECT_NE(CellData::text("a"), CellData::datetime_text("a"));
    EXPECT_NE(CellData::integer(1), CellData::floating(1));
    EXPECT_EQ(CellData(), CellData::empty());
    // The two dates differ in their last field alone, which is enough to make them unequal.
    EXPECT_NE(CellData::serial_date({1, SerialDateKind::DateTime, false}),
              CellData::serial_date({1, SerialDateKind::DateTime, true}));
}

TEST(CellData, CopiesShareTextAndMovesTakeIt) {
    auto a = CellData::text("shared text");
    // The use counts below are exact, so a temporary that kept a reference to the text would fail
    // the test.
    EXPECT_EQ(a.as_text().use_count(), 1u);
    {
        CellData b = a;
        // The same identity means the same storage: copying a cell adds a reference and leaves the
        // characters where they are.
        EXPECT_EQ(b.as_text().identity(), a.as_text().identity());
        EXPECT_EQ(a.as_text().use_count(), 2u);
        CellData c;
        c = b;
        // Now a, b and c hold the text.
        EXPECT_EQ(a.as_text().use_count(), 3u);
        c = CellData::integer(5);  // releases its reference
        EXPECT_EQ(a.as_text().use_count(), 2u);
        // The reference leads back to b itself. The count has to stay at 2, one for a and one for
        // b, since c has let go.
        CellData& alias = b;
        b = alias;  // self-assignment keeps the shared text
        EXPECT_EQ(b.as_text().view(), "shared text");
        EXPECT_EQ(a.as_text().use_count(), 2u);
    }
    // b and c are gone at the end of the block, and their references with them.
    EXPECT_EQ(a.as_text().use_count(), 1u);
    // Noted before the move, because afterwards a no longer refers to this storage.
    const void* storage = a.as_text().identity();
    CellData moved = std::move(a);
    EXPECT_EQ(moved.as_text().identity(), storage);
    EXPECT_EQ(moved.as_text().use_count(), 1u);
    // The moved-from cell is still a valid (empty) text.
    EXPECT_EQ(a.tag(), Tag::Text);  // NOLINT(bugprone-use-after-move)
    // Moving takes the characters but not the tag, so reading the text of the old cell does not
    // throw.
    EXPECT_TRUE(a.as_text().empty());
    // A moved-from cell can be assigned to again and takes the text back.
    a = std::move(moved);
    EXPECT_EQ(a.as_text().view(), "shared text");
}

TEST(CellData, EmptyTextAllocatesNothing) {
    // A null identity means there is no storage, yet data() still returns a terminated empty
    // string.
    EXPECT_EQ(CellData::text("").as_text().identity(), nullptr);
    EXPECT_STREQ(CellData::text("").as_text().data(), "");
}

TEST(SharedString, KnowsItsWidestCharacter) {
    using platform::TextWidth;
    SharedStringArena arena;
    const std::string long_text = std::string(100000, 'x') + "\xE2\x82\xAC";  // too long for a chunk
    // The bytes are UTF-8: C3 A9 is U+00E9, E2 82 AC is U+20AC and F0 9F 98 80 is U+1F600. The
    // widest character decides, so one euro sign after 100000 letters makes the text Bmp. A stray
    // FF is not UTF-8 and gives Unknown.
    const std::vector<std::pair<std::string, TextWidth>> cases = {
        {"", TextWidth::Ascii}, {"plain", TextWidth::Ascii}, {"caf\xC3\xA9", TextWidth::Latin1},
        {long_text, TextWidth::Bmp}, {"\xF0\x9F\x98\x80", TextWidth::Astral}, {"bad \xFF", TextWidth::Unknown},
    };
    for (const auto& [text, width] : cases) {
        // The width has to be the same whether a text is built on its own or cut from an arena.
        EXPECT_EQ(SharedString(text).width(), width);
        const SharedString cut = arena.make(text);
        EXPECT_EQ(cut.width(), width);
        EXPECT_EQ(cut.view(), text);  // the width bits are not part of the size
    }
}

TEST(SharedStringArena, TextsAreLikeAnyOther) {
    // Declared outside the block so that the texts outlive the arena. Their places matter below: 0
    // to 19999 are the numbered texts, 20000 the long one, 20001 the empty one, 20002 and 20003
    // the equal pair.
    std::vector<SharedString> texts;
    {
        SharedStringArena arena;
        // Enough texts for many chunks, one too long for a chunk, the empty
        // text, and texts that are the same but not one storage.
        for (int i = 0; i < 20000; ++i) texts.push_back(arena.make("text number " + std::to_string(i)));
        texts.push_back(arena.make(std::string(100000, 'x')));
        texts.push_back(arena.make(""));
        texts.push_back(arena.make("same"));
        texts.push_back(arena.make("same"));
    }  // the arena goes first: the texts keep their storage
    EXPECT_EQ(texts[0].view(), "text number 0");
    EXPECT_EQ(texts[19999].view(), "text number 19999");
    // 12 characters of "text number " and 5 digits.
    EXPECT_EQ(texts[19999].size(), 17u);
    // Compares as a C string, so a text cut from a chunk must end in a NUL of its own.
    EXPECT_STREQ(texts[19999].data(), "text number 19999");
    EXPECT_EQ(texts[20000].size(), 100000u);
    EXPECT_TRUE(texts[20001].empty());
    EXPECT_EQ(texts[20001].identity(), nullptr);
    // Equality goes by characters, identity by storage: the arena does not merge equal texts.
    EXPECT_EQ(texts[20002], texts[20003]);
    EXPECT_NE(texts[20002].identity(), texts[20003].identity());
    // References are counted per text, not per chunk, so the neighbours of text 5 do not show in
    // its count.
    EXPECT_EQ(texts[5].use_count(), 1u);
    {
        const SharedString copy = texts[5];
        EXPECT_EQ(copy.identity(), texts[5].identity());
        EXPECT_EQ(texts[5].use_count(), 2u);
    }
    EXPECT_EQ(texts[5].use_count(), 1u);
    // Texts dropped in any order, a few kept through copies to the end.
    std::vector<SharedString> kept = {texts[7], texts[12345], texts[20000]};
    // Releases the even places first and the odd ones after, so that neighbours are let go at
    // different times while the three kept copies still need their characters.
    for (std::size_t i = 0; i < texts.size(); i += 2) texts[i] = SharedString();
    for (std::size_t i = 1; i < texts.size(); i += 2) texts[i] = SharedString();
    EXPECT_EQ(kept[0].view(), "text number 7");
    EXPECT_EQ(kept[1].view(), "text number 12345");
    EXPECT_EQ(kept[2].view(), std::string(100000, 'x'));
}

TEST(SharedStringArena, ALargeArenaIsLikeASmallOne) {
    // Tens of megabytes of texts (a large arena takes its storage in larger
    // pieces), moved between arenas, dropped in several orders, some kept
    // past both arenas; ASan reports any storage freed too early or never.
    const auto text_of = [](std::size_t i) { return "text " + std::to_string(i) + std::string(i % 97, 'y'); };
    // Half of the texts come from the first arena and half from the second, after it has taken
    // over the first one's storage.
    constexpr std::size_t n = 400000;
    std::vector<SharedString> texts;
    std::vector<SharedString> kept;
    {
        SharedStringArena first;
        for (std::size_t i = 0; i < n / 2; ++i) texts.push_back(first.make(text_of(i)));
        // Texts made before the move must stay valid although the arena object they came from has
        // given up its storage.
        SharedStringArena second(std::move(first));
        for (std::size_t i = n / 2; i < n; ++i) texts.push_back(second.make(text_of(i)));
        SharedStringArena third;
        // Covers move assignment, where the line for the second arena covers move construction.
        // The next text shows that the target still works.
        third = std::move(second);
        texts.push_back(third.make("last"));
        // Copies of every thousandth text, 400 in all, taken before the drops so that they hold
        // references of their own.
        for (std::size_t i = 0; i < n; i += 1000) kept.push_back(texts[i]);
        // Drops every third text while the arenas are alive. Index 400000, the text "last", is not
        // among them, as 400000 % 3 is 1.
        for (std::size_t i = 0; i < texts.size(); i += 3) texts[i] = SharedString();
    }
    for (std::size_t i = 0; i < n; ++i) {
        // These were dropped above and are empty now.
        if (i % 3 == 0) continue;
        ASSERT_EQ(texts[i].view(), text_of(i)) << i;
    }
    EXPECT_EQ(texts.back().view(), "last");
    // Counts down without wrapping: the test comes before the decrement, so the body still runs
    // for 0 and the loop then ends.
    for (std::size_t i = texts.size(); i-- > 0;) texts[i] = SharedString();
    // Entry k came from index k * 1000. Some of these, such as 3000, had their original dropped
    // early, so the copy alone kept the characters.
    for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k].view(), text_of(k * 1000)) << k;
}

TEST(CellAsFloat, Table) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        CellData cell;
        // No value means that the cell has no float form, which is different from a NaN result.
        std::optional<double> expected;  // NaN stands for "a NaN"
    };
    // A text converts when all of it is a number, without spaces or letters around it; the names
    // for infinity and NaN ignore case. Date and duration texts give nothing even when they read
    // "1". INT64_MAX has no exact double, and the literal rounds in the same way as the
    // conversion.
    const std::vector<Case> cases = {
        {"int", CellData::integer(-3), -3.0},
        {"big int", CellData::integer(INT64_MAX), 9223372036854775807.0},
        {"float", CellData::floating(0.1), 0.1},
        {"true", CellData::boolean(true), 1.0},
        {"false", CellData::boolean(false), 0.0},
        {"exponent", CellData::text("1e3"), 1000.0},
        {"signed", CellData::text("+2.5E-1"), 0.25},
        {"-INF", CellData::text("-INF"), -INF},
        {"infinity", CellData::text("Infinity"), INF},
        {"nan", CellData::text("nAn"), std::nan("")},
        {"trailing space", CellData::text("1 "), std::nullopt},
        {"leading space", CellData::text(" 1"), std::nullopt},
        {"lone plus", CellData::text("+"), std::nullopt},
        {"empty text", CellData::text(""), std::nullopt},
        {"trailing letter", CellData::text("12a"), std::nullopt},
        {"serial", CellData::serial_date({1, SerialDateKind::DateTime, false}), std::nullopt},
        {"date text", CellData::datetime_text("1"), std::nullopt},
        {"duration text", CellData::duration_text("1"), std::nullopt},
        {"error", CellData::error(CellErrorValue::BadNumber), std::nullopt},
        {"empty", CellData(), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = cell_as_float(c.cell);
        // Comparing presence first, with ASSERT, means that both optionals hold a value by the
        // time they are dereferenced.
        ASSERT_EQ(v.has_value(), c.expected.has_value()) << c.name;
        if (!v) continue;
        if (std::isnan(*c.expected))
            EXPECT_TRUE(std::isnan(*v)) << c.name;
        else
            EXPECT_EQ(*v, *c.expected) << c.name;
    }
}

TEST(CellDataRef, SharedTextBorrowsWithoutAReference) {
    // Has to outlive the borrowed cells below, which point into it.
    SharedStrings table = {SharedString("zero"), SharedString("one")};
    auto ref = CellDataRef::shared_text(table[1]);
    EXPECT_EQ(ref.tag(), RefTag::SharedText);
    EXPECT_EQ(ref.as_text().view(), "one");
    // The same address, not just equal text: the cell refers to the table's own element, which is
    // why the use count stays at 1, for copies too.
    EXPECT_EQ(&ref.as_text(), &table[1]);
    EXPECT_EQ(table[1].use_count(), 1u);
    CellDataRef copy = ref;
    EXPECT_EQ(table[1].use_count(), 1u);
    // The tags differ, SharedText against Text, so the cells are unequal although both read "one".
    EXPECT_NE(ref, CellDataRef::text("one"));
    EXPECT_EQ(ref, copy);
}

TEST(ToOwnedCellValue, SharedTextOutlivesTheTable) {
    // Held by pointer so that the table can be destroyed while the owned cell lives on.
    auto table = std::make_unique<SharedStrings>(SharedStrings{SharedString("kept")});
    CellData owned = to_owned_cell_value(CellDataRef::shared_text((*table)[0]));
    EXPECT_EQ(owned.tag(), Tag::Text);
    EXPECT_EQ((*table)[0].view(), "kept");  // the table is unchanged
    EXPECT_EQ(table->size(), 1u);
    table.reset();  // ASan reports any use of the table's storage after this
    EXPECT_EQ(owned.as_text().view(), "kept");
}

TEST(ToOwnedCellValue, WithTheTableATextRecordsItsEntry) {
    SharedStrings table = {SharedString("zero"), SharedString("one")};
    // Equal in text to table[1] but not an element of the table: an entry is recognised by where
    // the text lives, not by what it says.
    const SharedString elsewhere("one");
    CellData owned = to_owned_cell_value(CellDataRef::shared_text(table[1]), table);
    // The recorded entry is not part of equality, as the cell on the right has none.
    EXPECT_EQ(owned, CellData::text("one"));
    // Zero is left to mean no entry, so index 1 is stored as 2.
    EXPECT_EQ(owned.table_slot(), 2u);  // the index plus one
    EXPECT_EQ(owned.as_text().identity(), table[1].identity());
    // One reference is the table's and one is the owned cell's; the characters are not copied.
    EXPECT_EQ(table[1].use_count(), 2u);
    const CellData copy = owned;
    EXPECT_EQ(copy.table_slot(), 2u);
    // Nothing else records an entry: a text borrowed from another table, an
    // owned text, any other value, and every text made without the table.
    EXPECT_EQ(to_owned_cell_value(CellDataRef::shared_text(elsewhere), table).table_slot(), 0u);
    EXPECT_EQ(to_owned_cell_value(CellDataRef::text("one"), table).table_slot(), 0u);
    EXPECT_EQ(to_owned_cell_value(CellDataRef::integer(1), table).table_slot(), 0u);
    // This text does come from a table, but not from the one passed along, which is empty.
    EXPECT_EQ(to_owned_cell_value(CellDataRef::shared_text(table[0]), SharedStrings{}).table_slot(), 0u);
    EXPECT_EQ(to_owned_cell_value(CellDataRef::shared_text(table[0])).table_slot(), 0u);
    EXPECT_EQ(CellData::text("zero").table_slot(), 0u);
}

TEST(ToOwnedCellValue, EveryVariantKeepsItsPayload) {
    const ExcelSerialDate serial{61.25, SerialDateKind::DateTime, true};
    // A borrowed cell and the owned cell it should become; the comparison covers the tag as well
    // as the payload.
    struct Case {
        CellDataRef from;
        CellData to;
    };
    std::vector<Case> cases;
    cases.push_back({CellDataRef::integer(-7), CellData::integer(-7)});
    cases.push_back({CellDataRef::floating(2.5), CellData::floating(2.5)});
    cases.push_back({CellDataRef::text("t"), CellData::text("t")});
    cases.push_back({CellDataRef::boolean(true), CellData::boolean(true)});
    cases.push_back({CellDataRef::serial_date(serial), CellData::serial_date(serial)});
    cases.push_back({CellDataRef::datetime_text("2020-01-02"), CellData::datetime_text("2020-01-02")});
    cases.push_back({CellDataRef::duration_text("PT1H0M0S"), CellData::duration_text("PT1H0M0S")});
    cases.push_back({CellDataRef::error(CellErrorValue::BadReference), CellData::error(CellErrorValue::BadReference)});
    cases.push_back({CellDataRef(), CellData()});
    // The loop variable is not const because the conversion takes the borrowed cell by move.
    for (auto& c : cases) EXPECT_EQ(to_owned_cell_value(std::move(c.from)), c.to);
}

TEST(ToOwnedCellValue, OwnedTextIsMovedNotCopied) {
    auto ref = CellDataRef::text("moved along");
    // Read before the move, while ref still holds the text.
    const void* storage = ref.as_text().identity();
    CellData owned = to_owned_cell_value(std::move(ref));
    EXPECT_EQ(owned.as_text().identity(), storage);
    // A count of 1 shows that the old cell kept no reference.
    EXPECT_EQ(owned.as_text().use_count(), 1u);
}

TEST(CellRanges, OwnedRangeFromBorrowedCells) {
    SharedStrings table = {SharedString("s0"), SharedString("s1")};
    std::vector<PositionedCell<CellDataRef>> cells;
    cells.push_back({CellDataRef::shared_text(table[1]), 1, 1});
    cells.push_back({CellDataRef::floating(3), 3, 2});
    // The same position as the first cell: the later one wins, which is why (1, 1) reads "s0"
    // below.
    cells.push_back({CellDataRef::shared_text(table[0]), 1, 1});  // replaces the first
    auto borrowed = range_from_sparse(std::move(cells));
    ASSERT_TRUE(borrowed.has_value());
    auto owned = to_owned_range(std::move(borrowed).value());
    ASSERT_TRUE(owned.has_value());
    // Clears the strings before the range is read, so a cell that still borrowed from the table
    // would be caught.
    table.clear();
    const auto& range = owned.value();
    EXPECT_EQ(range.start(), (CellPosition{1, 1}));
    EXPECT_EQ(range.end(), (CellPosition{3, 2}));
    // Three rows by two columns, from (1, 1) to (3, 2). Two positions were given, and the other
    // four are filled with empty cells.
    ASSERT_EQ(range.cells().size(), 6u);
    EXPECT_EQ(*range.get({1, 1}), CellData::text("s0"));
    EXPECT_EQ(*range.get({3, 2}), CellData::floating(3));
    EXPECT_TRUE(range.get({2, 1})->is_empty());
    EXPECT_TRUE(range.get({1, 2})->is_empty());
}

TEST(CellRanges, SubRangeCopiesLeaveTheSourceIntact) {
    std::vector<PositionedCell<CellData>> cells;
    cells.push_back({CellData::text("a"), 1, 1});
    cells.push_back({CellData::integer(2), 3, 3});
    auto source = range_from_sparse(std::move(cells)).value();
    // Starts before the source does: of the four cells, just the last, (1, 1), lies inside it, so
    // the first three are empty.
    auto cut = sub_range(source, {0, 0}, {1, 1});
    ASSERT_TRUE(cut.has_value());
    ASSERT_EQ(cut->cells().size(), 4u);
    EXPECT_TRUE(cut->cells()[0].is_empty());
    EXPECT_TRUE(cut->cells()[1].is_empty());
    EXPECT_TRUE(cut->cells()[2].is_empty());
    EXPECT_EQ(cut->cells()[3], CellData::text("a"));
    // Replacing the cut releases its reference to "a", which brings the count of the source's text
    // back to 1 below.
    cut = sub_range(CellRange<CellData>(), {0, 0}, {0, 0});
    EXPECT_EQ(source.get({1, 1})->as_text().view(), "a");
    EXPECT_EQ(source.get({1, 1})->as_text().use_count(), 1u);
}

}  // namespace
}  // namespace lorvane
