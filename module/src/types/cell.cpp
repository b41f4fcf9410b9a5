#include "types/cell.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "core/serial_date.hpp"
#include "platform/numbers.hpp"

namespace lorvane::module {

namespace {

using Kind = PyCellValue::Kind;
using platform::NaiveDateTime;

// Python's date range; the library's calendar reaches far beyond it.
constexpr bool python_year(std::int32_t year) noexcept { return year >= 1 && year <= 9999; }

// Python's date range as days since 1970-01-01: 0001-01-01 to 9999-12-31.
constexpr std::int64_t python_first_day = -719'162;
constexpr std::int64_t python_last_day = 2'932'896;

// datetime.timedelta's limit in days, both ways.
constexpr std::int64_t max_timedelta_days = 999'999'999;

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

PyCellValue of_kind(Kind kind) noexcept {
    PyCellValue v;
    v.kind = kind;
    return v;
}

PyCellValue float_value(double number) noexcept {
    PyCellValue v = of_kind(Kind::Float);
    v.number = number;
    return v;
}

PyCellValue string_value(const CellData& cell) noexcept {
    PyCellValue v = of_kind(Kind::String);
    v.text = &cell.as_text();
    return v;
}

PyCellValue time_value(const platform::TimeOfDay& time) noexcept {
    PyCellValue v = of_kind(Kind::Time);
    v.datetime = NaiveDateTime(platform::Date(), time);
    return v;
}

PyCellValue date_value(const platform::Date& date) noexcept {
    PyCellValue v = of_kind(Kind::Date);
    v.datetime = NaiveDateTime(date, platform::TimeOfDay());
    return v;
}

PyCellValue datetime_value(const NaiveDateTime& datetime) noexcept {
    PyCellValue v = of_kind(Kind::DateTime);
    v.datetime = datetime;
    return v;
}

// A date-time cell that Python can hold as such, else `otherwise`.
PyCellValue datetime_or(const CellData& cell, PyCellValue otherwise) noexcept {
    const auto dt = cell_as_datetime(cell);
    return dt && python_year(dt->date().year()) ? datetime_value(*dt) : otherwise;
}
PyCellValue date_or(const CellData& cell, PyCellValue otherwise) noexcept {
    const auto d = cell_as_date(cell);
    return d && python_year(d->year()) ? date_value(*d) : otherwise;
}
PyCellValue time_or(const CellData& cell, PyCellValue otherwise) noexcept {
    const auto t = cell_as_time(cell);
    return t ? time_value(*t) : otherwise;
}

// The two decisions a date-time serial's Python type turns on: a time of
// day from 0 up to 1.0 (a negative serial is a day before the epoch, not a
// time), and a date when it is a whole number of days.
bool is_time_serial(double v) noexcept { return v >= 0.0 && v < 1.0; }
bool is_whole_serial(double v) noexcept {
    return v < 0.0 ? std::trunc(v) == v : static_cast<double>(platform::saturating_to_u64(v)) == v;
}

PyCellValue serial_value(const CellData& cell) noexcept {
    const ExcelSerialDate serial = cell.as_serial_date();
    const double v = serial.value;
    if (serial.kind == SerialDateKind::TimeDelta) {
        const auto d = serial_to_duration(serial);
        // A span that datetime.timedelta cannot hold stays a number, as a
        // date outside Python's years does, instead of failing the sheet.
        if (!d) return float_value(v);
        const std::int64_t days = floor_div(d->seconds(), platform::seconds_per_day);
        if (days < -max_timedelta_days || days > max_timedelta_days) return float_value(v);
        PyCellValue out = of_kind(Kind::Timedelta);
        out.duration = *d;
        return out;
    }
    if (is_time_serial(v)) return time_or(cell, float_value(v));
    if (is_whole_serial(v)) return date_or(cell, float_value(v));
    return datetime_or(cell, float_value(v));  // NaN included
}

PyCellValue datetime_text_value(const CellData& cell) noexcept {
    const std::string_view t = cell.as_text().view();
    if (t.find('T') != std::string_view::npos) return datetime_or(cell, string_value(cell));
    if (t.find(':') != std::string_view::npos) return time_or(cell, string_value(cell));
    return date_or(cell, string_value(cell));
}

constexpr const char* leap_second_warning =
    "ignored leap-second, `datetime` does not support leap-seconds";

// The microseconds of a time of day; a leap second is dropped with the
// warning.  False when the warning raised.
bool microseconds_of(const platform::TimeOfDay& time, int& out) {
    std::uint32_t nanos = time.nanosecond();
    if (nanos >= platform::nanos_per_second) {
        if (PyErr_WarnEx(PyExc_UserWarning, leap_second_warning, 1) < 0) return false;
        nanos -= platform::nanos_per_second;
    }
    out = static_cast<int>(nanos / 1000);
    return true;
}

PyObject* python_time(const PyDateTime_CAPI* api, const platform::TimeOfDay& time) {
    int micro = 0;
    if (!microseconds_of(time, micro)) return nullptr;
    return api->Time_FromTime(static_cast<int>(time.hour()), static_cast<int>(time.minute()),
                              static_cast<int>(time.second()), micro, Py_None, api->TimeType);
}

PyObject* python_date(const PyDateTime_CAPI* api, const platform::Date& date) {
    return api->Date_FromDate(date.year(), static_cast<int>(date.month()),
                              static_cast<int>(date.day()), api->DateType);
}

PyObject* python_timedelta(const PyDateTime_CAPI* api, const platform::Duration& d) {
    const std::int64_t days = floor_div(d.seconds(), platform::seconds_per_day);
    const std::int64_t seconds = d.seconds() - days * platform::seconds_per_day;
    return api->Delta_FromDelta(static_cast<int>(days), static_cast<int>(seconds),
                                static_cast<int>(d.subsec_nanos() / 1000), 1, api->DeltaType);
}

// The characters of well-formed UTF-8 as code units of one width.
template <class Unit>
void decode_utf8(const unsigned char* p, std::size_t n, Unit* out) noexcept {
    for (std::size_t i = 0; i < n;) {
        const std::uint32_t c = p[i];
        std::uint32_t cp;
        if (c < 0x80) {
            cp = c;
            i += 1;
        } else if (c < 0xE0) {
            cp = (c & 0x1F) << 6 | (p[i + 1] & 0x3Fu);
            i += 2;
        } else if (c < 0xF0) {
            cp = (c & 0x0F) << 12 | (p[i + 1] & 0x3Fu) << 6 | (p[i + 2] & 0x3Fu);
            i += 3;
        } else {
            cp = (c & 0x07) << 18 | (p[i + 1] & 0x3Fu) << 12 | (p[i + 2] & 0x3Fu) << 6 | (p[i + 3] & 0x3Fu);
            i += 4;
        }
        *out++ = static_cast<Unit>(cp);
    }
}

// PERF NOTES: a text's storage knows its widest character, so its str is
// made at its final width and filled in one pass (ASCII by a plain copy),
// where decoding would first scan the text and, for any character beyond
// ASCII, widen and copy it again.  Text that is not well-formed UTF-8 takes
// the decoder, which replaces what is malformed.
PyObject* str_of(const SharedString& text) noexcept {
    const std::string_view bytes = text.view();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const auto build = [&](Py_UCS4 widest) -> PyObject* {
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; ++i) count += (p[i] & 0xC0) != 0x80;
        PyObject* out = PyUnicode_New(static_cast<Py_ssize_t>(count), widest);
        if (out == nullptr) return nullptr;
        switch (PyUnicode_KIND(out)) {
            case PyUnicode_1BYTE_KIND: decode_utf8(p, n, PyUnicode_1BYTE_DATA(out)); break;
            case PyUnicode_2BYTE_KIND: decode_utf8(p, n, PyUnicode_2BYTE_DATA(out)); break;
            default: decode_utf8(p, n, PyUnicode_4BYTE_DATA(out)); break;
        }
        return out;
    };
    switch (text.width()) {
        case platform::TextWidth::Ascii: {
            PyObject* out = PyUnicode_New(static_cast<Py_ssize_t>(n), 127);
            if (out != nullptr) std::memcpy(PyUnicode_1BYTE_DATA(out), p, n);
            return out;
        }
        case platform::TextWidth::Latin1: return build(0xFF);
        case platform::TextWidth::Bmp: return build(0xFFFF);
        case platform::TextWidth::Astral: return build(0x10FFFF);
        case platform::TextWidth::Unknown: break;
    }
    return py::str_from_utf8(bytes);
}

}  // namespace

