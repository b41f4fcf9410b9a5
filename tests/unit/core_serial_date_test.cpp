// Serial dates: the 1900 and 1904 systems, rounding, limits, and the cell
// conversions to date-times, dates and times.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/cell.hpp"
#include "core/serial_date.hpp"

namespace lorvane {
namespace {

using platform::Date;
using platform::NaiveDateTime;
using platform::TimeOfDay;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
// Positive overflow is expected to clamp to this value, which serves the tables both as a
// millisecond count and, divided by 1000, as a second count.
constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();

// "YYYY-MM-DD hh:mm:ss.mmm", or "none".
std::string show(const std::optional<NaiveDateTime>& dt) {
    // The tables write a missing value as the text "none", so one string comparison covers both
    // whether there is a result and what it holds.
    if (!dt) return "none";
    char buf[64];
    const auto& d = dt->date();
    const auto& t = dt->time();
    // Integer division cuts the nanoseconds to whole milliseconds, so times that differ by less
    // than one millisecond can print alike. Years of more than four digits still print in full,
    // since %04d sets only a minimum width.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u.%03u", d.year(), d.month(), d.day(),
                  t.hour(), t.minute(), t.second(), t.nanosecond() / 1000000);
    return buf;
}

// The last field selects the 1904 system. Both helpers fix the kind to DateTime, so cases about
// TimeDelta build the struct themselves.
ExcelSerialDate s1900(double v) { return {v, SerialDateKind::DateTime, false}; }
ExcelSerialDate s1904(double v) { return {v, SerialDateKind::DateTime, true}; }

// The expected values follow one calculation: add 1462 to a 1904 serial, add 1 if the result is at
// least 0 and below 60, then count that many days from 1899-12-30. Serial 59 becomes 60 and serial
// 60 stays 60, so both give 1900-02-28, while 61 gives 1900-03-01.
TEST(SerialToDatetime, Table) {
    struct Case {
        ExcelSerialDate serial;
        std::string expected;
    };
    // Negative zero compares equal to 0, so it takes the one-day shift and lands on 1899-12-31,
    // while NaN fails every range comparison and stays on the epoch day. For 1 - 3/2048 the
    // shifted value is 172800000 - 126562.5 = 172673437.5 ms, which rounds to 172673438 ms.
    const std::vector<Case> cases = {
        {s1900(0), "1899-12-31 00:00:00.000"},
        {s1900(1), "1900-01-01 00:00:00.000"},
        {s1900(59), "1900-02-28 00:00:00.000"},
        {s1900(59.5), "1900-02-28 12:00:00.000"},
        {s1900(60), "1900-02-28 00:00:00.000"},  // the day that never was
        {s1900(60.5), "1900-02-28 12:00:00.000"},
        {s1900(61), "1900-03-01 00:00:00.000"},
        {s1900(45000.5), "2023-03-15 12:00:00.000"},
        // Negative serials count back from the epoch itself: the one-day
        // shift stands for 1900-02-29 and applies from 0 to 60 only.
        {s1900(-1), "1899-12-29 00:00:00.000"},
        {s1900(-1.2), "1899-12-28 19:12:00.000"},
        {s1900(-1.5), "1899-12-28 12:00:00.000"},
        {s1900(-0.0), "1899-12-31 00:00:00.000"},
        {s1900(NaN), "1899-12-30 00:00:00.000"},  // NaN is 0 ms from the epoch
        {s1900(2958465.999988426), "9999-12-31 23:59:59.000"},
        {s1904(0), "1904-01-01 00:00:00.000"},
        {s1904(-1402), "1900-02-28 00:00:00.000"},  // 60 after the shift: no adjustment
        {s1904(-1403), "1900-02-28 00:00:00.000"},
        {s1904(-1462), "1899-12-31 00:00:00.000"},
        // 3/2048 of a day is exactly 126562.5 ms: the half rounds away from zero
        {s1900(61 + 3.0 / 2048), "1900-03-01 00:02:06.563"},
        {s1900(-3.0 / 2048), "1899-12-29 23:57:53.437"},  // -126562.5 ms -> -126563 ms
        {s1900(1 - 3.0 / 2048), "1899-12-31 23:57:53.438"},  // two days less 126562.5 ms, rounded up
        {s1904(-1462 - 3.0 / 2048), "1899-12-29 23:57:53.437"},  // negative after the shift
        {s1900(1e20), "none"},
        {s1900(-1e20), "none"},
        {s1900(INF), "none"},
        {s1900(-INF), "none"},
        {{1, SerialDateKind::TimeDelta, false}, "1900-01-01 00:00:00.000"},  // kind ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(serial_to_datetime(c.serial)), c.expected)
            << c.serial.value << (c.serial.is_1904 ? " (1904)" : "");
}

// Whole-day serials take a road of their own; it must land where the
// millisecond arithmetic from the epoch lands, out to the calendar's ends.
TEST(SerialToDatetime, WholeDaysAgreeWithMilliseconds) {
    // Day 0 is 1899-12-30, one day before the date of serial 0, because serials 0 to 59 are moved
    // forward by one. The default time has to be midnight for whole days to land at 00:00.
    const NaiveDateTime epoch(*Date::from_ymd(1899, 12, 30), TimeOfDay());
    // 25569 days lie between 1899-12-30 and 1970-01-01, so adding them turns a Unix day number
    // into a serial.
    const double last = static_cast<double>(Date::from_ymd(262142, 12, 31)->unix_days() + 25569);
    const double first = static_cast<double>(Date::from_ymd(-262143, 1, 1)->unix_days() + 25569);
    // Values one day past each end make both roads agree on "none" as well. In the 1904 system the
    // shift of 1462 days brings first - 1 back into range and pushes last out of it.
    for (const double v : {0.0, -0.0, 1.0, 59.0, 60.0, 61.0, 45000.0, -1.0, -700000.0, 2958465.0,
                           last, last + 1, first, first - 1, 1e10, -1e10, 99999999999.0}) {
        for (const bool is_1904 : {false, true}) {
            // The 1904 shift comes first, because the test for the missing leap day looks at the
            // shifted value.
            double shifted = is_1904 ? v + 1462.0 : v;
            if (shifted >= 0.0 && shifted < 60.0) shifted += 1.0;
            // Every value in the list is whole, so the cast loses nothing, and the largest
            // product, about 8.64e18, still fits in 64 signed bits.
            const auto expected = epoch.checked_add_milliseconds(static_cast<std::int64_t>(shifted) * 86400000);
            EXPECT_EQ(show(serial_to_datetime({v, SerialDateKind::DateTime, is_1904})), show(expected))
                << v << (is_1904 ? " (1904)" : "");
        }
    }
}

// The plain day and millisecond are where serial_to_datetime lands, also
// outside the calendar's range, where it has no date to give.
TEST(SerialDayTime, AgreesWithTheDateTime) {
    // The values near 5e10 and 1e11 lie far outside the calendar but still have a day number.
    // 99999990000 stays below 1e11, which is refused further down, even after 1462 is added.
    for (const double v : {0.0, 0.5, 59.75, 60.0, 61.25, -1.5, -3.0 / 2048, 45000.999999, 2958465.5,
                           -693594.25, 5e10 + 0.5, -5e10 - 0.5, 99999990000.0}) {
        for (const bool is_1904 : {false, true}) {
            const ExcelSerialDate serial{v, SerialDateKind::DateTime, is_1904};
            const auto at = serial_day_time(serial);
            ASSERT_TRUE(at.has_value()) << v;
            // The time part counts forward from midnight for negative serials too: -1.5 in the
            // 1900 system is 12:00 on 1899-12-28, two days before the epoch, and not a negative
            // half day.
            EXPECT_LT(at->milliseconds, 86400000u) << v;
            const auto date = Date::from_unix_days(at->unix_days);
            const auto expected = serial_to_datetime(serial);
            // Both functions must agree on whether there is a date; when neither has one, the
            // comparison of times is skipped.
            ASSERT_EQ(date.has_value(), expected.has_value()) << v;
            if (!date) continue;
            // Splits the count into whole seconds and the rest in nanoseconds: 45000.999999 leaves
            // 86399914 ms, which becomes 86399 s and 914000000 ns.
            const auto time = TimeOfDay::from_seconds_nanos(at->milliseconds / 1000,
                                                            at->milliseconds % 1000 * 1000000);
            EXPECT_EQ(show(NaiveDateTime(*date, *time)), show(expected)) << v << (is_1904 ? " (1904)" : "");
        }
    }
    // NaN has no day here, although serial_to_datetime maps it to the epoch, so the two functions
    // agree only for finite serials.
    for (const double v : {NaN, INF, -INF, 1e11, -2e11, 1e20})
        EXPECT_FALSE(serial_day_time(s1900(v)).has_value()) << v;
}

// The limits are not symmetric: a product of 2^63 or more clamps to I64_MAX, while one of -2^63 or
// less gives no value at all.
TEST(SerialMilliseconds, RoundingAndLimits) {
    const double two63_days = 9223372036854775808.0 / 86400000.0;  // product is exactly 2^63
    const double below = std::nextafter(two63_days, 0.0);          // product is 2^63 - 1024
    struct Case {
        double days;
        std::optional<std::int64_t> ms;
    };
    const std::vector<Case> cases = {
        {0, 0},
        {1, 86400000},
        {3.0 / 2048, 126563},   // 126562.5 away from zero, not to even
        {-3.0 / 2048, -126563},
        {1.0 / 2048, 42188},    // 42187.5
        {NaN, 0},
        {two63_days, I64_MAX},
        {below, 9223372036854774784},
        {INF, I64_MAX},
        {1e20, I64_MAX},
        {-below, -9223372036854774784},
        {-two63_days, std::nullopt},  // exactly -2^63: not representable
        {-1e20, std::nullopt},
        {-INF, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(serial_milliseconds(c.days), c.ms) << c.days;
}

TEST(SerialToDuration, Table) {
    struct Case {
        double days;
        // Seconds are rounded down and the nanoseconds are never negative, so a negative duration
        // with a fraction has a second count below its true value.
        std::optional<std::pair<std::int64_t, std::uint32_t>> expected;  // seconds, nanos
    };
    const std::vector<Case> cases = {
        {1.5, std::pair{129600, 0u}},
        {-0.5, std::pair{-43200, 0u}},
        {NaN, std::pair{0, 0u}},
        {-1.0 / 86400000, std::pair{-1, 999000000u}},  // -1 ms is -1 s + 999 ms
        {3.0 / 2048, std::pair{126, 563000000u}},
        {30, std::pair{2592000, 0u}},  // no 1900 adjustment below 60
        {1e20, std::pair{I64_MAX / 1000, 807000000u}},
        {-1e20, std::nullopt},
    };
    for (const auto& c : cases) {
        // One expectation serves both flags, because a duration has no epoch and the 1462-day
        // shift must not reach it.
        for (bool is_1904 : {false, true}) {
            const auto d = serial_to_duration({c.days, SerialDateKind::TimeDelta, is_1904});
            ASSERT_EQ(d.has_value(), c.expected.has_value()) << c.days;
            if (!d) continue;
            EXPECT_EQ(d->seconds(), c.expected->first) << c.days;
            EXPECT_EQ(d->subsec_nanos(), c.expected->second) << c.days;
        }
    }
}

TEST(SerialToDatetime, EpochIsBuiltOnceAcrossThreads) {
    std::vector<std::thread> threads;
    // Sized before any thread starts, so the vector never reallocates and each thread writes an
    // element of its own without a lock.
    std::vector<std::string> results(8);
    // The index is captured by value because the loop goes on changing it while the threads run.
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&results, i] { results[i] = show(serial_to_datetime(s1900(61))); });
    // Joining makes the writes visible to the checks below, and destroying a thread that was not
    // joined would end the program.
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, "1900-03-01 00:00:00.000");
}

std::string show(const std::optional<Date>& d) {
    if (!d) return "none";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", d->year(), d->month(), d->day());
    return buf;
}

std::string show(const std::optional<TimeOfDay>& t) {
    if (!t) return "none";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u.%03u", t->hour(), t->minute(), t->second(),
                  t->nanosecond() / 1000000);
    return buf;
}

