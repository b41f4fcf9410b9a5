// The package layer: opening a package, finding and opening its parts,
// reading relationships parts, and the package error with its conversions
// into the format readers' errors.  Packages are read through each kind of
// source.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "cfb_writer.hpp"
#include "opc/error.hpp"
#include "opc/package.hpp"
#include "opc/part_names.hpp"
#include "opc/part_reader.hpp"
#include "opc/relationships.hpp"
#include "source_kinds.hpp"
#include "xlsb/error.hpp"
#include "xlsx/error.hpp"
#include "xlsx_package_writer.hpp"

namespace lorvane::opc {
namespace {

using testing::all_sources;
using testing::source_name;
using testing::ZipParts;

// Hands back the result unchecked, so tests of refused packages can look at the error.
Result<Package, OpcError> open_via(testing::SourceKind kind, const std::vector<std::uint8_t>& bytes) {
    return open_package(testing::open_source(kind, bytes));
}

// The opened package through every source; each must open.
std::vector<Package> open_all(const ZipParts& parts) {
    // Holds only the packages that opened. Callers loop over it, so a source that fails skips
    // their checks, but the failure recorded below still fails the test.
    std::vector<Package> out;
    for (const auto kind : all_sources) {
        auto p = open_via(kind, testing::zip_bytes(parts));
        if (!p) {
            ADD_FAILURE() << source_name(kind) << ": " << p.error().message();
            continue;
        }
        out.push_back(std::move(p).value());
    }
    return out;
}

// --- opening ----------------------------------------------------------------------

TEST(OpcPackage, OpensTheArchiveAndMapsItsPartNames) {
    // The workbook's name has a backslash and mixed case, so the lookups below test both kinds of
    // folding.
    const ZipParts parts = {{"[Content_Types].xml", "<Types/>"}, {"XL\\Workbook.XML", "<workbook/>"},
                            {"_rels/.rels", "<Relationships/>"}};
    for (auto& p : open_all(parts)) {
        EXPECT_EQ(p.zip.size(), 3u);
        EXPECT_EQ(p.part_names.size(), 3u);
        // The lookup ignores case and treats a backslash as a slash, but returns the name as the
        // archive stores it, ready for opening the entry.
        EXPECT_EQ(resolve_part_name(p.part_names, "xl/workbook.xml"), "XL\\Workbook.XML");
        // An unknown name comes back as it was asked for, so the returned name alone doesn't tell
        // whether the part exists.
        EXPECT_EQ(resolve_part_name(p.part_names, "xl/missing.xml"), "xl/missing.xml");
    }
}

TEST(OpcPackage, RefusesWhatIsNoPackage) {
    const auto encrypted = testing::CfbWriter()
                               .add_stream("EncryptionInfo", testing::pattern(200))
                               .add_stream("EncryptedPackage", testing::pattern(5000, 3))
                               .build();
    // Has the stream name that marks an encrypted package, but after the cut it can no longer be
    // found. A compound file's header takes 512 bytes, so 600 leaves only 88 bytes behind it.
    auto damaged = testing::CfbWriter().add_stream("EncryptedPackage", testing::pattern(5000)).build();
    damaged.resize(600);  // the header survives, the directory does not
    // `variant` is the index of the expected alternative in the error's payload. Only the start of
    // the message is compared, because what follows "Zip error: " comes from the archive layer.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t variant;
        const char* message_start;
    };
    // Only a compound file whose EncryptedPackage stream can be found counts as password
    // protected. The rest, including the damaged one, ends as a plain archive error.
    const Case cases[] = {
        {"encrypted package", encrypted, OpcError::index_of<OpcError::Password>, "Workbook is password protected"},
        {"compound file without the stream",
         testing::CfbWriter().add_stream("Workbook", testing::pattern(600)).build(), OpcError::index_of<OpcError::Zip>,
         "Zip error: "},
        {"damaged compound file", damaged, OpcError::index_of<OpcError::Zip>, "Zip error: "},
        {"no bytes", {}, OpcError::index_of<OpcError::Zip>, "Zip error: invalid Zip archive: "},
        {"no archive", std::vector<std::uint8_t>(1000, 'x'), OpcError::index_of<OpcError::Zip>,
         "Zip error: invalid Zip archive: "},
    };
    for (const auto& c : cases) {
        for (const auto kind : all_sources) {
            SCOPED_TRACE(std::string(c.what) + ", " + source_name(kind));
            auto p = open_via(kind, c.bytes);
            // Must be an ASSERT, because reading error() from a successful result is itself a
            // fault.
            ASSERT_FALSE(p.has_value());
            EXPECT_EQ(p.error().index(), c.variant);
            EXPECT_TRUE(p.error().message().starts_with(c.message_start)) << p.error().message();
        }
        // The check is also called by itself and must agree with open_package: true for the first
        // case, false for the other four, without failing on empty or cut input.
        EXPECT_EQ(is_encrypted_package(*testing::open_source(testing::SourceKind::Memory, c.bytes), c.bytes.size()),
                  c.variant == OpcError::index_of<OpcError::Password>);
    }
}

// --- parts ------------------------------------------------------------------------

TEST(OpcPartReader, TellsAbsentFromPresent) {
    ZipParts parts = {{"XL/Worksheets/Sheet1.xml", "<?xml version=\"1.0\"?><worksheet/>"},
                      {"xl/bad.xml", "<a/>", false, 99}};  // sizes that disagree
    for (auto& p : open_all(parts)) {
        // An absent part is a success that holds an empty optional, so a caller can treat optional
        // parts without inspecting errors.
        auto absent = open_part_reader(p.zip, "xl/nothing.xml", p.part_names);
        ASSERT_TRUE(absent.has_value());
        EXPECT_FALSE(absent.value().has_value());
        // Two checks are needed, one for the result and one for the optional inside it. The name
        // is asked for in lower case though the archive stores capitals.
        auto present = open_part_reader(p.zip, "xl/worksheets/sheet1.xml", p.part_names);
        ASSERT_TRUE(present.has_value());
        ASSERT_TRUE(present.value().has_value());
        auto ev = present.value()->next();
        ASSERT_TRUE(ev.has_value());
        // The first event is the XML declaration, so the reader starts at the very beginning of
        // the part and leaves skipping it to the caller.
        EXPECT_EQ(ev.value()->kind, platform::XmlEventKind::Decl);
        // Any other failure of the lookup is the archive's error.
        auto bad = open_part_reader(p.zip, "xl/bad.xml", p.part_names);
        // The part is in the archive but can't be opened, and that must not be reported as absent.
        ASSERT_FALSE(bad.has_value());
        EXPECT_TRUE(bad.error().holds<OpcError::Zip>());
        EXPECT_TRUE(bad.error().message().starts_with("Zip error: ")) << bad.error().message();
    }
}

TEST(OpcPartNames, RelationshipsPartLiesBesideThePart) {
    // The name is cut after its last slash and "_rels/" goes in at the cut, so the doubled slash
    // in "a//b.xml" survives. With no file name left, only ".rels" follows, and the empty name
    // gives "_rels/.rels", the relationships part of the package itself.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"xl/workbook.xml", "xl/_rels/workbook.xml.rels"},
        {"xl/worksheets/sheet1.xml", "xl/worksheets/_rels/sheet1.xml.rels"},
        {"book.xml", "_rels/book.xml.rels"},
        {"/book.xml", "/_rels/book.xml.rels"},
        {"a//b.xml", "a//_rels/b.xml.rels"},
        {"xl/", "xl/_rels/.rels"},
        {"", "_rels/.rels"},
    };
    for (const auto& [part, rels] : cases) EXPECT_EQ(relationships_part_name(part), rels) << part;
}