PyCellValue cell_value_from_data(const CellData& cell) noexcept {
    switch (cell.tag()) {
        case CellDataTag::Int: {
            PyCellValue v = of_kind(Kind::Int);
            v.integer = cell.as_int();
            return v;
        }
        case CellDataTag::Float: return float_value(cell.as_float());
        case CellDataTag::Bool: {
            PyCellValue v = of_kind(Kind::Bool);
            v.boolean = cell.as_bool();
            return v;
        }
        case CellDataTag::Text: return string_value(cell);
        case CellDataTag::SerialDateTime: return serial_value(cell);
        case CellDataTag::DateTimeText: return datetime_text_value(cell);
        // cell_as_time reads a duration text as a time of day: 24 hours or
        // more stays text.
        case CellDataTag::DurationText: return time_or(cell, string_value(cell));
        case CellDataTag::Error:
        case CellDataTag::Empty: break;
    }
    return of_kind(Kind::Empty);
}

PyObject* python_datetime(const PyDateTime_CAPI* api, const NaiveDateTime& value, PyObject* tzinfo) {
    const platform::Date& d = value.date();
    const platform::TimeOfDay& t = value.time();
    int micro = 0;
    if (!microseconds_of(t, micro)) return nullptr;
    return api->DateTime_FromDateAndTime(d.year(), static_cast<int>(d.month()),
                                         static_cast<int>(d.day()), static_cast<int>(t.hour()),
                                         static_cast<int>(t.minute()), static_cast<int>(t.second()),
                                         micro, tzinfo, api->DateTimeType);
}

