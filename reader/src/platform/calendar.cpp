#include "platform/calendar.hpp"

#include <limits>

namespace lorvane::platform {

namespace {

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Written without a product so that it cannot overflow near the limits.
constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) noexcept {
    const std::int64_t r = a % b;
    return (r != 0 && (r < 0) != (b < 0)) ? r + b : r;
}

// Day counts by eras of 400 years (146097 days), which repeat exactly in the
// Gregorian calendar; the year is taken to start on March 1 so that the leap
// day is the last day of its year.  constexpr so that the range limits below
// are constants, free of static initialisation order.
constexpr std::int64_t civil_to_days(std::int64_t year, unsigned month, unsigned day) noexcept {
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;                                    // [0, 399]
    const std::int64_t mp = month > 2 ? month - 3 : month + 9;                 // [0, 11]
    const std::int64_t doy = (153 * mp + 2) / 5 + static_cast<std::int64_t>(day) - 1;  // [0, 365]
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // [0, 146096]
    return era * 146097 + doe - 719468;
}

constexpr std::int64_t min_unix_days = civil_to_days(calendar_min_year, 1, 1);
constexpr std::int64_t max_unix_days = civil_to_days(calendar_max_year, 12, 31);

}  // namespace

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) noexcept {
    return civil_to_days(year, month, day);
}

namespace {

// The days of years -30,000 to 30,000 or so, far wider than any spreadsheet
// or Python date, take 32-bit arithmetic.
constexpr std::int64_t fast_days_limit = 12'000'000;

// PERF: the calendar of every date cell that reaches Python.  Neri and
// Schneider's form of the era computation ("Euclidean affine functions and
// their application to calendar algorithms", 2021): each division by a
// constant becomes one multiplication, all on unsigned 32-bit values, the
// days shifted by 82 eras of 400 years so that none is negative.
CivilDate civil_from_days_32(std::int64_t days) noexcept {
    constexpr std::uint32_t eras = 82;
    constexpr std::uint32_t shift = 719468 + 146097 * eras;
    const std::uint32_t n = static_cast<std::uint32_t>(days + shift);
    const std::uint32_t n1 = 4 * n + 3;
    const std::uint32_t century = n1 / 146097;
    const std::uint32_t n_century = n1 % 146097 / 4;
    const std::uint32_t n2 = 4 * n_century + 3;
    const std::uint64_t p2 = std::uint64_t{2939745} * n2;
    const std::uint32_t year_of_century = static_cast<std::uint32_t>(p2 >> 32);
    const std::uint32_t day_of_year = static_cast<std::uint32_t>(p2) / 2939745 / 4;  // from March 1
    const std::uint32_t n3 = 2141 * day_of_year + 197913;
    const std::uint32_t month = n3 >> 16;  // 3 to 14
    const std::uint32_t day = (n3 & 0xFFFF) / 2141 + 1;
    const bool next_year = day_of_year >= 306;  // January and February
    const std::int64_t year = std::int64_t{100} * century + year_of_century - std::int64_t{400} * eras + next_year;
    return CivilDate{year, next_year ? month - 12 : month, day};
}

}  // namespace

CivilDate civil_from_days(std::int64_t days) noexcept {
    if (days >= -fast_days_limit && days <= fast_days_limit) return civil_from_days_32(days);
    const std::int64_t z = days + 719468;
    const std::int64_t era = floor_div(z, 146097);
    const std::int64_t doe = z - era * 146097;                                  // [0, 146096]
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);           // [0, 365]
    const std::int64_t mp = (5 * doy + 2) / 153;                                // [0, 11]
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);      // [1, 31]
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);       // [1, 12]
    return CivilDate{yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool is_leap_year(std::int64_t year) noexcept {
    return floor_mod(year, 4) == 0 && (floor_mod(year, 100) != 0 || floor_mod(year, 400) == 0);
}

unsigned days_in_month(std::int64_t year, unsigned month) noexcept {
    static constexpr unsigned lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && is_leap_year(year)) return 29;
    return lengths[month - 1];
}

