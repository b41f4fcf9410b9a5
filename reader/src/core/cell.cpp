/*
 * Turns cell values into other forms: error codes into display text, cells into numbers, and
 * borrowed cells into owned ones. The conversion of one cell does the core work; the overload with
 * a table adds the entry's slot, and the range version applies the plain conversion to each cell
 * in order.
 */
#include "core/cell.hpp"

#include <functional>

#include "platform/fault.hpp"
#include "platform/numbers.hpp"

namespace lorvane {

namespace detail {

void wrong_cell_tag() { throw InternalFault("cell value accessed as the wrong variant"); }

}  // namespace detail

std::string_view cell_error_text(CellErrorValue value) noexcept {
    switch (value) {
        case CellErrorValue::DivisionByZero: return "#DIV/0!";
        case CellErrorValue::NotAvailable: return "#N/A";
        case CellErrorValue::BadName: return "#NAME?";
        case CellErrorValue::NullIntersection: return "#NULL!";
        case CellErrorValue::BadNumber: return "#NUM!";
        case CellErrorValue::BadReference: return "#REF!";
        case CellErrorValue::BadValue: return "#VALUE!";
        case CellErrorValue::GettingData: return "#DATA!";
    }
    // Reached only by a value that is none of the enumerators, for instance one cast from a raw
    // byte; the result is then an empty view.
    return {};
}

// The accessors throw on a wrong tag, which in a noexcept function would terminate, so each case
// calls only the accessor of its own tag.
std::optional<double> cell_as_float(const CellData& cell) noexcept {
    switch (cell.tag()) {
        case CellDataTag::Int: return static_cast<double>(cell.as_int());
        case CellDataTag::Float: return cell.as_float();
        case CellDataTag::Bool: return cell.as_bool() ? 1.0 : 0.0;
        case CellDataTag::Text: {
            const auto v = platform::parse_float(cell.as_text().view());
            if (!v.has_value()) return std::nullopt;
            return v.value();
        }
        default: return std::nullopt;
    }
}

// Owned texts are moved out, which leaves the source cell with its tag and an empty text; a
// SharedText is copied from the table entry, which stays intact.
CellData to_owned_cell_value(CellDataRef&& cell) noexcept {
    using T = CellDataRefTag;
    switch (cell.tag()) {
        case T::Int: return CellData::integer(cell.as_int());
        case T::Float: return CellData::floating(cell.as_float());
        case T::Text: return CellData::text(cell.take_text());
        case T::SharedText: return CellData::text(cell.as_text());
        case T::Bool: return CellData::boolean(cell.as_bool());
        case T::SerialDateTime: return CellData::serial_date(cell.as_serial_date());
        case T::DateTimeText: return CellData::datetime_text(cell.take_text());
        case T::DurationText: return CellData::duration_text(cell.take_text());
        case T::Error: return CellData::error(cell.as_error());
        case T::Empty: return CellData();
    }
    return CellData();
}

CellData to_owned_cell_value(CellDataRef&& cell, const SharedStrings& table) noexcept {
    if (cell.tag() == CellDataRefTag::SharedText) {
        // This refers to the table's own element, not a copy, so its address gives the index: the
        // third entry has index 2 and is recorded as slot 3.
        const SharedString& entry = cell.as_text();
        // std::less: a total order even for a pointer outside the table.
        const std::less<const SharedString*> before;
        if (!table.empty() && !before(&entry, table.data()) && before(&entry, table.data() + table.size()))
            return CellData::table_text(entry, static_cast<std::size_t>(&entry - table.data()));
    }
    // An entry from outside the table still becomes a Text, but with slot 0.
    return to_owned_cell_value(std::move(cell));
}

Result<CellRange<CellData>, RangeError> to_owned_range(CellRange<CellDataRef>&& range) {
    // The corners are read before the cells are moved out of the range.
    const CellPosition start = range.start();
    const CellPosition end = range.end();
    std::vector<CellDataRef> borrowed = std::move(range).take_cells();
    std::vector<CellData> owned;
    try {
        // Reserving everything here turns a failed allocation into an error result and spares the
        // loop below any reallocation.
        owned.reserve(borrowed.size());
    } catch (const std::bad_alloc&) {
        return fail(RangeError{RangeErrorKind::OutOfMemory, borrowed.size()});
    }
    // Uses the overload without a table, so these texts have slot 0.
    for (auto& cell : borrowed) owned.push_back(to_owned_cell_value(std::move(cell)));
    return CellRange<CellData>(start, end, std::move(owned));
}

}  // namespace lorvane
