#pragma once
// Cell values into Python objects.
//
// cell_value_from_data decides what a library cell becomes (which serial
// numbers are times, dates, date-times or durations, which ISO texts parse,
// what falls outside Python's date range); CellConverter builds the objects,
// with the caches that make a large sheet cheap to convert:
//   - one "" object, handed out for every empty and error cell;
//   - one str per shared text (keyed by the text storage's identity), made on
//     its first use in a conversion and handed out again for every later cell
//     that shows it;
//   - the datetime C API, looked up once.
// A converter lives for one conversion (one to_python call, one iterator)
// and must be used and destroyed with the interpreter lock held.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "binding/datetime.hpp"
#include "binding/python.hpp"
#include "binding/ref.hpp"
#include "core/cell.hpp"
#include "platform/calendar.hpp"

namespace lorvane::module {

// The module's own cell value: what Python type a cell becomes.
struct PyCellValue {
    enum class Kind : std::uint8_t { Int, Float, String, Time, Date, DateTime, Timedelta, Bool, Empty };

    Kind kind = Kind::Empty;
    std::int64_t integer = 0;
    double number = 0.0;
    bool boolean = false;
    // String: the cell's own text (borrowed from the cell, which outlives
    // the value), so that a shared text is converted once.
    const SharedString* text = nullptr;
    platform::NaiveDateTime datetime;  // Time, Date (the date part), DateTime
    platform::Duration duration;       // Timedelta
};

// Never fails; borrows the cell's text instead of copying it.
PyCellValue cell_value_from_data(const CellData& cell) noexcept;

class CellConverter {
public:
    // With the lock held; throws std::bad_alloc when even "" cannot be made.
    CellConverter();
    CellConverter(const CellConverter&) = delete;
    CellConverter& operator=(const CellConverter&) = delete;
    ~CellConverter();

    // A new reference, or nullptr with an exception set (a Python object that
    // could not be built, or the leap-second warning turned into an error).
    PyObject* to_python(const CellData& cell);
    PyObject* value_to_python(const PyCellValue& value);

    // A new list of the converted cells; nullptr with an exception set.
    PyObject* row(std::span<const CellData> cells);
    // A new list of `width` empty texts, then the converted cells.
    PyObject* row_after(std::size_t width, std::span<const CellData> cells);

    // The shared "" (borrowed).
    PyObject* empty_text() const noexcept { return empty_.get(); }

private:
    PyObject* text(const SharedString& text);
    const PyDateTime_CAPI* api();

    // Open addressing over the text storage's address; the cache holds one
    // reference to each str.
    struct Slot {
        const void* key;
        PyObject* value;
    };
    Slot& slot_for(const void* key) noexcept;
    void grow();

    py::Ref empty_;
    const PyDateTime_CAPI* api_ = nullptr;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    unsigned shift_ = 0;
};

// Python objects of calendar values, shared with the document properties.
// nullptr with an exception set.  A date-time inside a leap second is built
// without it and the UserWarning "ignored leap-second, `datetime` does not
// support leap-seconds" is issued (an error when the filter says so).
PyObject* python_datetime(const PyDateTime_CAPI* api, const platform::NaiveDateTime& value,
                          PyObject* tzinfo);

}  // namespace lorvane::module
