#pragma once
// The xlsb format's line in the dispatch's table of formats.

#include "format_reader.hpp"

namespace lorvane::xlsb {

extern const FormatEntry format;

}  // namespace lorvane::xlsb
