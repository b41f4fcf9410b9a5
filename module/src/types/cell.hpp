#pragma once
// Cell values into Python objects.
//
// cell_value_from_data decides what a library cell becomes (which serial
// numbers are times, dates, date-times or durations, which ISO texts parse,
// what falls outside Python's date range); CellConverter builds the objects,
// with the caches that make a large sheet cheap to convert:
//   - one "" object, handed out for every empty and error cell;
//   - one str per shared text, made on its first use in a conversion and
//     handed out again for every later cell that shows it: kept by the text's
//     place in its workbook's shared-strings table where the cell records it,
//     else by the text storage's identity;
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

// Python objects by a 64-bit key and a small tag, holding one reference to
// each; open addressing.  When it holds `limit` objects it is emptied and
// starts again, so that a long iteration keeps a bounded number alive.
class ObjectCache {
public:
    explicit ObjectCache(std::size_t limit) noexcept : limit_(limit) {}
    ObjectCache(const ObjectCache&) = delete;
    ObjectCache& operator=(const ObjectCache&) = delete;
    ~ObjectCache() { clear(); }

    // Borrowed, or nullptr when absent.
    PyObject* find(std::uint64_t key, std::uint32_t tag) const noexcept {
        if (slots_.empty()) return nullptr;
        const Slot& slot = slots_[index_of(key, tag)];
        return slot.value;
    }
    // Keeps a reference to value (a key that is absent).
    void insert(std::uint64_t key, std::uint32_t tag, PyObject* value);

private:
    struct Slot {
        std::uint64_t key;
        std::uint32_t tag;
        PyObject* value;  // nullptr: a free slot
    };
    // The slot holding key, or the free slot where it would go.
    std::size_t index_of(std::uint64_t key, std::uint32_t tag) const noexcept;
    void clear() noexcept;
    void grow();

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
    std::size_t limit_;
    unsigned shift_ = 0;
};

// Python objects by a small index (a table text's slot), holding one
// reference to each; like ObjectCache, emptied when it holds `limit`
// objects.  PERF: a plain array, so that a sheet of a million distinct texts
// costs a store a text instead of a hash-map insertion.  It only grows as far
// as the objects made could justify (a cell can name the last entry of a
// huge table), four slots for each object it was offered: an index beyond
// that is refused and kept elsewhere.
class SlotCache {
public:
    explicit SlotCache(std::size_t limit) noexcept : limit_(limit), listed_(limit <= listed_limit) {}
    SlotCache(const SlotCache&) = delete;
    SlotCache& operator=(const SlotCache&) = delete;
    ~SlotCache() { clear(); }

    // Room for slots below `count` without moving the array (address
    // space only: a slot's memory is touched when the array reaches it).
    void reserve(std::size_t count);
    // Borrowed, or nullptr when absent.
    PyObject* find(std::uint32_t slot) const noexcept {
        return slot < objects_.size() ? objects_[slot] : nullptr;
    }
    // Keeps a reference to value (a slot that is absent); false when the
    // slot lies too far out to be held here.
    bool insert(std::uint32_t slot, PyObject* value);

private:
    // A cache emptied this often lists its slots, so that emptying it costs
    // what it holds rather than the whole array; a larger one is emptied
    // by a pass over the array (at its end, in practice).
    static constexpr std::size_t listed_limit = std::size_t{1} << 20;

    void clear() noexcept;

    std::vector<PyObject*> objects_;
    std::vector<std::uint32_t> filled_;  // the slots that hold an object, when listed
    std::size_t held_ = 0;
    std::size_t offered_ = 0;  // insertions asked for, ever
    std::size_t limit_;
    bool listed_;
};

class CellConverter {
public:
    // How many objects each cache may keep alive: no practical limit for a
    // whole-sheet conversion (the result holds them anyway), a bounded
    // number for an iterator, whose rows the caller drops as it goes.
    static constexpr std::size_t whole_conversion = std::size_t{1} << 26;
    static constexpr std::size_t per_iterator = std::size_t{1} << 16;

    // With the lock held; throws std::bad_alloc when even "" cannot be made.
    // expected_cells: how many cells the conversion will see, if known.
    explicit CellConverter(std::size_t cache_limit = whole_conversion, std::size_t expected_cells = 0);
    CellConverter(const CellConverter&) = delete;
    CellConverter& operator=(const CellConverter&) = delete;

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
    PyObject* text(const SharedString& text, std::uint32_t slot = 0);
    PyObject* serial(const CellData& cell);
    const PyDateTime_CAPI* api();

    py::Ref empty_;
    const PyDateTime_CAPI* api_ = nullptr;
    SlotCache table_texts_;  // by the cell's table slot
    ObjectCache texts_;      // the other texts, by the text storage's address
};

// Python objects of calendar values, shared with the document properties.
// nullptr with an exception set.  A date-time inside a leap second is built
// without it and the UserWarning "ignored leap-second, `datetime` does not
// support leap-seconds" is issued (an error when the filter says so).
PyObject* python_datetime(const PyDateTime_CAPI* api, const platform::NaiveDateTime& value,
                          PyObject* tzinfo);

}  // namespace lorvane::module
