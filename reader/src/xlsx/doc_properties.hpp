#pragma once
// The three document-property parts of an Office Open XML package: core
// ("docProps/core.xml"), extended ("docProps/app.xml") and custom
// ("docProps/custom.xml").  The part readers take an archive and its
// part-name map so that the binary-workbook reader can use them on its own
// package; read_document_properties is the XLSX reader's cached operation.

#include "core/metadata.hpp"
#include "core/part_names.hpp"
#include "platform/result.hpp"
#include "platform/zip.hpp"
#include "xlsx/error.hpp"

namespace lorvane::xlsx {

struct XlsxReader;

// Each reads its part into `properties`; a package without the part is left
// alone, without error.
Result<void, XlsxReadError> read_core_properties(platform::ZipArchive& zip, DocumentProperties& properties,
                                                 const PartNameMap& part_names);
Result<void, XlsxReadError> read_app_properties(platform::ZipArchive& zip, DocumentProperties& properties,
                                                const PartNameMap& part_names);
Result<void, XlsxReadError> read_custom_properties(platform::ZipArchive& zip,
                                                   DocumentProperties& properties,
                                                   const PartNameMap& part_names);

// The core, app and custom parts read into one record (a later part's value
// of a field wins), read once and then answered from the reader's cache; a
// failure caches nothing.
Result<DocumentProperties, XlsxReadError> read_document_properties(XlsxReader& reader);

}  // namespace lorvane::xlsx
