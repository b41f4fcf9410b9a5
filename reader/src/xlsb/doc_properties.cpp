#include "xlsb/doc_properties.hpp"

#include <memory>

#include "xlsb/reader.hpp"

namespace lorvane::xlsb {

namespace {

// Stands in for the reading of the property parts, which the package layer
// shared with the xlsx reader is to provide: no part is read yet.
Result<void, XlsbReadError> read_property_parts(XlsbReader&, DocumentProperties&) { return platform::ok; }

}  // namespace

Result<DocumentProperties, XlsbReadError> read_document_properties(XlsbReader& reader) {
    if (reader.properties) return *reader.properties;
    DocumentProperties properties;
    LV_TRY_VOID(read_property_parts(reader, properties));
    reader.properties = std::make_unique<DocumentProperties>(properties);
    return properties;
}

}  // namespace lorvane::xlsb
