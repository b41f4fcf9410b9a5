#pragma once
// Relationships parts: the package's own ("_rels/.rels"), which names the
// office document, and those of single parts, which map relationship ids to
// the parts they point at.

#include <string>
#include <string_view>

#include "core/part_names.hpp"
#include "opc/error.hpp"
#include "platform/hash.hpp"
#include "platform/result.hpp"
#include "platform/zip.hpp"

namespace lorvane::opc {

// One Relationship element, its attributes as written.
struct Relationship {
    std::string target;
    std::string rel_type;

    friend bool operator==(const Relationship&, const Relationship&) = default;
};

// Relationship id to relationship.
using Relationships = platform::TextMap<Relationship>;

// The relationships of the part `part` names (a relationships part itself):
// every "Relationship" with an Id, its Target and Type as written (empty when
// absent), a later Id replacing an earlier one.  FileNotFound: no such part;
// XmlEof "Relationships": it ends before its closing tag.
Result<Relationships, OpcError> read_relationships(platform::ZipArchive& zip, std::string_view part,
                                                   const PartNameMap& part_names);

// The target of the package's office-document relationship, its Target
// unescaped; the last of several wins.  FileNotFound: no "_rels/.rels";
// RelationshipNotFound: none in it; XmlEof "Relationships": it ends before
// its root element or before that element's closing tag.
Result<std::string, OpcError> read_office_document_target(platform::ZipArchive& zip,
                                                          const PartNameMap& part_names);

}  // namespace lorvane::opc
