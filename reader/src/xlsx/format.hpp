#pragma once
// The xlsx/xlsm/xlam format's line in the dispatch's table of formats.

#include "format_reader.hpp"

namespace lorvane::xlsx {

extern const FormatEntry format;

}  // namespace lorvane::xlsx