// ---------------------------------------------------------------------------
// Date, TimeOfDay, Duration

std::optional<Date> Date::from_ymd(std::int32_t year, unsigned month, unsigned day) noexcept {
    if (year < calendar_min_year || year > calendar_max_year) return std::nullopt;
    if (day < 1 || day > days_in_month(year, month)) return std::nullopt;
    return Date(year, month, day);
}

std::optional<Date> Date::from_unix_days(std::int64_t days) noexcept {
    if (days < min_unix_days || days > max_unix_days) return std::nullopt;
    const CivilDate c = civil_from_days(days);
    return Date(static_cast<std::int32_t>(c.year), c.month, c.day);
}

std::int64_t Date::unix_days() const noexcept { return days_from_civil(year_, month_, day_); }

std::optional<TimeOfDay> TimeOfDay::from_hms_nano(unsigned hour, unsigned minute, unsigned second,
                                                  std::uint32_t nanosecond) noexcept {
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return from_seconds_nanos(hour * 3600 + minute * 60 + second, nanosecond);
}

std::optional<TimeOfDay> TimeOfDay::from_seconds_nanos(std::uint32_t seconds_from_midnight,
                                                       std::uint32_t nanosecond) noexcept {
    if (seconds_from_midnight >= seconds_per_day) return std::nullopt;
    if (nanosecond >= 2 * nanos_per_second) return std::nullopt;
    if (nanosecond >= nanos_per_second && seconds_from_midnight % 60 != 59) return std::nullopt;
    return TimeOfDay(seconds_from_midnight, nanosecond);
}

Duration Duration::from_milliseconds(std::int64_t ms) noexcept {
    const auto rem = static_cast<std::uint32_t>(floor_mod(ms, 1000));
    return Duration(floor_div(ms, 1000), rem * 1'000'000);
}

std::optional<Duration> Duration::from_parts(std::int64_t seconds, std::int64_t nanoseconds) noexcept {
    std::int64_t secs = 0;
    if (__builtin_add_overflow(seconds, floor_div(nanoseconds, nanos_per_second), &secs))
        return std::nullopt;
    return Duration(secs, static_cast<std::uint32_t>(floor_mod(nanoseconds, nanos_per_second)));
}

std::optional<Duration> Duration::checked_add(Duration other) const noexcept {
    std::int64_t secs = 0;
    if (__builtin_add_overflow(secs_, other.secs_, &secs)) return std::nullopt;
    std::uint32_t nanos = nanos_ + other.nanos_;  // below 2e9
    if (nanos >= nanos_per_second) {
        nanos -= nanos_per_second;
        if (__builtin_add_overflow(secs, std::int64_t{1}, &secs)) return std::nullopt;
    }
    return Duration(secs, nanos);
}

// ---------------------------------------------------------------------------
// NaiveDateTime, OffsetDateTime

namespace {

// The date-time `secs` seconds after 1970-01-01 00:00:00 plus `nanos`
// (below 2e9).  A count of 1e9 or more stays a leap second where the second
// is 59 and carries into the next second elsewhere.
std::optional<NaiveDateTime> datetime_at(std::int64_t secs, std::uint32_t nanos) noexcept {
    if (nanos >= nanos_per_second && floor_mod(secs, 60) != 59) {
        nanos -= nanos_per_second;
        if (__builtin_add_overflow(secs, std::int64_t{1}, &secs)) return std::nullopt;
    }
    const auto date = Date::from_unix_days(floor_div(secs, seconds_per_day));
    if (!date) return std::nullopt;
    const auto time =
        TimeOfDay::from_seconds_nanos(static_cast<std::uint32_t>(floor_mod(secs, seconds_per_day)), nanos);
    if (!time) return std::nullopt;
    return NaiveDateTime(*date, *time);
}

// secs + nanos (below 2e9) + d on a timeline without leap seconds.
std::optional<NaiveDateTime> add_plain(std::int64_t secs, std::uint32_t nanos, Duration d) noexcept {
    if (__builtin_add_overflow(secs, d.seconds(), &secs)) return std::nullopt;
    nanos += d.subsec_nanos();  // below 3e9
    while (nanos >= nanos_per_second) {
        nanos -= nanos_per_second;
        if (__builtin_add_overflow(secs, std::int64_t{1}, &secs)) return std::nullopt;
    }
    return datetime_at(secs, nanos);
}

}  // namespace

