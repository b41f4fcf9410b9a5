#pragma once
// The proleptic Gregorian calendar: dates, times of day (leap seconds
// included), naive date-times, signed durations, and the ISO 8601 and
// RFC 3339 text forms that workbooks store dates in.
//
// Range: every date from calendar_min_year-01-01 to calendar_max_year-12-31.
// It reaches far beyond the years 1 to 9999 that Python can hold, so that a
// caller can tell "outside Python's range" from "not a date"; anything that
// would leave it gives none.
//
// A leap second is written as second 59 with a nanosecond count of
// 1,000,000,000 or more (23:59:60.5 is second 59 plus 1,500,000,000 ns).

#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lorvane::platform {

inline constexpr std::int32_t calendar_min_year = -262143;
inline constexpr std::int32_t calendar_max_year = 262142;

inline constexpr std::uint32_t nanos_per_second = 1'000'000'000;
inline constexpr std::uint32_t seconds_per_day = 86'400;

// Plain day arithmetic, no range check.  Day 0 is 1970-01-01.
// days_from_civil needs a month of 1 to 12 and a day of 1 to 31 and is exact
// for every 32-bit year; civil_from_days is exact for |days| < 2^60.
struct CivilDate {
    std::int64_t year;
    unsigned month;  // 1..12
    unsigned day;    // 1..31
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) noexcept;
CivilDate civil_from_days(std::int64_t days) noexcept;
bool is_leap_year(std::int64_t year) noexcept;
// 28 to 31; 0 for a month outside 1..12.
unsigned days_in_month(std::int64_t year, unsigned month) noexcept;

class Date {
public:
    Date() = default;  // 1970-01-01

    // None for a month outside 1..12, a day that the month lacks, or a year
    // outside the range.
    static std::optional<Date> from_ymd(std::int32_t year, unsigned month, unsigned day) noexcept;
    // Days since 1970-01-01; none outside the range.
    static std::optional<Date> from_unix_days(std::int64_t days) noexcept;

    std::int32_t year() const noexcept { return year_; }
    unsigned month() const noexcept { return month_; }
    unsigned day() const noexcept { return day_; }
    std::int64_t unix_days() const noexcept;

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;

private:
    Date(std::int32_t y, unsigned m, unsigned d) noexcept
        : year_(y), month_(static_cast<std::uint8_t>(m)), day_(static_cast<std::uint8_t>(d)) {}

    std::int32_t year_ = 1970;
    std::uint8_t month_ = 1;
    std::uint8_t day_ = 1;
};

class TimeOfDay {
public:
    TimeOfDay() = default;  // midnight

    // hour 0..23, minute 0..59, second 0..59, nanosecond below 1e9, or
    // below 2e9 when second is 59 (a leap second).
    static std::optional<TimeOfDay> from_hms_nano(unsigned hour, unsigned minute, unsigned second,
                                                  std::uint32_t nanosecond) noexcept;
    // seconds below 86400; nanosecond as above (leap only when seconds % 60 == 59).
    static std::optional<TimeOfDay> from_seconds_nanos(std::uint32_t seconds_from_midnight,
                                                       std::uint32_t nanosecond) noexcept;

    std::uint32_t seconds_from_midnight() const noexcept { return secs_; }
    // 1e9 or more inside a leap second.
    std::uint32_t nanosecond() const noexcept { return nanos_; }
    unsigned hour() const noexcept { return secs_ / 3600; }
    unsigned minute() const noexcept { return secs_ / 60 % 60; }
    unsigned second() const noexcept { return secs_ % 60; }
    bool is_leap_second() const noexcept { return nanos_ >= nanos_per_second; }

    friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
    friend auto operator<=>(const TimeOfDay&, const TimeOfDay&) = default;

private:
    TimeOfDay(std::uint32_t s, std::uint32_t n) noexcept : secs_(s), nanos_(n) {}

    std::uint32_t secs_ = 0;
    std::uint32_t nanos_ = 0;
};

// A signed span of time: whole seconds rounded toward negative infinity and
// a non-negative nanosecond remainder, so -1 ms is -1 s + 999,000,000 ns.
class Duration {
public:
    Duration() = default;

    static Duration from_seconds(std::int64_t seconds) noexcept { return Duration(seconds, 0); }
    // Every count is representable.
    static Duration from_milliseconds(std::int64_t ms) noexcept;
    // Normalises any nanosecond count (negative or 1e9 and above); none when
    // the seconds overflow.
    static std::optional<Duration> from_parts(std::int64_t seconds, std::int64_t nanoseconds) noexcept;

