#pragma once
// Formula text of a BIFF12 parsed formula (the tokens of a defined name):
// SUM(Sheet1!$A$1:$B$4)*2 and the like.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/metadata.hpp"
#include "platform/result.hpp"
#include "xlsb/error.hpp"

namespace lorvane::xlsb {

// `tokens`: the formula's token bytes, exactly its cce bytes.
// `extern_sheets`: the display names of the extern-sheet entries, in entry
// order (a 3-D reference's ixti indexes them; one past them is written
// "#REF").  `names`: the defined names read so far, in record order (a name
// token refers to one by its one-based index; any other index is the empty
// text).
//
// Every failure, whatever the bytes, is an error value: tokens cut short
// (Unrecognized with the token's name and the bytes left), a stack short of
// operands, nested streams of any depth (decoded in a loop, not by
// recursion).  The text may not grow past max_formula_text_size of the
// token bytes: a name or sheet text of any length can be referred to again
// and again, and each reference would copy it.
Result<std::string, XlsbReadError> decode_biff12_formula(std::span<const std::uint8_t> tokens,
                                                          std::span<const std::string> extern_sheets,
                                                          std::span<const DefinedName> names);

// No formula that a spreadsheet application writes comes near: its names and
// sheet names are at most 255 characters.  A longer text fails with
// Unrecognized {"formula text length", the length}.
constexpr std::size_t max_formula_text_size(std::size_t token_bytes) noexcept {
    return 1024 + 256 * token_bytes;
}

}  // namespace lorvane::xlsb