std::int64_t NaiveDateTime::unix_seconds() const noexcept {
    return date_.unix_days() * seconds_per_day + time_.seconds_from_midnight();
}

std::optional<NaiveDateTime> NaiveDateTime::checked_add(Duration d) const noexcept {
    const std::int64_t secs = unix_seconds();
    const std::uint32_t nanos = time_.nanosecond();
    if (nanos < nanos_per_second) return add_plain(secs, nanos, d);
    // Inside a leap second its second 59 lasts two seconds: a sum that stays
    // within them keeps the leap second, one that leaves them forward has
    // the extra second behind it, one that leaves them backward never met it.
    const auto to_end = *Duration::from_parts(0, 2 * std::int64_t{nanos_per_second} - nanos);
    const auto to_start = *Duration::from_parts(0, -std::int64_t{nanos});
    if (d >= to_end) return add_plain(secs, nanos - nanos_per_second, d);
    if (d < to_start) return add_plain(secs, nanos, d);
    const std::int64_t within = nanos + d.seconds() * std::int64_t{nanos_per_second} + d.subsec_nanos();
    return datetime_at(secs, static_cast<std::uint32_t>(within));
}

std::optional<NaiveDateTime> NaiveDateTime::checked_add_milliseconds(std::int64_t ms) const noexcept {
    return checked_add(Duration::from_milliseconds(ms));
}

std::int64_t OffsetDateTime::utc_unix_seconds() const noexcept {
    return local.unix_seconds() - offset_seconds;
}

std::optional<NaiveDateTime> OffsetDateTime::utc() const noexcept {
    // Shifting by whole seconds keeps a leap second a leap second when the
    // offset is in whole minutes, as every written offset is.
    return datetime_at(utc_unix_seconds(), local.time().nanosecond());
}

std::optional<TimeOfDay> HmsDuration::time_of_day() const noexcept {
    if (hours > 23 || minutes > 59 || seconds > 60 || nanoseconds >= nanos_per_second)
        return std::nullopt;
    if (seconds == 60) return TimeOfDay::from_hms_nano(hours, minutes, 59, nanoseconds + nanos_per_second);
    return TimeOfDay::from_hms_nano(hours, minutes, seconds, nanoseconds);
}

Duration HmsDuration::duration() const noexcept {
    const std::int64_t secs = std::int64_t{hours} * 3600 + std::int64_t{minutes} * 60 + seconds;
    // Every field is 32-bit, so neither part can overflow.
    return *Duration::from_parts(secs, nanoseconds);
}

// ---------------------------------------------------------------------------
// Text forms

namespace {

// Length in bytes of the Unicode White_Space character at the start of s,
// 0 when s does not start with one.
std::size_t white_space_length(std::string_view s) noexcept {
    if (s.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 == ' ' || (b0 >= 0x09 && b0 <= 0x0D)) return 1;
    if (b0 == 0xC2 && s.size() >= 2) {
        const auto b1 = static_cast<unsigned char>(s[1]);
        return (b1 == 0x85 || b1 == 0xA0) ? 2 : 0;  // U+0085, U+00A0
    }
    if (s.size() < 3) return 0;
    const auto b1 = static_cast<unsigned char>(s[1]);
    const auto b2 = static_cast<unsigned char>(s[2]);
    if (b0 == 0xE1) return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;  // U+1680
    if (b0 == 0xE2 && b1 == 0x80)                               // U+2000..200A, 2028, 2029, 202F
        return ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) ? 3 : 0;
    if (b0 == 0xE2 && b1 == 0x81) return b2 == 0x9F ? 3 : 0;    // U+205F
    if (b0 == 0xE3) return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;  // U+3000
    return 0;
}

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

