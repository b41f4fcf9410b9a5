// Calendar arithmetic, date-times, durations and the date text forms.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "platform/calendar.hpp"

namespace lorvane::platform {
namespace {

// Pins down calendar arithmetic from day counts up to parsed text. Small helpers build checked
// dates and times, so the expected values in the tables go through the same validating
// constructors that some tests examine directly. The tests climb in layers: day numbers, then
// dates and times of day, durations, date-times with and without an offset, and finally the
// parsers, whose results are compared with values from the lower layers. A leap second runs
// through nearly all of this as second 59 with a nanosecond value of one billion or more. The
// tests share constants and helpers but no mutable state, so their order does not matter.
constexpr std::int64_t i64max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t i64min = std::numeric_limits<std::int64_t>::min();
// Added to the nanoseconds of second 59, this moves a time into the leap second: 59 with leap +
// 500'000'000 reads as 60.5.
constexpr std::uint32_t leap = nanos_per_second;

// Throws on an invalid date instead of dereferencing an empty optional, so a mistyped table entry
// ends the test with a clear error. Use it for dates that must exist; rejection tests call
// from_ymd themselves.
Date ymd(std::int32_t y, unsigned m, unsigned d) {
    auto date = Date::from_ymd(y, m, d);
    if (!date) throw std::runtime_error("bad test date");
    return *date;
}

// Takes nanos up to 1'999'999'999, but values from leap upwards are valid with second 59 alone;
// hms(0, 0, 58, leap) would throw.
TimeOfDay hms(unsigned h, unsigned m, unsigned s, std::uint32_t nanos = 0) {
    auto t = TimeOfDay::from_hms_nano(h, m, s, nanos);
    if (!t) throw std::runtime_error("bad test time");
    return *t;
}

// Everything after the day defaults to midnight, which keeps the whole-day rows in the tables
// short.
NaiveDateTime dt(std::int32_t y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0,
                 std::uint32_t nanos = 0) {
    return NaiveDateTime(ymd(y, mo, d), hms(h, mi, s, nanos));
}

// Failure text. Fields are not zero-padded and the nanoseconds are printed raw, so a leap second
// shows up as 23:59:59+1000000000ns and cannot be mistaken for the following midnight.
std::string show(const NaiveDateTime& v) {
    const auto& d = v.date();
    const auto& t = v.time();
    return std::to_string(d.year()) + "-" + std::to_string(d.month()) + "-" + std::to_string(d.day()) + " " +
           std::to_string(t.hour()) + ":" + std::to_string(t.minute()) + ":" + std::to_string(t.second()) +
           "+" + std::to_string(t.nanosecond()) + "ns";
}

// ---------------------------------------------------------------------------
// Day arithmetic

TEST(DayCounts, KnownDays) {
    // Day 0 is 1970-01-01 and earlier days are negative. The value for 2000-03-01 can be checked
    // by hand: January 1 of that year is day 10957, and 31 + 29 more days give 11017.
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
    EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
    EXPECT_EQ(days_from_civil(1899, 12, 30), -25569);
    // 1900 is no leap year: February 28 is followed by March 1.
    EXPECT_EQ(days_from_civil(1900, 3, 1) - days_from_civil(1900, 2, 28), 1);
    // 1904 has a February 29, so the same two dates lie two days apart.
    EXPECT_EQ(days_from_civil(1904, 3, 1) - days_from_civil(1904, 2, 28), 2);
    // The two spreadsheet epochs lie 1462 days apart.
    EXPECT_EQ(days_from_civil(1904, 1, 1) - days_from_civil(1899, 12, 30), 1462);
    EXPECT_EQ(days_from_civil(1, 1, 1), -719162);
    EXPECT_EQ(days_from_civil(0, 3, 1) - days_from_civil(0, 2, 28), 2);  // year 0 is a leap year
    EXPECT_EQ(civil_from_days(-25569), (CivilDate{1899, 12, 30}));
    // One day before 0001-01-01 is in year 0, not year -1: years are numbered without a gap, so
    // year arithmetic needs no special step at the era change.
    EXPECT_EQ(civil_from_days(-719163), (CivilDate{0, 12, 31}));
}

// Walks two million consecutive days, roughly years -768 to 4707, and checks both directions of
// the conversion plus the step from the previous day. The round trip alone would not show that
// neighbouring day numbers give neighbouring dates.
TEST(DayCounts, EveryDayFollowsTheDayBefore) {
    // Starts one day before the loop, so the first iteration already has a predecessor to compare
    // with.
    CivilDate prev = civil_from_days(-1'000'001);
    for (std::int64_t day = -1'000'000; day <= 1'000'000; ++day) {
        const CivilDate c = civil_from_days(day);
        ASSERT_EQ(days_from_civil(c.year, c.month, c.day), day);
        // Does not look at the month's length. A month running too long, say to April 31, is
        // caught one step later, because next_month then finds a prev.day that differs from
        // days_in_month.
        const bool next_day = c.year == prev.year && c.month == prev.month && c.day == prev.day + 1;
        const bool next_month = c.year == prev.year && c.month == prev.month + 1 && c.day == 1 &&
                                prev.day == days_in_month(prev.year, prev.month);
        const bool next_year = c.year == prev.year + 1 && c.month == 1 && c.day == 1 && prev.month == 12 &&
                               prev.day == 31;
        ASSERT_TRUE(next_day || next_month || next_year) << day;
        prev = c;
    }
}

TEST(DayCounts, EveryDayRoundTripsOnBothSidesOfEachComputation) {
    // Python's whole range of dates, and the days around where the usual
    // computation hands over to the one for far-off days.
    const std::pair<std::int64_t, std::int64_t> spans[] = {
        {-719'162 - 10, 2'932'896 + 10},
        {-12'000'000 - 2000, -12'000'000 + 2000},
        {12'000'000 - 2000, 12'000'000 + 2000},
    };
    // Both ends are inclusive. The outer two spans straddle -12'000'000 and 12'000'000 by 2000
    // days each way, so an off-by-one at either handover would break the round trip there.
    for (const auto& [first, last] : spans) {
        for (std::int64_t day = first; day <= last; ++day) {
            const CivilDate c = civil_from_days(day);
            // The month is checked before it is passed to days_in_month, which returns 0 for a
            // month outside 1 to 12 and would make the failure look like a bad day.
            ASSERT_GE(c.month, 1u);
            ASSERT_LE(c.month, 12u);
            ASSERT_GE(c.day, 1u);
            ASSERT_LE(c.day, days_in_month(c.year, c.month)) << day;
            ASSERT_EQ(days_from_civil(c.year, c.month, c.day), day);
        }
    }
    EXPECT_EQ(civil_from_days(-719'162), (CivilDate{1, 1, 1}));
    EXPECT_EQ(civil_from_days(2'932'896), (CivilDate{9999, 12, 31}));
    // The day before 2000-03-01, which exists because 2000 is divisible by 400.
    EXPECT_EQ(civil_from_days(11'017 - 1), (CivilDate{2000, 2, 29}));
}

// The 4, 100 and 400 rules must hold below zero too: -4 and -400 are leap years, -100 is not.
// Negative remainders in C++ make this worth testing.
TEST(DayCounts, LeapYearsAndMonthLengths) {
    const std::pair<std::int64_t, bool> years[] = {{1900, false}, {1904, true}, {2000, true},  {2023, false},
                                                   {2100, false}, {0, true},    {-4, true},    {-1, false},
                                                   {-100, false}, {-400, true}, {262140, true}};
    for (const auto& [y, leap_year] : years) EXPECT_EQ(is_leap_year(y), leap_year) << y;
    EXPECT_EQ(days_in_month(2023, 2), 28u);
    EXPECT_EQ(days_in_month(2024, 2), 29u);
    EXPECT_EQ(days_in_month(1900, 2), 28u);
    EXPECT_EQ(days_in_month(2024, 4), 30u);
    EXPECT_EQ(days_in_month(2024, 12), 31u);
    // A month out of range has length 0 rather than being an error, so no day from 1 upwards can
    // fit in it.
    EXPECT_EQ(days_in_month(2024, 0), 0u);
    EXPECT_EQ(days_in_month(2024, 13), 0u);
}

// ---------------------------------------------------------------------------
// Dates and their range

TEST(Date, Validation) {
    // Year 0 and negative years are ordinary years here, so -44 is taken as it stands and is not
    // converted to or from a BC year.
    EXPECT_TRUE(Date::from_ymd(2024, 2, 29));
    EXPECT_TRUE(Date::from_ymd(0, 1, 1));
    EXPECT_TRUE(Date::from_ymd(-44, 3, 15));
    for (auto [y, m, d] : {std::tuple{2023, 2u, 29u}, {1900, 2u, 29u}, {2024, 4u, 31u}, {2024, 0u, 1u},
                           {2024, 13u, 1u}, {2024, 1u, 0u}, {2024, 1u, 32u}}) {
        EXPECT_FALSE(Date::from_ymd(y, m, d)) << y << "-" << m << "-" << d;
    }
    const Date d = ymd(1900, 3, 1);
    EXPECT_EQ(d.year(), 1900);
    EXPECT_EQ(d.month(), 3u);
    EXPECT_EQ(d.day(), 1u);
    EXPECT_EQ(d.unix_days(), days_from_civil(1900, 3, 1));
    // A default-constructed Date is the Unix epoch, a real date, so it cannot serve as a marker
    // for "no date".
    EXPECT_EQ(Date(), ymd(1970, 1, 1));
    EXPECT_LT(ymd(1900, 2, 28), ymd(1900, 3, 1));
    // These are neighbouring days. Ordering has to stay chronological where the year goes from
    // negative to zero.
    EXPECT_LT(ymd(-1, 12, 31), ymd(0, 1, 1));
}

// The limits fall on whole years: the first valid day is a January 1 and the last a December 31.
// Both ways in, from fields and from a day number, must agree on them.
TEST(Date, RangeLimits) {
    EXPECT_TRUE(Date::from_ymd(calendar_min_year, 1, 1));
    EXPECT_TRUE(Date::from_ymd(calendar_max_year, 12, 31));
    EXPECT_FALSE(Date::from_ymd(calendar_min_year - 1, 12, 31));
    EXPECT_FALSE(Date::from_ymd(calendar_max_year + 1, 1, 1));
    EXPECT_FALSE(Date::from_ymd(std::numeric_limits<std::int32_t>::min(), 1, 1));

    const std::int64_t first = days_from_civil(calendar_min_year, 1, 1);
    const std::int64_t last = days_from_civil(calendar_max_year, 12, 31);
    EXPECT_EQ(Date::from_unix_days(first), ymd(calendar_min_year, 1, 1));
    EXPECT_EQ(Date::from_unix_days(last), ymd(calendar_max_year, 12, 31));
    EXPECT_FALSE(Date::from_unix_days(first - 1));
    EXPECT_FALSE(Date::from_unix_days(last + 1));
    // The extremes of the 64-bit range have to be turned away without overflowing on the way, so
    // the range check must come before arithmetic that could wrap.
    EXPECT_FALSE(Date::from_unix_days(i64max));
    EXPECT_FALSE(Date::from_unix_days(i64min));
    EXPECT_EQ(Date::from_unix_days(0), Date());
}

// ---------------------------------------------------------------------------
// Times of day

TEST(TimeOfDay, FieldsAndLeapSeconds) {
    const TimeOfDay t = hms(13, 4, 5, 6);
    // 46800 + 240 + 5 = 47045; the nanoseconds play no part in this count.
    EXPECT_EQ(t.seconds_from_midnight(), 13u * 3600 + 4 * 60 + 5);
    EXPECT_EQ(t.hour(), 13u);
    EXPECT_EQ(t.minute(), 4u);
    EXPECT_EQ(t.second(), 5u);
    EXPECT_EQ(t.nanosecond(), 6u);
    EXPECT_FALSE(t.is_leap_second());

    // This is 23:59:60.5. second() still answers 59, so code that prints a time has to consult
    // is_leap_second() or the nanoseconds to show 60.
    const auto l = TimeOfDay::from_hms_nano(23, 59, 59, 1'500'000'000);
    ASSERT_TRUE(l);
    EXPECT_TRUE(l->is_leap_second());
    EXPECT_EQ(l->second(), 59u);
    // A UTC leap second at 23:59:59 falls at 05:29:59 local time with an offset of +05:30. The
    // check can therefore demand second 59 but no particular hour or minute.
    EXPECT_TRUE(TimeOfDay::from_hms_nano(5, 29, 59, leap));  // at a non-zero offset

    EXPECT_FALSE(TimeOfDay::from_hms_nano(23, 59, 58, leap));
    // The nanosecond limit is exclusive: one extra second is allowed, a second one is not.
    EXPECT_FALSE(TimeOfDay::from_hms_nano(23, 59, 59, 2 * leap));
    EXPECT_FALSE(TimeOfDay::from_hms_nano(24, 0, 0, 0));
    EXPECT_FALSE(TimeOfDay::from_hms_nano(0, 60, 0, 0));
    EXPECT_FALSE(TimeOfDay::from_hms_nano(0, 0, 60, 0));

    EXPECT_TRUE(TimeOfDay::from_seconds_nanos(86399, 999'999'999));
    // From a plain count of seconds the leap rule looks at the second within the minute, so 59
    // (00:00:59) qualifies and 58 does not.
    EXPECT_TRUE(TimeOfDay::from_seconds_nanos(59, leap));
    EXPECT_FALSE(TimeOfDay::from_seconds_nanos(58, leap));
    EXPECT_FALSE(TimeOfDay::from_seconds_nanos(86400, 0));
    EXPECT_EQ(TimeOfDay(), hms(0, 0, 0));
    // The leap second sorts after the last ordinary nanosecond of second 59.
    EXPECT_LT(hms(23, 59, 59, 999'999'999), *l);
}

// ---------------------------------------------------------------------------
// Durations

TEST(Duration, NormalisedToFlooredSecondsAndPositiveNanos) {
    // Seconds are rounded towards minus infinity and the nanoseconds make up the difference: -1 ms
    // is -1 s plus 999'000'000 ns. Reading seconds() alone as the truncated value would be wrong
    // for negative durations.
    const auto minus_1ms = Duration::from_milliseconds(-1);
    EXPECT_EQ(minus_1ms.seconds(), -1);
    EXPECT_EQ(minus_1ms.subsec_nanos(), 999'000'000u);
    const auto most = Duration::from_milliseconds(i64max);
    EXPECT_EQ(most.seconds(), 9223372036854775);
    EXPECT_EQ(most.subsec_nanos(), 807'000'000u);
    // i64min milliseconds is -9223372036854775.808 s; the floor ends in ...776 and 0.192 s is
    // added back. Since the largest and smallest counts both fit, from_milliseconds returns a
    // plain Duration, whereas from_parts returns an optional.
    const auto least = Duration::from_milliseconds(i64min);
    EXPECT_EQ(least.seconds(), -9223372036854776);
    EXPECT_EQ(least.subsec_nanos(), 192'000'000u);
    EXPECT_EQ(Duration::from_milliseconds(1500), *Duration::from_parts(1, 500'000'000));

    EXPECT_EQ(Duration::from_parts(0, -1), Duration::from_parts(-1, 999'999'999));
    // Surplus nanoseconds carry into the seconds, in either direction: 5 + 2.5 is 7.5 and, on the
    // next line, 5 - 2.5 is 2.5.
    EXPECT_EQ(Duration::from_parts(5, 2'500'000'000), Duration::from_parts(7, 500'000'000));
    EXPECT_EQ(Duration::from_parts(5, -2'500'000'000), Duration::from_parts(2, 500'000'000));
    // Here the carry is what overflows: one whole second on top of i64max, or a borrow below
    // i64min, has no representation.
    EXPECT_FALSE(Duration::from_parts(i64max, leap));
    EXPECT_FALSE(Duration::from_parts(i64min, -1));
    EXPECT_TRUE(Duration::from_parts(i64min, 0));

    // Because the nanoseconds are never negative, seconds decide the order first and nanoseconds
    // break ties: (-1, 999'000'000) comes before (0, 0).
    EXPECT_LT(minus_1ms, Duration());
    EXPECT_LT(Duration(), Duration::from_milliseconds(1));
    EXPECT_LT(least, minus_1ms);
}

TEST(Duration, CheckedAdd) {
    const auto half = *Duration::from_parts(0, 500'000'000);
    EXPECT_EQ(half.checked_add(half), Duration::from_seconds(1));
    // 999'000'000 + 1'000'000 ns makes a full second, which carries -1 up to 0 and leaves exactly
    // the default Duration.
    EXPECT_EQ(Duration::from_milliseconds(-1).checked_add(Duration::from_milliseconds(1)), Duration());
    // i64max seconds plus half a second still fits, as the fraction is stored separately. The
    // second half carries and is refused.
    const auto top = Duration::from_seconds(i64max).checked_add(half);
    ASSERT_TRUE(top);
    EXPECT_FALSE(top->checked_add(half));
    // The exact sum is just 1 ms below i64min seconds, but its floor would be i64min - 1.
    EXPECT_FALSE(Duration::from_seconds(i64min).checked_add(Duration::from_milliseconds(-1)));
}

// ---------------------------------------------------------------------------
// Date-times

TEST(NaiveDateTime, AddingMillisecondsToTheSpreadsheetEpoch) {
    // Day numbers added to 1899-12-30 give 1900-03-01 for 61. The row for 60 gives February 28,
    // since 1900 has no February 29 here. 1462 is 2 days to reach 1900-01-01 plus four years of
    // 365.
    const NaiveDateTime epoch = dt(1899, 12, 30);
    constexpr std::int64_t day = 86'400'000;
    const std::pair<std::int64_t, NaiveDateTime> cases[] = {
        {0, epoch},
        {1 * day, dt(1899, 12, 31)},
        {2 * day, dt(1900, 1, 1)},
        {60 * day, dt(1900, 2, 28)},
        {61 * day, dt(1900, 3, 1)},
        {1462 * day, dt(1904, 1, 1)},
        {45000 * day + day / 2, dt(2023, 3, 15, 12)},
        {-1, dt(1899, 12, 29, 23, 59, 59, 999'000'000)},
        {-day, dt(1899, 12, 29)},
        {2958465LL * day + day - 1, dt(9999, 12, 31, 23, 59, 59, 999'000'000)},
    };
    for (const auto& [ms, expected] : cases) {
        SCOPED_TRACE(ms);
        const auto r = epoch.checked_add_milliseconds(ms);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, expected) << show(*r);
    }
    // These counts fit in a Duration but lead about 292 million years away, far outside the
    // calendar. i64min has no positive counterpart in 64 bits while i64min + 1 does, so both are
    // tried.
    EXPECT_FALSE(epoch.checked_add_milliseconds(i64max));
    EXPECT_FALSE(epoch.checked_add_milliseconds(i64min));
    EXPECT_FALSE(epoch.checked_add_milliseconds(i64min + 1));
}

TEST(NaiveDateTime, RangeEndsAndOverflow) {
    const NaiveDateTime last = dt(calendar_max_year, 12, 31, 23, 59, 59, 999'999'999);
    const NaiveDateTime first = dt(calendar_min_year, 1, 1);
    // Adding nothing at the very end must succeed; the limit is inclusive to the last nanosecond.
    EXPECT_EQ(last.checked_add(Duration()), last);
    EXPECT_FALSE(last.checked_add(*Duration::from_parts(0, 1)));
    EXPECT_FALSE(first.checked_add(*Duration::from_parts(0, -1)));
    // last lies after 1970 and first before it, so adding these to their Unix seconds would
    // overflow 64 bits. That has to be noticed before the calendar range is even considered.
    EXPECT_FALSE(last.checked_add(Duration::from_seconds(i64max)));
    EXPECT_FALSE(first.checked_add(Duration::from_seconds(i64min)));
    // Covers the full width of the calendar in one addition. unix_seconds() drops the nanoseconds
    // of last, which is why the expected result has none.
    const auto span = Duration::from_seconds(last.unix_seconds() - first.unix_seconds());
    EXPECT_EQ(first.checked_add(span), dt(calendar_max_year, 12, 31, 23, 59, 59));
}

TEST(NaiveDateTime, AccessorsAndUnixSeconds) {
    const NaiveDateTime v = dt(2020, 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(v.date(), ymd(2020, 1, 2));
    EXPECT_EQ(v.time(), hms(3, 4, 5, 6));
    EXPECT_EQ(dt(1970, 1, 1, 0, 0, 1).unix_seconds(), 1);
    EXPECT_EQ(dt(1969, 12, 31, 23, 59, 59).unix_seconds(), -1);
    // Unix time has no number for a leap second, so it shares that of 23:59:59. Comparing two
    // date-times still tells them apart, as the next two lines show; comparing their Unix seconds
    // does not.
    EXPECT_EQ(dt(2016, 12, 31, 23, 59, 59, leap).unix_seconds(), dt(2016, 12, 31, 23, 59, 59).unix_seconds());
    EXPECT_LT(dt(2016, 12, 31, 23, 59, 59, 999'999'999), dt(2016, 12, 31, 23, 59, 59, leap));
    EXPECT_LT(dt(2016, 12, 31, 23, 59, 59, leap), dt(2017, 1, 1));
}

TEST(NaiveDateTime, AddingAroundALeapSecond) {
    // Starting inside a leap second, the time counts on to the end of second 60: 400 ms more is
    // 60.9, 500 ms more is midnight. Backwards it passes through 60.0 and then 59.5. A full day
    // later the clock shows 23:59:59.5, because half a second of that day was spent finishing the
    // leap second. Adding is not reversible here: -1000 ms gives an ordinary 59.5, and +1000 ms
    // from there gives 00:00:00.5.
    const NaiveDateTime in_leap = dt(2016, 12, 31, 23, 59, 59, leap + 500'000'000);  // 23:59:60.5
    const std::pair<std::int64_t, NaiveDateTime> cases[] = {
        {0, in_leap},
        {400, dt(2016, 12, 31, 23, 59, 59, leap + 900'000'000)},
        {500, dt(2017, 1, 1)},
        {1000, dt(2017, 1, 1, 0, 0, 0, 500'000'000)},
        {-500, dt(2016, 12, 31, 23, 59, 59, leap)},
        {-1000, dt(2016, 12, 31, 23, 59, 59, 500'000'000)},
        {-1500, dt(2016, 12, 31, 23, 59, 59)},
        {-2000, dt(2016, 12, 31, 23, 59, 58, 500'000'000)},
        {86'400'000, dt(2017, 1, 1, 23, 59, 59, 500'000'000)},
    };
    for (const auto& [ms, expected] : cases) {
        SCOPED_TRACE(ms);
        const auto r = in_leap.checked_add_milliseconds(ms);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, expected) << show(*r);
    }
    // Elsewhere no leap second exists.
    EXPECT_EQ(dt(2016, 12, 31, 23, 59, 59, 500'000'000).checked_add_milliseconds(500), dt(2017, 1, 1));
}

TEST(OffsetDateTime, UtcInstant) {
    // The first member is local time and the second the offset in seconds east of UTC, so utc()
    // subtracts it: 03:04:05 at 7200 is 01:04:05.
    const OffsetDateTime plus2{dt(2024, 1, 2, 3, 4, 5), 7200};
    EXPECT_EQ(plus2.utc(), dt(2024, 1, 2, 1, 4, 5));
    EXPECT_EQ(plus2.utc_unix_seconds(), dt(2024, 1, 2, 1, 4, 5).unix_seconds());
    // A negative offset moves the UTC time later: 22:00 plus 5:30 is 03:30 on the next day.
    const OffsetDateTime minus530{dt(2024, 1, 1, 22, 0, 0), -(5 * 3600 + 30 * 60)};
    EXPECT_EQ(minus530.utc(), dt(2024, 1, 2, 3, 30, 0));
    // A leap second stays one in UTC.
    const OffsetDateTime leap_local{dt(2017, 1, 1, 0, 59, 59, leap), 3600};
    // The offset shift must keep the leap second's nanoseconds and cannot simply use the addition
    // tested above, which would count back 3600 s from 00:59:60 and arrive at 00:00:00 on January
    // 1.
    EXPECT_EQ(leap_local.utc(), dt(2016, 12, 31, 23, 59, 59, leap));
    // Out of range only in UTC.
    const OffsetDateTime edge{dt(calendar_max_year, 12, 31, 23, 0, 0), -7200};
    // In UTC this is 01:00 on the day after the last valid one, so there is no date-time to
    // return. The count of seconds needs no calendar date and is still available.
    EXPECT_FALSE(edge.utc());
    EXPECT_EQ(edge.utc_unix_seconds(), edge.local.unix_seconds() + 7200);
}

// ---------------------------------------------------------------------------
// Text forms

struct DateTimeCase {
    const char* text;
    // Empty means the text must be rejected.
    std::optional<NaiveDateTime> expected;
};

// Fields may lack leading zeros and a year may be short (24 means year 24), but extra digits are
// refused. White space is allowed around separators, not inside a number, after a sign or next to
// the fraction's point. The T must be a capital, and a zone suffix counts as trailing text. A lone
// 0xC2 byte is the start of a UTF-8 sequence, not white space.
TEST(ParseNaiveDateTime, Forms) {
    const DateTimeCase cases[] = {
        {"2024-01-31T10:20:30", dt(2024, 1, 31, 10, 20, 30)},
        {"2024-01-31T10:20:30.5", dt(2024, 1, 31, 10, 20, 30, 500'000'000)},
        {"2024-01-31T10:20:30.123456789", dt(2024, 1, 31, 10, 20, 30, 123'456'789)},
        // Digits below a nanosecond are dropped, not rounded.
        {"2024-01-31T10:20:30.1234567899999", dt(2024, 1, 31, 10, 20, 30, 123'456'789)},
        {"2024-01-31T10:20:30.000000000001", dt(2024, 1, 31, 10, 20, 30)},
        {"2024-1-5T1:2:3", dt(2024, 1, 5, 1, 2, 3)},
        {"0001-01-01T00:00:00", dt(1, 1, 1)},
        {"0000-01-01T00:00:00", dt(0, 1, 1)},
        {"24-01-01T00:00:00", dt(24, 1, 1)},
        {"-0044-03-15T12:00:00", dt(-44, 3, 15, 12)},
        {"+10000-01-01T00:00:00", dt(10000, 1, 1)},
        {"+262142-12-31T23:59:59", dt(262142, 12, 31, 23, 59, 59)},
        // White space at the start, around the separators and at the end.
        {" 2024-01-31T10:20:30", dt(2024, 1, 31, 10, 20, 30)},
        {"2024 - 01 - 31 T 10 : 20 : 30 ", dt(2024, 1, 31, 10, 20, 30)},
        {"2024-01-31T10:20:30.25\t\n", dt(2024, 1, 31, 10, 20, 30, 250'000'000)},
        {"2024-01-31T10:20:30\xc2\xa0", dt(2024, 1, 31, 10, 20, 30)},      // U+00A0
        {"2024-01-31T10:20:30\xe3\x80\x80", dt(2024, 1, 31, 10, 20, 30)},  // U+3000
        // Second 60 is a leap second.
        {"2016-12-31T23:59:60", dt(2016, 12, 31, 23, 59, 59, leap)},
        {"2016-12-31T23:59:60.5", dt(2016, 12, 31, 23, 59, 59, leap + 500'000'000)},

        {"", std::nullopt},
        {"2024-01-31", std::nullopt},
        {"2024-01-31T10:20", std::nullopt},
        {"2024-01-31t10:20:30", std::nullopt},
        {"2024-01-31 10:20:30", std::nullopt},
        {"2024-01-31T10:20:30Z", std::nullopt},
        {"2024-01-31T10:20:30+01:00", std::nullopt},
        {"2024-01-31T10:20:30.", std::nullopt},
        {"2024-01-31T10:20:30 .5", std::nullopt},
        {"2024-01-31T10:20:30. 5", std::nullopt},
        {"2024-01-31T10:20:30,5", std::nullopt},
        {"2024-01-31T10:20:30x", std::nullopt},
        {"2024-02-30T10:20:30", std::nullopt},
        {"2023-02-29T00:00:00", std::nullopt},
        {"2024-13-01T00:00:00", std::nullopt},
        {"2024-01-31T24:00:00", std::nullopt},
        {"2024-01-31T10:60:00", std::nullopt},
        {"2024-01-31T10:20:61", std::nullopt},
        {"2024-001-31T10:20:30", std::nullopt},
        {"2024-01-31T10:20:300", std::nullopt},
        {"10000-01-01T00:00:00", std::nullopt},  // five digits need a sign
        {"+262143-01-01T00:00:00", std::nullopt},
        {"-262144-12-31T00:00:00", std::nullopt},
        {"+99999999999999999999-01-01T00:00:00", std::nullopt},
        {"+-2024-01-31T10:20:30", std::nullopt},
        {"- 2024-01-31T10:20:30", std::nullopt},
        {"2 024-01-31T10:20:30", std::nullopt},
        {"2024-01-31T10:20:30\xc2", std::nullopt},
        {"T10:20:30", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = parse_naive_datetime(c.text);
        // Agreement on success comes first, so that dereferencing c.expected below is valid
        // whenever r holds a value.
        ASSERT_EQ(r.has_value(), c.expected.has_value());
        if (r) {
            EXPECT_EQ(*r, *c.expected) << show(*r);
        }
    }
}

// The field rules match those of the date-time parser, but the whole text must be a date: a time
// after it is an error, not ignored.
TEST(ParseIsoDate, Forms) {
    const std::pair<const char*, std::optional<Date>> cases[] = {
        {"2024-01-31", ymd(2024, 1, 31)},
        {"2024-1-5", ymd(2024, 1, 5)},
        {" 2024 - 01 - 31 ", ymd(2024, 1, 31)},
        {"2024-01-31\r\n", ymd(2024, 1, 31)},
        {"1900-02-28", ymd(1900, 2, 28)},
        {"1904-02-29", ymd(1904, 2, 29)},
        {"0000-01-01", ymd(0, 1, 1)},
        {"-0001-12-31", ymd(-1, 12, 31)},
        {"+10000-01-01", ymd(10000, 1, 1)},
        {"1900-02-29", std::nullopt},
        {"2024-01", std::nullopt},
        {"2024/01/31", std::nullopt},
        {"20240131", std::nullopt},
        {"2024-01-31T00:00:00", std::nullopt},
        {"2024-01-31x", std::nullopt},
        {"10000-01-01", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        // Comparing the optionals covers both outcomes: two empty ones are equal, and an empty one
        // never equals a date. A mismatch does not stop the remaining rows.
        EXPECT_EQ(parse_iso_date(text), expected);
    }
}

// Seconds may be left out, but a fraction needs them, so 10:20.5 fails, as does a dangling colon.
// Second 60 is stored as 59 plus leap, and digits beyond the ninth are cut off.
TEST(ParseIsoTime, Forms) {
    const std::pair<const char*, std::optional<TimeOfDay>> cases[] = {
        {"10:20", hms(10, 20, 0)},
        {"10:20:30", hms(10, 20, 30)},
        {"10:20:30.5", hms(10, 20, 30, 500'000'000)},
        {"1:2:3", hms(1, 2, 3)},
        {" 10 : 20 : 30 ", hms(10, 20, 30)},
        {"10:20 ", hms(10, 20, 0)},
        {"23:59:60", hms(23, 59, 59, leap)},
        {"23:59:60.25", hms(23, 59, 59, leap + 250'000'000)},
        {"00:00:00.0000000001", hms(0, 0, 0)},
        {"10", std::nullopt},
        {"10:", std::nullopt},
        {"10:20:", std::nullopt},
        {"10:20.5", std::nullopt},
        {"10:20:30.", std::nullopt},
        {"24:00", std::nullopt},
        {"10:60", std::nullopt},
        {"10:20:61", std::nullopt},
        {"10:20:30Z", std::nullopt},
        {"2024-01-31", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_iso_time(text), expected);
    }
}

// The parser keeps the fields as written: 36 hours stay 36 and second 60 stays 60, without folding
// into a leap second. Hours may fill 32 bits; one more than 4294967295 is refused instead of
// wrapping to 0. Hours, minutes and seconds must all be present, and PT may not be split although
// spaces may follow it.
TEST(ParseIsoHmsDuration, FieldsAndTimeOfDay) {
    const std::pair<const char*, std::optional<HmsDuration>> cases[] = {
        {"PT10H30M00S", HmsDuration{10, 30, 0, 0}},
        {"PT00H00M00S", HmsDuration{0, 0, 0, 0}},
        {"PT1H2M3S", HmsDuration{1, 2, 3, 0}},
        {"PT36H00M00S", HmsDuration{36, 0, 0, 0}},
        {"PT4294967295H00M00S", HmsDuration{4294967295u, 0, 0, 0}},
        {"PT12H30M15.5S", HmsDuration{12, 30, 15, 500'000'000}},
        {"PT12H30M15.1234567891S", HmsDuration{12, 30, 15, 123'456'789}},
        {"PT23H59M60S", HmsDuration{23, 59, 60, 0}},
        {" PT 10H 30M 00S ", HmsDuration{10, 30, 0, 0}},
        {"PT4294967296H00M00S", std::nullopt},
        {"P T10H30M00S", std::nullopt},
        {"pt10h30m00s", std::nullopt},
        {"PT10H30M", std::nullopt},
        {"PT10H00S", std::nullopt},
        {"PT10H60M00S", std::nullopt},
        {"PT10H30M61S", std::nullopt},
        {"PT10H30M00.S", std::nullopt},
        {"PT10H30M00 .5S", std::nullopt},
        {"P1DT10H30M00S", std::nullopt},
        {"-PT10H30M00S", std::nullopt},
        {"PT10H30M00Sx", std::nullopt},
        {"10:30:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_iso_hms_duration(text), expected);
    }

    EXPECT_EQ((HmsDuration{10, 30, 0, 0}.time_of_day()), hms(10, 30, 0));
    EXPECT_EQ((HmsDuration{23, 59, 59, 999'999'999}.time_of_day()), hms(23, 59, 59, 999'999'999));
    // Turning the fields into a clock time is where second 60 becomes second 59 with leap added to
    // the nanoseconds.
    EXPECT_EQ((HmsDuration{23, 59, 60, 5}.time_of_day()), hms(23, 59, 59, leap + 5));
    // A length of 24 hours or more is a valid duration but not a time of day, so the caller has to
    // handle an empty result even after a successful parse.
    EXPECT_FALSE((HmsDuration{24, 0, 0, 0}.time_of_day()));
    EXPECT_FALSE((HmsDuration{36, 0, 0, 0}.time_of_day()));
    // The struct can be filled in by hand with a minute the parser would refuse, so the conversion
    // does its own checking.
    EXPECT_FALSE((HmsDuration{1, 60, 0, 0}.time_of_day()));

    EXPECT_EQ((HmsDuration{36, 0, 0, 0}.duration()), Duration::from_seconds(36 * 3600));
    // As a length, second 60 is simply sixty seconds. The hours have to be widened before
    // multiplying: 4294967295 * 3600 is 15461882262000, far beyond 32 bits.
    EXPECT_EQ((HmsDuration{4294967295u, 59, 60, 999'999'999}.duration()),
              Duration::from_parts(4294967295LL * 3600 + 59 * 60 + 60, 999'999'999));
}

// Stricter than the other forms: fields have fixed widths, the year is four digits without a sign,
// no surrounding white space is allowed and an offset is required. Between date and time a T, t or
// single space will do. The date-time is kept in local time, and the sign covers the whole offset:
// -05:30 is -(18000 + 1800) = -19800. An offset of -00:00 becomes plain 0, the same as Z.
TEST(ParseRfc3339, Forms) {
    const std::pair<const char*, std::optional<OffsetDateTime>> cases[] = {
        {"2024-01-02T03:04:05Z", OffsetDateTime{dt(2024, 1, 2, 3, 4, 5), 0}},
        {"2024-01-02t03:04:05z", OffsetDateTime{dt(2024, 1, 2, 3, 4, 5), 0}},
        {"2024-01-02 03:04:05Z", OffsetDateTime{dt(2024, 1, 2, 3, 4, 5), 0}},
        {"2024-01-02T03:04:05+02:00", OffsetDateTime{dt(2024, 1, 2, 3, 4, 5), 7200}},
        {"2024-01-02T03:04:05-05:30", OffsetDateTime{dt(2024, 1, 2, 3, 4, 5), -19800}},
        {"2024-01-02T03:04:05-00:00", OffsetDateTime{dt(2024, 1, 2, 3, 4, 5), 0}},
        {"2024-01-02T03:04:05+23:59", OffsetDateTime{dt(2024, 1, 2, 3, 4, 5), 86340}},
        {"2024-01-02T03:04:05.5Z", OffsetDateTime{dt(2024, 1, 2, 3, 4, 5, 500'000'000), 0}},
        {"2024-01-02T03:04:05.1234567891+01:00", OffsetDateTime{dt(2024, 1, 2, 3, 4, 5, 123'456'789), 3600}},
        {"2016-12-31T23:59:60Z", OffsetDateTime{dt(2016, 12, 31, 23, 59, 59, leap), 0}},
        {"2017-01-01T00:59:60.5+01:00", OffsetDateTime{dt(2017, 1, 1, 0, 59, 59, leap + 500'000'000), 3600}},
        {"0000-01-01T00:00:00Z", OffsetDateTime{dt(0, 1, 1), 0}},
        {"9999-12-31T23:59:59Z", OffsetDateTime{dt(9999, 12, 31, 23, 59, 59), 0}},
        {"2024-01-02T03:04:05", std::nullopt},
        {"2024-01-02", std::nullopt},
        {" 2024-01-02T03:04:05Z", std::nullopt},
        {"2024-01-02T03:04:05Z ", std::nullopt},
        {"2024-01-02T03:04:05 Z", std::nullopt},
        {"2024-01-02  03:04:05Z", std::nullopt},
        {"2024-01-02_03:04:05Z", std::nullopt},
        {"2024-1-02T03:04:05Z", std::nullopt},
        {"2024-01-02T3:04:05Z", std::nullopt},
        {"+2024-01-02T03:04:05Z", std::nullopt},
        {"12024-01-02T03:04:05Z", std::nullopt},
        {"2024-01-02T03:04Z", std::nullopt},
        {"2024-01-02T03:04:05.Z", std::nullopt},
        {"2024-01-02T03:04:05+0200", std::nullopt},
        {"2024-01-02T03:04:05+02", std::nullopt},
        {"2024-01-02T03:04:05+24:00", std::nullopt},
        {"2024-01-02T03:04:05+02:60", std::nullopt},
        {"2024-01-02T03:04:05ZZ", std::nullopt},
        {"2024-02-30T03:04:05Z", std::nullopt},
        {"2024-01-02T24:00:00Z", std::nullopt},
        {"2024-01-02T23:59:61Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_rfc3339(text), expected);
    }
    // Instants compare across offsets.
    const auto a = parse_rfc3339("2024-01-02T03:04:05+02:00");
    const auto b = parse_rfc3339("2024-01-02T01:04:05Z");
    // Both must hold a value before the dereferences below.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->utc(), b->utc());
    EXPECT_EQ(a->utc_unix_seconds(), b->utc_unix_seconds());
    // Equality also looks at the local time and offset, so the same instant written two ways is
    // unequal. Compare utc() or utc_unix_seconds() when the instant is what matters.
    EXPECT_NE(*a, *b);
}

}  // namespace
}  // namespace lorvane::platform