// --- relationships ------------------------------------------------------------------

std::string rels_text(const Result<Relationships, OpcError>& r) {
    // Turns either outcome into one text, so a table of cases can hold expected errors beside
    // expected values.
    if (!r) return "error: " + r.error().message();
    std::vector<std::string> out;
    for (const auto& [id, rel] : r.value()) out.push_back(id + "=" + rel.target + "|" + rel.rel_type);
    // Sorted so that the text doesn't depend on the map's order. Each entry reads id=target|type
    // and ends in a space, which is why the expected texts have one at the end.
    std::sort(out.begin(), out.end());
    std::string text;
    for (const auto& s : out) text += s + " ";
    return text;
}

TEST(OpcRelationships, IdsToTargetsAndTypesAsWritten) {
    // Targets stay escaped here: "a&amp;b" is returned as written. A repeated Id replaces the
    // whole entry, so the second "a" loses the Target "1" and gives "a=|2 ". If the end tag is
    // missing, the entries already read are dropped for the error. Attribute positions count from
    // just after the element name: in ` Id="a" Target` the T stands at 8.
    const std::pair<std::string, std::string> cases[] = {
        {testing::relationships_xml({{"rId1", "t/worksheet", "worksheets/sheet1.xml"}, {"rId2", "t/x", "a&amp;b"}}),
         "rId1=worksheets/sheet1.xml|t/worksheet rId2=a&amp;b|t/x "},
        // A later Id replaces an earlier one; without an Id the element is
        // ignored; absent attributes are empty; prefixes do not matter.
        {"<r:Relationships><r:Relationship Id=\"a\" Target=\"1\"/><Relationship Id=\"a\" Type=\"2\"/>"
         "<Relationship Target=\"x\" Type=\"y\"/></r:Relationships>",
         "a=|2 "},
        {"<Relationships/>", ""},
        {"", "error: Unexpected end of xml, expecting '</Relationships>'"},
        {"<Relationships><Relationship Id=\"a\" Target=\"b\"/>",
         "error: Unexpected end of xml, expecting '</Relationships>'"},
        {"<Relationships><Relationship Id=\"a\" Target/></Relationships>",
         "error: Xml attribute error: position 8: attribute key must be directly followed by `=` or space"},
    };
    for (const auto& [xml, expected] : cases) {
        SCOPED_TRACE(xml);
        // Each XML text is read through every source, and the part is asked for with "XL" in
        // capitals though it is stored in lower case.
        for (auto& p : open_all({{"xl/_rels/workbook.xml.rels", xml}}))
            EXPECT_EQ(rels_text(read_relationships(p.zip, "XL/_rels/workbook.xml.rels", p.part_names)), expected);
    }
    for (auto& p : open_all({{"other.xml", "<a/>"}})) {
        const auto missing = read_relationships(p.zip, "xl/_rels/workbook.xml.rels", p.part_names);
        ASSERT_FALSE(missing.has_value());
        // Here a missing part is an error, unlike in open_part_reader. Comparing whole errors also
        // checks that it carries the name as asked for.
        EXPECT_EQ(missing.error(), OpcError(OpcError::FileNotFound{"xl/_rels/workbook.xml.rels"}));
    }
}