class Scanner {
public:
    explicit Scanner(std::string_view text) noexcept : rest_(text) {}

    bool at_end() const noexcept { return rest_.empty(); }

    void skip_white_space() noexcept {
        while (const std::size_t n = white_space_length(rest_)) rest_.remove_prefix(n);
    }

    bool literal(char c) noexcept {
        if (rest_.empty() || rest_[0] != c) return false;
        rest_.remove_prefix(1);
        return true;
    }

    // min_digits to max_digits digits, as many as there are; the value
    // saturates above 32 bits.
    bool number(std::size_t min_digits, std::size_t max_digits, std::uint64_t& out) noexcept {
        std::size_t n = 0;
        std::uint64_t v = 0;
        while (n < max_digits && n < rest_.size() && is_digit(rest_[n])) {
            if (v <= std::numeric_limits<std::uint32_t>::max()) v = v * 10 + static_cast<unsigned>(rest_[n] - '0');
            ++n;
        }
        if (n < min_digits) return false;
        rest_.remove_prefix(n);
        out = v;
        return true;
    }

    // "." and one or more digits, if the text goes on with a "."; the first
    // nine digits make the nanoseconds, later ones are dropped.
    bool fraction(std::uint32_t& nanos) noexcept {
        nanos = 0;
        if (!literal('.')) return true;
        std::size_t n = 0;
        std::uint32_t v = 0;
        while (n < rest_.size() && is_digit(rest_[n])) {
            if (n < 9) v = v * 10 + static_cast<unsigned>(rest_[n] - '0');
            ++n;
        }
        if (n == 0) return false;
        for (std::size_t i = n; i < 9; ++i) v *= 10;
        rest_.remove_prefix(n);
        nanos = v;
        return true;
    }

private:
    std::string_view rest_;
};

// The lenient forms: white space before every field and separator.
class LenientScanner : public Scanner {
public:
    using Scanner::Scanner;

    bool sep(char c) noexcept {
        skip_white_space();
        return literal(c);
    }

    bool field(std::uint64_t& out) noexcept {
        skip_white_space();
        return number(1, 2, out);
    }

    bool year(std::int32_t& out) noexcept {
        skip_white_space();
        std::uint64_t v = 0;
        bool negative = false;
        if (literal('-')) {
            negative = true;
            if (!number(1, 64, v)) return false;
        } else if (literal('+')) {
            if (!number(1, 64, v)) return false;
        } else if (!number(1, 4, v)) {
            return false;
        }
        const std::int64_t y = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
        if (y < calendar_min_year || y > calendar_max_year) return false;
        out = static_cast<std::int32_t>(y);
        return true;
    }

    bool finish() noexcept {
        skip_white_space();
        return at_end();
    }
};

std::optional<Date> make_date(std::int32_t y, std::uint64_t m, std::uint64_t d) noexcept {
    return Date::from_ymd(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
}

// Second 60 is the leap second, written as second 59 plus one second of
// nanoseconds.
std::optional<TimeOfDay> make_time(std::uint64_t h, std::uint64_t m, std::uint64_t s,
                                   std::uint32_t nanos) noexcept {
    if (s == 60) {
        s = 59;
        nanos += nanos_per_second;
    }
    if (h > 23 || m > 59 || s > 59) return std::nullopt;
    return TimeOfDay::from_hms_nano(static_cast<unsigned>(h), static_cast<unsigned>(m),
                                    static_cast<unsigned>(s), nanos);
}

bool lenient_date(LenientScanner& sc, std::optional<Date>& out) noexcept {
    std::int32_t y = 0;
    std::uint64_t m = 0, d = 0;
    if (!sc.year(y) || !sc.sep('-') || !sc.field(m) || !sc.sep('-') || !sc.field(d)) return false;
    out = make_date(y, m, d);
    return out.has_value();
}

}  // namespace