// ---- ObjectCache -----------------------------------------------------------

std::size_t ObjectCache::index_of(std::uint64_t key, std::uint32_t tag) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    // PERF: Fibonacci hashing of the whole key.  Keeping a region's keys side
    // by side in the table (for the processor's caches) made the regions'
    // runs overlap, and linear probing through those clusters cost several
    // times the look-ups themselves on a large table of packed texts.
    const std::uint64_t k = key ^ (std::uint64_t{tag} << 48);
    std::size_t i = static_cast<std::size_t>((k * 0x9E3779B97F4A7C15ull) >> shift_);
    while (slots_[i].value != nullptr && (slots_[i].key != key || slots_[i].tag != tag)) i = (i + 1) & mask;
    return i;
}

void ObjectCache::clear() noexcept {
    for (Slot& slot : slots_) Py_CLEAR(slot.value);
    used_ = 0;
}

void ObjectCache::grow() {
    const std::size_t size = slots_.empty() ? 256 : slots_.size() * 2;
    std::vector<Slot> old(size, Slot{0, 0, nullptr});
    old.swap(slots_);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(size));
    for (const Slot& s : old)
        if (s.value != nullptr) slots_[index_of(s.key, s.tag)] = s;
}

void ObjectCache::insert(std::uint64_t key, std::uint32_t tag, PyObject* value) {
    if (used_ >= limit_) clear();
    if ((used_ + 1) * 2 > slots_.size()) grow();
    slots_[index_of(key, tag)] = Slot{key, tag, py::new_ref(value)};
    ++used_;
}

// ---- SlotCache -------------------------------------------------------------

void SlotCache::reserve(std::size_t count) {
    // PERF: the array doubling as it fills would copy it and hold both
    // copies at once; a reservation bounded by the cells to come (and by a
    // 128 MiB ceiling) lets it grow in place.
    objects_.reserve(std::min<std::size_t>(count + 1, std::size_t{1} << 24));
}

bool SlotCache::insert(std::uint32_t slot, PyObject* value) {
    if (held_ >= limit_) clear();
    ++offered_;
    if (slot >= objects_.size()) {
        // At most four slots an object offered, beyond a first 512 KiB.
        const std::size_t bound = 4 * offered_ + 65536;
        if (slot >= bound) return false;
        std::size_t size = std::max<std::size_t>(std::size_t{slot} + 1, objects_.size() * 2);
        if (size > objects_.capacity()) size = std::max<std::size_t>(slot + 1, objects_.capacity());
        objects_.resize(std::min(bound, size), nullptr);
    }
    if (listed_) filled_.push_back(slot);
    objects_[slot] = py::new_ref(value);
    ++held_;
    return true;
}

void SlotCache::clear() noexcept {
    if (listed_) {
        for (const std::uint32_t slot : filled_) Py_CLEAR(objects_[slot]);
        filled_.clear();
    } else if (held_ != 0) {
        for (PyObject*& object : objects_) Py_CLEAR(object);
    }
    held_ = 0;
}

// ---- CellConverter ---------------------------------------------------------

CellConverter::CellConverter(std::size_t cache_limit, std::size_t expected_cells)
    : empty_(py::Ref::steal(PyUnicode_New(0, 0))), table_texts_(cache_limit), texts_(cache_limit) {
    if (!empty_) {
        PyErr_Clear();
        throw std::bad_alloc();
    }
    table_texts_.reserve(expected_cells);
}

const PyDateTime_CAPI* CellConverter::api() {
    if (api_ == nullptr) api_ = py::datetime_api();
    return api_;
}

// PERF NOTES: the text of most sheets is a few shared strings repeated over
// many cells, so each storage is turned into a str once and the cells share
// it.  A storage that only this cell holds cannot come back in this
// conversion and skips the cache.  A text of the shared-strings table is
// looked for by its place in the table first; one that the slot cache
// refused, or that came without a slot, by its storage.
PyObject* CellConverter::text(const SharedString& text, std::uint32_t slot) {
    const void* address = text.identity();
    if (address == nullptr) return py::new_ref(empty_.get());
    if (text.use_count() == 1) return str_of(text);
    if (slot != 0)
        if (PyObject* known = table_texts_.find(slot)) return py::new_ref(known);
    const auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
    if (PyObject* known = texts_.find(key, 0)) return py::new_ref(known);
    PyObject* made = str_of(text);
    if (made != nullptr && (slot == 0 || !table_texts_.insert(slot, made))) texts_.insert(key, 0, made);
    return made;
}