TEST(OpcRelationships, OfficeDocumentTarget) {
    const std::string suffix_type = "urn:x/relationships/officeDocument";
    // The type is matched by its ending, so "officeDocumentX" doesn't count and entry 3 wins over
    // entry 1. A match without a Target is the same as no match. Without a Relationships element
    // the read runs to the end of the part and reports the missing end tag. The range 0..7 spans
    // the seven characters of `&bogus;`, counted from the start of the value.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {testing::package_rels("/xl/workbook.xml"), "/xl/workbook.xml"},
        // The last of several wins; the Target is unescaped.
        {testing::relationships_xml({{"1", suffix_type, "a.xml"},
                                     {"2", "urn:x/relationships/officeDocumentX", "no.xml"},
                                     {"3", suffix_type, "x&amp;y/b.xml"}}),
         "x&y/b.xml"},
        {"<Relationships/>", "error: Relationship not found"},
        {"<Relationships><Relationship Type=\"a/relationships/officeDocument\"/></Relationships>",
         "error: Relationship not found"},
        {"<?xml version=\"1.0\"?><Other/>", "error: Unexpected end of xml, expecting '</Relationships>'"},
        {"<Relationships>", "error: Unexpected end of xml, expecting '</Relationships>'"},
        {"<Relationships><Relationship Type/></Relationships>",
         "error: Xml attribute error: position 1: attribute key must be directly followed by `=` or space"},
        {"<Relationships><Relationship Type=\"a/relationships/officeDocument\" Target=\"&bogus;\"/></Relationships>",
         "error: Xml error: at 0..7: unrecognized entity `&bogus;`"},
        {std::nullopt, "error: File not found '_rels/.rels'"},
    };
    for (const auto& [rels, expected] : cases) {
        SCOPED_TRACE(rels.value_or("(none)"));
        // The package always has one ordinary part, so it opens even without relationships, and
        // the last case fails in the lookup and not in the opening.
        ZipParts parts = {{"other.xml", "<a/>"}};
        // Stored with capitals so that each case also checks that the name is found regardless of
        // case.
        if (rels) parts.push_back({"_RELS/.rels", *rels});
        for (auto& p : open_all(parts)) {
            const auto target = read_office_document_target(p.zip, p.part_names);
            EXPECT_EQ(target ? target.value() : "error: " + target.error().message(), expected);
        }
    }
}

// --- the error ----------------------------------------------------------------------

