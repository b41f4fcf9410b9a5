/*
 * Fills one record from the package's property parts, caches it in the reader and hands out
 * copies, turning package-layer failures into XLSB errors on the way.
 */
#include "xlsb/doc_properties.hpp"

#include <memory>
#include <utility>

#include "opc/doc_properties.hpp"
#include "xlsb/reader.hpp"

namespace lorvane::xlsb {

XlsbReadError xlsx_to_xlsb_error(opc::OpcError error) {
    using E = opc::OpcError;
    if (auto* e = error.get<E::Io>()) return XlsbReadError(std::move(e->error));
    if (auto* e = error.get<E::Zip>()) return XlsbReadError(std::move(e->error));
    if (auto* e = error.get<E::Xml>()) return XlsbReadError(std::move(e->error));
    if (auto* e = error.get<E::XmlAttribute>()) return XlsbReadError(e->error);
    if (auto* e = error.get<E::FileNotFound>()) return XlsbReadError::FileNotFound{std::move(e->name)};
    if (error.get<E::Password>()) return XlsbReadError::Password{};
    // No branch above matched, so nothing was moved out of the error and its message is still
    // whole here.
    return XlsbReadError::Unrecognized{"package part", error.message()};
}

Result<DocumentProperties, XlsbReadError> read_document_properties(XlsbReader& reader) {
    if (reader.properties) return *reader.properties;
    DocumentProperties properties;
    // All three readers fill the same record, and the first failure returns before the cache is
    // set, so a half-filled record is dropped.
    for (auto* read : {&opc::read_core_properties, &opc::read_app_properties, &opc::read_custom_properties}) {
        auto done = read(reader.zip, properties, reader.part_names);
        if (!done) return fail(xlsx_to_xlsb_error(std::move(done).error()));
    }
    reader.properties = std::make_unique<DocumentProperties>(properties);
    return properties;
}

}  // namespace lorvane::xlsb