PyObject* CellConverter::value_to_python(const PyCellValue& value) {
    switch (value.kind) {
        case Kind::Int: return PyLong_FromLongLong(value.integer);
        case Kind::Float: return PyFloat_FromDouble(value.number);
        case Kind::String: return text(*value.text);
        case Kind::Bool: return py::new_ref(value.boolean ? Py_True : Py_False);
        case Kind::Empty: return py::new_ref(empty_.get());
        case Kind::Time:
        case Kind::Date:
        case Kind::DateTime:
        case Kind::Timedelta: break;
    }
    const PyDateTime_CAPI* dt = api();
    if (dt == nullptr) return nullptr;
    switch (value.kind) {
        case Kind::Time: return python_time(dt, value.datetime.time());
        case Kind::Date: return python_date(dt, value.datetime.date());
        case Kind::DateTime: return python_datetime(dt, value.datetime, Py_None);
        default: return python_timedelta(dt, value.duration);
    }
}

// PERF NOTES: a serial date, time or date-time that Python can hold (nearly
// every date cell) goes from the serial's day and milliseconds straight to
// the datetime C API; the rest takes cell_value_from_data's road, whose
// decisions this one repeats: from 0 up to 1.0 a time, a whole number a
// date, else a date-time.  No leap second can come out of a serial.
PyObject* CellConverter::serial(const CellData& cell) {
    const ExcelSerialDate serial = cell.as_serial_date();
    if (serial.kind == SerialDateKind::DateTime) {
        const auto at = serial_day_time(serial);
        if (at && at->unix_days >= python_first_day && at->unix_days <= python_last_day) {
            const PyDateTime_CAPI* dt = api();
            if (dt == nullptr) return nullptr;
            const std::uint32_t ms = at->milliseconds;
            const int hour = static_cast<int>(ms / 3'600'000);
            const int minute = static_cast<int>(ms / 60'000 % 60);
            const int second = static_cast<int>(ms / 1000 % 60);
            const int micro = static_cast<int>(ms % 1000 * 1000);
            const double v = serial.value;
            if (is_time_serial(v)) return dt->Time_FromTime(hour, minute, second, micro, Py_None, dt->TimeType);
            const platform::CivilDate d = platform::civil_from_days(at->unix_days);
            const int year = static_cast<int>(d.year);
            const int month = static_cast<int>(d.month);
            const int day = static_cast<int>(d.day);
            if (is_whole_serial(v)) return dt->Date_FromDate(year, month, day, dt->DateType);
            return dt->DateTime_FromDateAndTime(year, month, day, hour, minute, second, micro, Py_None,
                                                dt->DateTimeType);
        }
    }
    return value_to_python(cell_value_from_data(cell));
}

// PERF NOTES: the common variants are built here directly; only the date
// and text forms that need deciding go through cell_value_from_data.  Date
// objects are not cached the way texts are: a new one costs less than
// finding an old one among many, whose reference count then has to be
// written in memory the processor no longer holds close.
PyObject* CellConverter::to_python(const CellData& cell) {
    switch (cell.tag()) {
        case CellDataTag::Int: return PyLong_FromLongLong(cell.as_int());
        case CellDataTag::Float: return PyFloat_FromDouble(cell.as_float());
        case CellDataTag::Text: return text(cell.as_text(), cell.table_slot());
        case CellDataTag::Bool: return py::new_ref(cell.as_bool() ? Py_True : Py_False);
        case CellDataTag::SerialDateTime: return serial(cell);
        case CellDataTag::Error:
        case CellDataTag::Empty: return py::new_ref(empty_.get());
        default: return value_to_python(cell_value_from_data(cell));
    }
}

PyObject* CellConverter::row_after(std::size_t width, std::span<const CellData> cells) {
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(width + cells.size()));
    if (list == nullptr) return nullptr;
    Py_ssize_t i = 0;
    for (; static_cast<std::size_t>(i) < width; ++i) PyList_SET_ITEM(list, i, py::new_ref(empty_.get()));
    for (const CellData& cell : cells) {
        PyObject* item = to_python(cell);
        if (item == nullptr) {
            Py_DECREF(list);
            return nullptr;
        }
        PyList_SET_ITEM(list, i++, item);
    }
    return list;
}

PyObject* CellConverter::row(std::span<const CellData> cells) { return row_after(0, cells); }

}  // namespace lorvane::module
