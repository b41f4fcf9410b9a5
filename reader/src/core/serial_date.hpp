#pragma once
// Serial dates: spreadsheets store dates, times and durations as numbers of
// days (the fraction being the time of day) and tell them apart from plain
// numbers only by the cell's number format.  A reader wraps such a number in
// an ExcelSerialDate; these conversions turn it, and the ISO 8601 texts of
// some cells, into calendar values.

#include <cstdint>
#include <optional>

#include "platform/calendar.hpp"

namespace lorvane {

enum class SerialDateKind : std::uint8_t {
    DateTime = 0,   // a date or time format
    TimeDelta = 1,  // a duration format such as "[h]:mm:ss"
};

struct ExcelSerialDate {
    double value = 0.0;  // days; the fraction is the time of day
    SerialDateKind kind = SerialDateKind::DateTime;
    bool is_1904 = false;  // serial 0 is 1904-01-01

    friend bool operator==(const ExcelSerialDate&, const ExcelSerialDate&) = default;
};

class CellData;

// Milliseconds of a number of days, rounded half away from zero: NaN is 0,
// 2^63 or more saturates at the largest count, and a count at or below -2^63
// is none (no duration can hold it).
std::optional<std::int64_t> serial_milliseconds(double days) noexcept;

// The date-time of a serial in the workbook's date system (kind not looked
// at); none when it falls outside the calendar's range.
std::optional<platform::NaiveDateTime> serial_to_datetime(const ExcelSerialDate& serial) noexcept;

// Where serial_to_datetime puts a serial, as plain numbers: days since
// 1970-01-01 (not checked against the calendar's range) and milliseconds
// into that day.  None for NaN and for serials 10^11 days or more from the
// epoch, which serial_to_datetime places by other means.
struct SerialDayTime {
    std::int64_t unix_days;
    std::uint32_t milliseconds;  // 0 to 86,399,999
};
std::optional<SerialDayTime> serial_day_time(const ExcelSerialDate& serial) noexcept;

// The serial's value as a span of days (no epoch, no date-system
// adjustment); none only for a value at or below -2^63 milliseconds.
std::optional<platform::Duration> serial_to_duration(const ExcelSerialDate& serial) noexcept;

// Numbers (Int, Float) read as serials of the 1900 system, serial dates, and
// date-time texts ("%Y-%m-%dT%H:%M:%S%.f"); none for anything else.
std::optional<platform::NaiveDateTime> cell_as_datetime(const CellData& cell) noexcept;
// The date of cell_as_datetime; a date-time text may also be a bare date.
std::optional<platform::Date> cell_as_date(const CellData& cell) noexcept;
// The time of cell_as_datetime; a duration text below 24 hours
// ("PT%HH%MM%S%.fS") and a date-time text that is a bare time also count.
std::optional<platform::TimeOfDay> cell_as_time(const CellData& cell) noexcept;

}  // namespace lorvane
