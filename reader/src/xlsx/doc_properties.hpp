#pragma once
// The XLSX reader's document properties: the package's core, app and custom
// parts, read once and then answered from the reader's cache.

#include "core/metadata.hpp"
#include "platform/result.hpp"
#include "xlsx/error.hpp"

namespace lorvane::xlsx {

struct XlsxReader;

// The core, app and custom parts read into one record (a later part's value
// of a field wins); a failure caches nothing.
Result<DocumentProperties, XlsxReadError> read_document_properties(XlsxReader& reader);

}  // namespace lorvane::xlsx