TEST(OpcError, IsTheSizeOfItsPayload) {
    // Checked at compile time: the error holds nothing beside its variant, and default
    // construction and moves can't throw. A new data member or a throwing alternative would stop
    // the build here.
    static_assert(sizeof(OpcError) == sizeof(OpcError::Payload));
    static_assert(std::is_nothrow_default_constructible_v<OpcError>);
    static_assert(std::is_nothrow_move_constructible_v<OpcError>);
}

TEST(OpcError, ConvertsIntoTheFormatsErrors) {
    using X = xlsx::XlsxReadError;
    using B = xlsb::XlsbReadError;
    // The range 0..5 covers the five characters of `&bad;`.
    const platform::XmlError xml_error = platform::XmlError::unrecognized_entity(0, 5, "&bad;");
    const platform::XmlAttrError attr_error{platform::XmlAttrErrorKind::ExpectedEq, 3};
    // The xlsx error shares `message` with the package error, while the xlsb error words some
    // cases differently and so has a column of its own.
    struct Case {
        OpcError error;
        const char* message;
        X xlsx;
        B xlsb;
        const char* xlsb_message;
    };
    // Needs at least one row for each alternative of the payload, which the count at the end
    // enforces. The xlsb error takes XmlEof and RelationshipNotFound as Unrecognized, with the
    // original message as its text, and puts a colon into its FileNotFound message.
    const Case cases[] = {
        {platform::IoError::from_errno(2), "I/O error: No such file or directory (os error 2)",
         X::Io{platform::IoError::from_errno(2)}, B::Io{platform::IoError::from_errno(2)},
         "I/O error: No such file or directory (os error 2)"},
        {platform::ZipError::not_found(), "Zip error: specified file not found in archive",
         X::Zip{platform::ZipError::not_found()}, B::Zip{platform::ZipError::not_found()},
         "Zip error: specified file not found in archive"},
        {xml_error, "Xml error: at 0..5: unrecognized entity `&bad;`", X::Xml{xml_error}, B::Xml{xml_error},
         "Xml error: at 0..5: unrecognized entity `&bad;`"},
        {attr_error, "Xml attribute error: position 3: attribute key must be directly followed by `=` or space",
         X::XmlAttribute{attr_error}, B::XmlAttribute{attr_error},
         "Xml attribute error: position 3: attribute key must be directly followed by `=` or space"},
        {OpcError::XmlEof{"Relationships"}, "Unexpected end of xml, expecting '</Relationships>'",
         X::XmlEof{"Relationships"},
         B::Unrecognized{"relationships part", "Unexpected end of xml, expecting '</Relationships>'"},
         "Unrecognized relationships part: Unexpected end of xml, expecting '</Relationships>'"},
        {OpcError::FileNotFound{"_rels/.rels"}, "File not found '_rels/.rels'", X::FileNotFound{"_rels/.rels"},
         B::FileNotFound{"_rels/.rels"}, "File not found: '_rels/.rels'"},
        {OpcError::RelationshipNotFound{}, "Relationship not found", X::RelationshipNotFound{},
         B::Unrecognized{"relationships part", "Relationship not found"},
         "Unrecognized relationships part: Relationship not found"},
        {OpcError::Password{}, "Workbook is password protected", X::Password{}, B::Password{},
         "Workbook is password protected"},
    };
    // One flag for each alternative of the payload, set by the index of the errors tried.
    std::vector<bool> seen(std::variant_size_v<OpcError::Payload>);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        seen.at(c.error.index()) = true;
        EXPECT_EQ(c.error.message(), c.message);
        // The xlsx error keeps the variant and its text.
        const X as_xlsx = c.error;
        // The conversion is implicit, which passing a failure up from a function with another
        // error type relies on.
        EXPECT_EQ(as_xlsx, c.xlsx);
        EXPECT_EQ(as_xlsx.message(), c.message);
        const B as_xlsb = c.error;
        EXPECT_EQ(as_xlsb, c.xlsb);
        EXPECT_EQ(as_xlsb.message(), c.xlsb_message);
        // And a failure passes up as the caller's error.
        const auto up = [&]() -> Result<int, X> { return LV_TRY(Result<int, OpcError>(fail(c.error))); }();
        // LV_TRY leaves the lambda early with the package error, which is converted to the
        // lambda's own error type on the way out.
        EXPECT_EQ(up.error(), c.xlsx);
    }
    // An alternative added to the error without a row above leaves its flag unset and fails here.
    // The cast matches the signed type that std::count returns.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), static_cast<long>(seen.size())) << "every variant";
}

}  // namespace
}  // namespace lorvane::opc
