#pragma once
// The three document-property parts of an Office Open XML package: core
// ("docProps/core.xml"), extended ("docProps/app.xml") and custom
// ("docProps/custom.xml").  Each reader takes an archive and its part-name
// map, so every ZIP-based format reads them from its own package; a package
// without the part is left alone, without error.

#include "core/metadata.hpp"
#include "core/part_names.hpp"
#include "opc/error.hpp"
#include "platform/result.hpp"
#include "platform/zip.hpp"

namespace lorvane::opc {

// Each reads its part into `properties`, a value it finds replacing the
// field's earlier one.
Result<void, OpcError> read_core_properties(platform::ZipArchive& zip, DocumentProperties& properties,
                                            const PartNameMap& part_names);
Result<void, OpcError> read_app_properties(platform::ZipArchive& zip, DocumentProperties& properties,
                                           const PartNameMap& part_names);
Result<void, OpcError> read_custom_properties(platform::ZipArchive& zip, DocumentProperties& properties,
                                              const PartNameMap& part_names);

// A record filled from the core, the app and the custom part in that order
// (so a later part's value of a field wins); the first failure is returned.
Result<DocumentProperties, OpcError> read_package_properties(platform::ZipArchive& zip,
                                                            const PartNameMap& part_names);

}  // namespace lorvane::opc