    std::int64_t seconds() const noexcept { return secs_; }
    std::uint32_t subsec_nanos() const noexcept { return nanos_; }

    std::optional<Duration> checked_add(Duration other) const noexcept;

    friend bool operator==(const Duration&, const Duration&) = default;
    friend auto operator<=>(const Duration&, const Duration&) = default;

private:
    Duration(std::int64_t s, std::uint32_t n) noexcept : secs_(s), nanos_(n) {}

    std::int64_t secs_ = 0;
    std::uint32_t nanos_ = 0;
};

// A date and a time of day without time zone.
class NaiveDateTime {
public:
    NaiveDateTime() = default;  // 1970-01-01 00:00:00
    NaiveDateTime(Date d, TimeOfDay t) noexcept : date_(d), time_(t) {}

    const Date& date() const noexcept { return date_; }
    const TimeOfDay& time() const noexcept { return time_; }

    // Whole seconds since 1970-01-01 00:00:00 on the same clock; a leap
    // second counts as its second 59.
    std::int64_t unix_seconds() const noexcept;

    // None when the result leaves the range.  No leap second is assumed
    // anywhere except in a date-time that is one: there its minute's second
    // 59 lasts two seconds, so adding zero changes nothing and
    // 23:59:60.5 + 1 s is 00:00:00.5 of the next day.
    std::optional<NaiveDateTime> checked_add(Duration d) const noexcept;
    std::optional<NaiveDateTime> checked_add_milliseconds(std::int64_t ms) const noexcept;

    friend bool operator==(const NaiveDateTime&, const NaiveDateTime&) = default;
    friend auto operator<=>(const NaiveDateTime&, const NaiveDateTime&) = default;

private:
    Date date_;
    TimeOfDay time_;
};

// A date-time as written at a fixed offset from UTC.
struct OffsetDateTime {
    NaiveDateTime local;         // the wall-clock date and time at the offset
    std::int32_t offset_seconds;  // east of UTC; -86399..86399

    // The same instant in UTC; none only when that leaves the range.
    std::optional<NaiveDateTime> utc() const noexcept;
    // Seconds since 1970-01-01 00:00:00 UTC; with local.time().nanosecond()
    // it orders instants, whatever their offsets.
    std::int64_t utc_unix_seconds() const noexcept;

    friend bool operator==(const OffsetDateTime&, const OffsetDateTime&) = default;
};

// Hours, minutes and seconds of an ISO 8601 duration "PT..H..M..S".
struct HmsDuration {
    std::uint32_t hours;
    std::uint32_t minutes;      // 0..59
    std::uint32_t seconds;      // 0..60
    std::uint32_t nanoseconds;  // 0..999,999,999

    // As a time of day: none at 24 hours or more; second 60 is a leap second.
    std::optional<TimeOfDay> time_of_day() const noexcept;
    // As a span (second 60 is just sixty seconds).
    Duration duration() const noexcept;

    friend bool operator==(const HmsDuration&, const HmsDuration&) = default;
};

// The text parsers share these rules:
// - a year is an optional "+" or "-" followed by digits; without a sign it
//   has one to four digits, a year of more digits needs a sign
//   ("+10000-01-01");
// - month, day, hour, minute and second have one or two digits; second 60
//   is read as a leap second;
// - a fraction of a second is "." directly followed by one or more digits;
//   digits past the ninth (below a nanosecond) are dropped, not rounded;
// - Unicode white space may stand at the start, between the fields (on
//   either side of a separator) and at the end, but not inside a number or
//   between the seconds and their fraction;
// - the whole text must be consumed.

// "%Y-%m-%dT%H:%M:%S%.f": date "T" (upper case only) time, the fraction
// optional.
std::optional<NaiveDateTime> parse_naive_datetime(std::string_view text) noexcept;
// year "-" month "-" day.
std::optional<Date> parse_iso_date(std::string_view text) noexcept;
// hour ":" minute, optionally ":" second with an optional fraction.
std::optional<TimeOfDay> parse_iso_time(std::string_view text) noexcept;
// "PT%HH%MM%S%.fS": "PT", hours (one or more digits), "H", minutes, "M",
// seconds with an optional fraction, "S".
std::optional<HmsDuration> parse_iso_hms_duration(std::string_view text) noexcept;

// RFC 3339, strictly: YYYY-MM-DD, "T", "t" or one space, hh:mm:ss, an
// optional fraction, then "Z", "z" or "+hh:mm" / "-hh:mm" (hh below 24).
// Exact digit counts, no white space (trim first), second 60 allowed.
std::optional<OffsetDateTime> parse_rfc3339(std::string_view text) noexcept;

}  // namespace lorvane::platform
