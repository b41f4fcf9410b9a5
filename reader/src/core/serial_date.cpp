#include "core/serial_date.hpp"

#include <cmath>
#include <limits>

#include "core/cell.hpp"
#include "platform/numbers.hpp"

namespace lorvane {

using platform::Date;
using platform::Duration;
using platform::NaiveDateTime;
using platform::TimeOfDay;

namespace {

// 1899-12-30 00:00:00, which makes serial 1 the date 1900-01-01 once the
// 1900 system's missing February 29 is accounted for.  Built once, on first
// use; a function-local static is initialised under the compiler's guard.
const NaiveDateTime& epoch() noexcept {
    static const NaiveDateTime value(*Date::from_ymd(1899, 12, 30), TimeOfDay());
    return value;
}

constexpr double TWO_POW_63 = 9223372036854775808.0;

// 1899-12-30 as days since 1970-01-01.
constexpr std::int64_t epoch_unix_days = -25569;
// Below this many days a whole-day serial's milliseconds are exact in a
// double (days * 2^10 * 84375), far beyond the calendar's reach either way.
constexpr double whole_day_limit = 1e11;
constexpr std::int64_t ms_per_day = 86'400'000;

// The serial as days since 1899-12-30 on the real calendar.  Serial 60 is
// 1900-02-29, a day that never was: serials from 0 up to it are one day
// short of the calendar (NaN goes that way too).  A negative serial, as
// other programs write dates before 1900, counts back from the epoch
// itself.
double calendar_days(const ExcelSerialDate& serial) noexcept {
    double v = serial.value;
    if (serial.is_1904) v += 1462.0;
    if (!(v >= 60.0) && !(v < 0.0)) v += 1.0;
    return v;
}

}  // namespace

std::optional<std::int64_t> serial_milliseconds(double days) noexcept {
    const double x = platform::round_half_away_from_zero(days * 86400000.0);
    if (std::isnan(x)) return 0;
    if (x >= TWO_POW_63) return std::numeric_limits<std::int64_t>::max();
    if (x <= -TWO_POW_63) return std::nullopt;
    return static_cast<std::int64_t>(x);
}

std::optional<SerialDayTime> serial_day_time(const ExcelSerialDate& serial) noexcept {
    const double v = calendar_days(serial);
    if (!(std::fabs(v) < whole_day_limit)) return std::nullopt;
    // PERF: a whole number of days, the usual date cell, needs only day
    // arithmetic; the answer is the millisecond road's, midnight included.
    if (v == std::trunc(v)) return SerialDayTime{epoch_unix_days + static_cast<std::int64_t>(v), 0};
    // Far from saturating here; the epoch is a whole number of seconds, so
    // splitting the sum into days is splitting its seconds into days.
    const std::int64_t ms = epoch_unix_days * ms_per_day + *serial_milliseconds(v);
    std::int64_t days = ms / ms_per_day;
    std::int64_t rest = ms % ms_per_day;
    if (rest < 0) {
        rest += ms_per_day;
        --days;
    }
    return SerialDayTime{days, static_cast<std::uint32_t>(rest)};
}

std::optional<NaiveDateTime> serial_to_datetime(const ExcelSerialDate& serial) noexcept {
    if (const auto at = serial_day_time(serial)) {
        const auto date = Date::from_unix_days(at->unix_days);
        if (!date) return std::nullopt;
        return NaiveDateTime(*date, *TimeOfDay::from_seconds_nanos(at->milliseconds / 1000,
                                                                     at->milliseconds % 1000 * 1'000'000));
    }
    // NaN (0 ms: the epoch itself) and the far serials, which saturate or
    // leave the calendar.
    const auto ms = serial_milliseconds(calendar_days(serial));
    if (!ms) return std::nullopt;
    return epoch().checked_add_milliseconds(*ms);
}

std::optional<Duration> serial_to_duration(const ExcelSerialDate& serial) noexcept {
    const auto ms = serial_milliseconds(serial.value);
    if (!ms) return std::nullopt;
    return Duration::from_milliseconds(*ms);
}

std::optional<NaiveDateTime> cell_as_datetime(const CellData& cell) noexcept {
    switch (cell.tag()) {
        case CellDataTag::Int:
        case CellDataTag::Float:
            return serial_to_datetime(
                ExcelSerialDate{*cell_as_float(cell), SerialDateKind::DateTime, false});
        case CellDataTag::SerialDateTime:
            return serial_to_datetime(cell.as_serial_date());
        case CellDataTag::DateTimeText:
            return platform::parse_naive_datetime(cell.as_text().view());
        default:
            return std::nullopt;
    }
}

std::optional<Date> cell_as_date(const CellData& cell) noexcept {
    if (const auto dt = cell_as_datetime(cell)) return dt->date();
    if (cell.tag() == CellDataTag::DateTimeText)
        return platform::parse_iso_date(cell.as_text().view());
    return std::nullopt;
}

std::optional<TimeOfDay> cell_as_time(const CellData& cell) noexcept {
    if (cell.tag() == CellDataTag::DurationText) {
        const auto hms = platform::parse_iso_hms_duration(cell.as_text().view());
        if (!hms) return std::nullopt;
        return hms->time_of_day();
    }
    if (const auto dt = cell_as_datetime(cell)) return dt->time();
    if (cell.tag() == CellDataTag::DateTimeText)
        return platform::parse_iso_time(cell.as_text().view());
    return std::nullopt;
}

}  // namespace lorvane
