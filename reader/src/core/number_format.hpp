#pragma once
// Whether a number format shows a date, a time or a duration.  A cell holds a
// date only through its format, so each reader classifies every cell format
// once while reading the styles and keeps one kind per format.

#include <cstdint>
#include <string_view>

namespace lorvane {

enum class NumberFormatKind : std::uint8_t {
    Other = 0,      // not a date or time format
    DateTime = 1,   // a date, time or date-time format
    TimeDelta = 2,  // elapsed hours, minutes or seconds ("[h]:mm:ss")
};

// A built-in format by its identifier as the styles part writes it ("14").
NumberFormatKind is_builtin_date_format_id(std::string_view id) noexcept;

// A format code ("mm-dd-yy", "[h]:mm:ss"); only the first section counts.
NumberFormatKind classify_number_format(std::string_view code) noexcept;

}  // namespace lorvane
