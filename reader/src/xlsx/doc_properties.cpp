/*
 * Hands each caller its own copy of the record, so changing the result leaves the reader's copy as
 * it was; the package is read only while none is kept.
 */
#include "xlsx/doc_properties.hpp"

#include <memory>

#include "opc/doc_properties.hpp"
#include "xlsx/reader.hpp"

namespace lorvane::xlsx {

Result<DocumentProperties, XlsxReadError> read_document_properties(XlsxReader& reader) {
    if (reader.properties) return DocumentProperties(*reader.properties);
    DocumentProperties properties = LV_TRY(opc::read_package_properties(reader.zip, reader.part_names));
    reader.properties = std::make_unique<DocumentProperties>(properties);
    return properties;
}

}  // namespace lorvane::xlsx