std::optional<NaiveDateTime> parse_naive_datetime(std::string_view text) noexcept {
    LenientScanner sc(text);
    std::optional<Date> date;
    std::uint64_t h = 0, m = 0, s = 0;
    std::uint32_t nanos = 0;
    if (!lenient_date(sc, date) || !sc.sep('T') || !sc.field(h) || !sc.sep(':') || !sc.field(m) ||
        !sc.sep(':') || !sc.field(s) || !sc.fraction(nanos) || !sc.finish())
        return std::nullopt;
    const auto time = make_time(h, m, s, nanos);
    if (!time) return std::nullopt;
    return NaiveDateTime(*date, *time);
}

std::optional<Date> parse_iso_date(std::string_view text) noexcept {
    LenientScanner sc(text);
    std::optional<Date> date;
    if (!lenient_date(sc, date) || !sc.finish()) return std::nullopt;
    return date;
}

std::optional<TimeOfDay> parse_iso_time(std::string_view text) noexcept {
    LenientScanner sc(text);
    std::uint64_t h = 0, m = 0, s = 0;
    std::uint32_t nanos = 0;
    if (!sc.field(h) || !sc.sep(':') || !sc.field(m)) return std::nullopt;
    if (sc.sep(':') && (!sc.field(s) || !sc.fraction(nanos))) return std::nullopt;
    if (!sc.finish()) return std::nullopt;
    return make_time(h, m, s, nanos);
}

std::optional<HmsDuration> parse_iso_hms_duration(std::string_view text) noexcept {
    LenientScanner sc(text);
    std::uint64_t h = 0, m = 0, s = 0;
    std::uint32_t nanos = 0;
    if (!sc.sep('P') || !sc.literal('T')) return std::nullopt;
    sc.skip_white_space();
    if (!sc.number(1, 64, h) || h > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    if (!sc.sep('H') || !sc.field(m) || !sc.sep('M') || !sc.field(s) || !sc.fraction(nanos) ||
        !sc.sep('S') || !sc.finish())
        return std::nullopt;
    if (m > 59 || s > 60) return std::nullopt;
    return HmsDuration{static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(m),
                       static_cast<std::uint32_t>(s), nanos};
}

std::optional<OffsetDateTime> parse_rfc3339(std::string_view text) noexcept {
    Scanner sc(text);
    std::uint64_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    std::uint32_t nanos = 0;
    if (!sc.number(4, 4, y) || !sc.literal('-') || !sc.number(2, 2, mo) || !sc.literal('-') ||
        !sc.number(2, 2, d))
        return std::nullopt;
    if (!sc.literal('T') && !sc.literal('t') && !sc.literal(' ')) return std::nullopt;
    if (!sc.number(2, 2, h) || !sc.literal(':') || !sc.number(2, 2, mi) || !sc.literal(':') ||
        !sc.number(2, 2, s) || !sc.fraction(nanos))
        return std::nullopt;
    std::int32_t offset = 0;
    if (!sc.literal('Z') && !sc.literal('z')) {
        int sign = 0;
        if (sc.literal('+')) sign = 1;
        else if (sc.literal('-')) sign = -1;
        else return std::nullopt;
        std::uint64_t oh = 0, om = 0;
        if (!sc.number(2, 2, oh) || !sc.literal(':') || !sc.number(2, 2, om)) return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        offset = sign * static_cast<std::int32_t>(oh * 3600 + om * 60);
    }
    if (!sc.at_end()) return std::nullopt;
    const auto date = make_date(static_cast<std::int32_t>(y), mo, d);
    const auto time = make_time(h, mi, s, nanos);
    if (!date || !time) return std::nullopt;
    return OffsetDateTime{NaiveDateTime(*date, *time), offset};
}

}  // namespace lorvane::platform
