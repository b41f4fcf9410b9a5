#pragma once
// Code page 437, the encoding of ZIP entry names that do not declare UTF-8.
// Every byte maps to a character, so decoding never fails.

#include <string>
#include <string_view>

namespace lorvane::platform {

std::string decode_cp437(std::string_view bytes);

}  // namespace lorvane::platform
