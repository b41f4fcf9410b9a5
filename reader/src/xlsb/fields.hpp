#pragma once
// Fixed fields of record bodies.  Every parser checks that a body holds the
// fields it reads before reading them; a body that is too short is the
// Unrecognized error "<record> record length" with the body's length, as
// for a defined-name record.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/little_endian.hpp"
#include "xlsb/error.hpp"

namespace lorvane::xlsb {

using Body = std::span<const std::uint8_t>;

// `what` is a static text such as "BrtXF record length".
inline XlsbReadError record_too_short(std::string_view what, std::size_t length) {
    return XlsbReadError::Unrecognized{what, std::to_string(length)};
}

inline std::uint16_t u16_at(Body body, std::size_t offset) noexcept {
    return platform::le16(body.data() + offset);
}
inline std::uint32_t u32_at(Body body, std::size_t offset) noexcept {
    return platform::le32(body.data() + offset);
}
inline std::int32_t i32_at(Body body, std::size_t offset) noexcept {
    return static_cast<std::int32_t>(platform::le32(body.data() + offset));
}

}  // namespace lorvane::xlsb
