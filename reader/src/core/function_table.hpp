#pragma once
// The worksheet functions of the binary formula token streams, by function
// number (iftab): BIFF8 and BIFF12 number them alike, so the xls and xlsb
// formula decoders share this one table.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lorvane {

struct FormulaFunction {
    std::string_view name;  // empty for the seven unnamed numbers
    // The argument count a fixed-arity call (PtgFunc) takes; 255 for a
    // variable count, and 128, 129 and 254 for the functions whose count the
    // token gives instead.
    std::uint8_t argument_count;
};

inline constexpr std::size_t formula_function_count = 485;
inline constexpr std::uint8_t variable_argument_count = 255;

// The entry of `iftab`, or null when it is outside the table.
const FormulaFunction* formula_function(std::size_t iftab) noexcept;

}  // namespace lorvane
