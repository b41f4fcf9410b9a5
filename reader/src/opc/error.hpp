#pragma once
// The error of the package layer: what opening a ZIP-based Office package,
// reading its relationships, its parts and its document-property parts can
// fail with.  Each format reader converts it into its own error (xlsx keeps
// every variant, xlsb maps them onto its vocabulary), so a failure passes up
// with LV_TRY; the texts here are the ones the xlsx error gives.
//
// Payloads that the layer fixes (element names) are static texts held as
// views; the others are owned by the error.  Every XML pull parser error
// (unescaping and entity errors included) converts into Xml.

#include <string>
#include <string_view>
#include <variant>

#include "platform/error_variant.hpp"
#include "platform/io_error.hpp"
#include "platform/xml.hpp"
#include "platform/xml_attr_error.hpp"
#include "platform/zip.hpp"

namespace lorvane::opc {

struct OpcErrorVariants {
    struct Io { platform::IoError error; bool operator==(const Io&) const = default; };
    struct Zip { platform::ZipError error; bool operator==(const Zip&) const = default; };
    struct Xml { platform::XmlError error; bool operator==(const Xml&) const = default; };
    struct XmlAttribute { platform::XmlAttrError error; bool operator==(const XmlAttribute&) const = default; };
    // A part ended before the closing tag of this element.
    struct XmlEof { std::string_view name; bool operator==(const XmlEof&) const = default; };
    // The name of the missing part.
    struct FileNotFound { std::string name; bool operator==(const FileNotFound&) const = default; };
    struct RelationshipNotFound { bool operator==(const RelationshipNotFound&) const = default; };
    // The source is an encrypted package.
    struct Password { bool operator==(const Password&) const = default; };

    using Payload = std::variant<Io, Zip, Xml, XmlAttribute, XmlEof, FileNotFound, RelationshipNotFound, Password>;
    static void write_message(std::string& out, const Payload& payload);
};

using OpcError = platform::ErrorVariant<OpcErrorVariants>;

}  // namespace lorvane::opc
