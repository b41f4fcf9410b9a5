#pragma once
// The xls/xla format's line in the dispatch's table of formats.

#include "format_reader.hpp"

namespace lorvane::xls {

extern const FormatEntry format;

}  // namespace lorvane::xls
