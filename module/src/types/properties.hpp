#pragma once
// WorkbookProperties: a workbook's document properties as Python sees them.
// Built from the library's DocumentProperties with the lock released (no
// Python object is touched until a property is read): the texts as they
// are, the creation and modification times parsed, the custom properties
// ordered by name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "binding/classes.hpp"
#include "binding/python.hpp"
#include "core/metadata.hpp"
#include "platform/calendar.hpp"

namespace lorvane::module {

// A creation or modification time: at a fixed offset from UTC, or naive.
struct PropertyTimestamp {
    enum class Kind : std::uint8_t { WithOffset, Naive };
    Kind kind = Kind::Naive;
    platform::NaiveDateTime local;  // the wall-clock date and time (at the offset)
    std::int32_t offset_seconds = 0;

    // Naive values by date-time; offset values by instant (offsets may
    // differ); a naive value never equals an offset one.
    friend bool operator==(const PropertyTimestamp& a, const PropertyTimestamp& b) noexcept;
};

// The text trimmed of white space, read as RFC 3339 (with an offset or Z)
// or else as "%Y-%m-%dT%H:%M:%S%.f"; kept only when the (local) year lies in
// 1 to 9999.  Absent otherwise: an unreadable time is dropped, not reported.
std::optional<PropertyTimestamp> parse_property_timestamp(std::string_view text) noexcept;

// The payload of a WorkbookProperties object.
struct WorkbookProperties {
    std::optional<std::string> creator;
    std::optional<std::string> last_modified_by;
    std::optional<PropertyTimestamp> created;
    std::optional<PropertyTimestamp> modified;
    std::optional<std::string> title;
    std::optional<std::string> subject;
    std::optional<std::string> description;
    std::optional<std::string> keywords;
    std::optional<std::string> category;
    std::optional<std::string> content_status;
    std::optional<std::string> revision;
    std::optional<std::string> version;
    std::optional<std::string> application;
    std::optional<std::string> app_version;
    std::optional<std::string> company;
    std::optional<std::string> template_;
    std::optional<std::string> manager;
    // Ordered by the bytes of the UTF-8 names.
    std::vector<std::pair<std::string, std::string>> custom_properties;

    friend bool operator==(const WorkbookProperties&, const WorkbookProperties&) = default;
};

// Consumes the record; touches no Python object.
WorkbookProperties properties_from_library(DocumentProperties&& record);

// A new WorkbookProperties object; nullptr with an exception set.
PyObject* new_workbook_properties(WorkbookProperties&& properties);

}  // namespace lorvane::module

namespace lorvane::py {
template <>
PyTypeObject* type_object<module::WorkbookProperties>();
}  // namespace lorvane::py
