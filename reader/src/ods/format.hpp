#pragma once
// The ods format's line in the dispatch's table of formats.  OpenDocument
// spreadsheets have no merged regions in this system and no tables.

#include "format_reader.hpp"

namespace lorvane::ods {

extern const FormatEntry format;

}  // namespace lorvane::ods
