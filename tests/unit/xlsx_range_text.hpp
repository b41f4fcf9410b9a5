#pragma once
// Texts of sheet reads for the xlsx tests: a cell value, a range row by row
// and an area, in forms that read well in an expectation; and a recorder of
// the warnings sent while a test runs.

#include <cstdio>
#include <string>
#include <vector>

#include "core/cell.hpp"
#include "core/range.hpp"
#include "core/serial_date.hpp"
#include "platform/log.hpp"
#include "platform/numbers.hpp"

namespace lorvane::testing {

inline std::string two_digits(unsigned v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%02u", v);
    return buf;
}

// "-" for Empty, numbers in their shortest form, texts quoted, and serial
// dates as the calendar values they stand for: "D2024-01-15 12:30:00" for a
// date or date-time, "t06:00:00" for a time of day (a serial below 1),
// "T129600s" for a duration.
inline std::string cell_text(const CellData& v) {
    using T = CellDataTag;
    switch (v.tag()) {
        case T::Empty: return "-";
        case T::Int: return "i" + std::to_string(v.as_int());
        case T::Float: return platform::shortest_decimal(v.as_float());
        case T::Text: return "'" + std::string(v.as_text().view()) + "'";
        case T::Bool: return v.as_bool() ? "TRUE" : "FALSE";
        case T::Error: return std::string(cell_error_text(v.as_error()));
        case T::DateTimeText: return "dt'" + std::string(v.as_text().view()) + "'";
        case T::DurationText: return "du'" + std::string(v.as_text().view()) + "'";
        case T::SerialDateTime: {
            const ExcelSerialDate d = v.as_serial_date();
            if (d.kind == SerialDateKind::TimeDelta) {
                const auto span = serial_to_duration(d);
                return span ? "T" + std::to_string(span->seconds()) + "s" : "T?";
            }
            const auto dt = serial_to_datetime(d);
            if (!dt) return "D?";
            const auto& t = dt->time();
            const std::string time = two_digits(t.hour()) + ":" + two_digits(t.minute()) + ":" + two_digits(t.second());
            if (d.value < 1) return "t" + time;
            const auto& day = dt->date();
            return "D" + std::to_string(day.year()) + "-" + two_digits(day.month()) + "-" + two_digits(day.day()) +
                   " " + time;
        }
    }
    return "?";
}

inline std::string area_text(const CellArea& a) {
    return "(" + std::to_string(a.start.row) + "," + std::to_string(a.start.column) + ")-(" +
           std::to_string(a.end.row) + "," + std::to_string(a.end.column) + ")";
}

// "empty", or the range's corners and then its rows, cells separated by
// blanks.
inline std::vector<std::string> range_rows(const CellRange<CellData>& range) {
    if (range.is_empty()) return {"empty"};
    std::vector<std::string> out{area_text({range.start(), range.end()})};
    for (std::uint32_t r = 0; r < range.height(); ++r) {
        std::string line;
        for (const CellData& c : range.row(r)) line += (line.empty() ? "" : " ") + cell_text(c);
        out.push_back(line);
    }
    return out;
}

// Every warning sent while the recorder lives, as "target: message".
class WarningLog {
public:
    WarningLog() {
        platform::set_log_sink([this](const platform::LogRecord& r) {
            if (r.level == platform::LogLevel::Warn)
                lines.push_back(std::string(r.target) + ": " + std::string(r.message));
        });
    }
    ~WarningLog() { platform::set_log_sink({}); }
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;

    std::vector<std::string> lines;
};

}  // namespace lorvane::testing
