#pragma once
// The document properties of an xlsb package: its core, app and custom
// property parts, read once and then answered from the reader's cache.

#include "core/metadata.hpp"
#include "platform/result.hpp"
#include "xlsb/error.hpp"

namespace lorvane::xlsb {

struct XlsbReader;

// A copy of the cached record, or the record read from the parts (and then
// cached).  A failure caches nothing, so a later call reads again.
Result<DocumentProperties, XlsbReadError> read_document_properties(XlsbReader& reader);

}  // namespace lorvane::xlsb
