#pragma once
// The document properties of an xlsb package: its core, app and custom
// property parts, read by the package layer once and then answered from the
// reader's cache.

#include "core/metadata.hpp"
#include "opc/error.hpp"
#include "platform/result.hpp"
#include "xlsb/error.hpp"

namespace lorvane::xlsb {

struct XlsbReader;

// A failure of the package layer (whose texts are the XLSX reader's) as
// the XLSB reader's error: I/O, ZIP, XML and attribute errors keep their
// payload, a missing part its name and an encrypted package stays one;
// anything else is Unrecognized "package part" with the whole message.
XlsbReadError xlsx_to_xlsb_error(opc::OpcError error);

// A copy of the cached record, or the record read from the core, app and
// custom parts in that order (and then cached).  A failure caches nothing,
// so a later call reads again.
Result<DocumentProperties, XlsbReadError> read_document_properties(XlsbReader& reader);

}  // namespace lorvane::xlsb