// One cell with the text expected from each of the three conversions, where "none" means that the
// conversion gives no value.
struct CellCase {
    const char* name;
    CellData cell;
    std::string datetime;
    std::string date;
    std::string time;
};

// Numbers and serials convert in all three ways, but plain text never does, even when it looks
// like a number or a duration. ISO text yields only the parts it contains, and a duration counts
// as a time only below 24 hours.
TEST(CellAsDatetimeDateTime, Table) {
    const std::vector<CellCase> cases = {
        {"int", CellData::integer(1), "1900-01-01 00:00:00.000", "1900-01-01", "00:00:00.000"},
        {"float", CellData::floating(45000.25), "2023-03-15 06:00:00.000", "2023-03-15",
         "06:00:00.000"},
        {"bool", CellData::boolean(true), "none", "none", "none"},
        {"number text", CellData::text("45000"), "none", "none", "none"},
        {"error", CellData::error(CellErrorValue::BadValue), "none", "none", "none"},
        {"empty", CellData(), "none", "none", "none"},
        {"serial 1904", CellData::serial_date(s1904(0.75)), "1904-01-01 18:00:00.000",
         "1904-01-01", "18:00:00.000"},
        {"serial duration kind", CellData::serial_date({61.5, SerialDateKind::TimeDelta, false}),
         "1900-03-01 12:00:00.000", "1900-03-01", "12:00:00.000"},
        {"serial out of range", CellData::serial_date(s1900(1e20)), "none", "none", "none"},
        {"datetime text", CellData::datetime_text("2020-01-02T03:04:05"),
         "2020-01-02 03:04:05.000", "2020-01-02", "03:04:05.000"},
        {"datetime text fraction", CellData::datetime_text("2024-01-31T10:20:30.5"),
         "2024-01-31 10:20:30.500", "2024-01-31", "10:20:30.500"},
        {"lower-case t", CellData::datetime_text("2020-01-02t03:04:05"), "none", "none", "none"},
        {"date text", CellData::datetime_text("2024-01-31"), "none", "2024-01-31", "none"},
        {"time text", CellData::datetime_text("10:20:30"), "none", "none", "10:20:30.000"},
        {"time text without seconds", CellData::datetime_text("10:20"), "none", "none",
         "10:20:00.000"},
        {"not a date", CellData::datetime_text("soon"), "none", "none", "none"},
        {"duration text", CellData::duration_text("PT10H30M00S"), "none", "none", "10:30:00.000"},
        {"duration fraction", CellData::duration_text("PT01H02M03.25S"), "none", "none",
         "01:02:03.250"},
        {"duration of 25 hours", CellData::duration_text("PT25H00M00S"), "none", "none", "none"},
        {"duration of 24 hours", CellData::duration_text("PT24H00M00S"), "none", "none", "none"},
        {"duration other form", CellData::duration_text("P1D"), "none", "none", "none"},
        {"text duration", CellData::text("PT10H30M00S"), "none", "none", "none"},
    };
    // Each cell goes through all three conversions, so a "none" also shows that no conversion
    // borrows a part that the text lacks.
    for (const auto& c : cases) {
        EXPECT_EQ(show(cell_as_datetime(c.cell)), c.datetime) << c.name;
        EXPECT_EQ(show(cell_as_date(c.cell)), c.date) << c.name;
        EXPECT_EQ(show(cell_as_time(c.cell)), c.time) << c.name;
    }
}

}  // namespace
}  // namespace lorvane
