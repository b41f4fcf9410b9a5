// Document properties of xlsb packages: the three property parts read once
// and cached, failures that cache nothing, and the conversion of the
// package layer's errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opc/error.hpp"
#include "xlsb/doc_properties.hpp"
#include "xlsb_test_support.hpp"

namespace {

using namespace lorvane;
using namespace lorvane::testing;
using namespace lorvane::testing::xlsb;
using lorvane::xlsb::read_document_properties;
using lorvane::xlsb::xlsx_to_xlsb_error;
using opc::OpcError;

// The core part carries a Company element of its own so that it competes with the one in the app
// part. The escaped ampersand in the title shows that entities are decoded: "Sales &amp; more"
// must come back as "Sales & more".
const std::string core_xml =
    "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Sales &amp; more</dc:title>"
    "<dc:creator>Ada</dc:creator><Company>Core Co</Company></cp:coreProperties>";
const std::string app_xml = "<Properties><Company>App Co</Company><Application>Excel</Application></Properties>";
const std::string custom_xml =
    "<Properties xmlns:vt=\"v\"><property name=\"Project\"><vt:lpwstr>Apollo</vt:lpwstr></property></Properties>";

TEST(XlsbProperties, ReadOnceFromTheThreeParts) {
    ZipParts parts = minimal_xlsb_parts();
    set_part(parts, "docProps/core.xml", core_xml);
    set_part(parts, "docProps/app.xml", app_xml);
    set_part(parts, "DOCPROPS/Custom.xml", custom_xml);  // found whatever its case
    for (auto& reader : open_all_ok(parts)) {
        const auto first = read_document_properties(reader);
        ASSERT_TRUE(first) << first.error().message();
        EXPECT_EQ(first->title, "Sales & more");
        EXPECT_EQ(first->creator, "Ada");
        EXPECT_EQ(first->company, "App Co");  // the app part is read after the core part
        EXPECT_EQ(first->application, "Excel");
        EXPECT_EQ(first->custom_properties.at("Project"), "Apollo");
        // The assertion has to stop the test on a null cache, because the test next writes through
        // this pointer.
        ASSERT_NE(reader.properties, nullptr);
        // Later calls answer from the cache: the parts are not read again.
        reader.properties->title = "cached";
        EXPECT_EQ(read_document_properties(reader).value().title, "cached");
    }
}

// Absent property parts are not an error. The read succeeds with unset fields and an empty custom
// map.
TEST(XlsbProperties, PackageWithoutPropertyParts) {
    for (auto& reader : open_all_ok(minimal_xlsb_parts())) {
        const auto props = read_document_properties(reader);
        ASSERT_TRUE(props);
        EXPECT_EQ(props->title, std::nullopt);
        EXPECT_EQ(props->creator, std::nullopt);
        EXPECT_EQ(props->manager, std::nullopt);
        EXPECT_TRUE(props->custom_properties.empty());
        // The second call runs after the first has succeeded, so it checks that an empty result is
        // repeated just as a filled one is.
        EXPECT_EQ(read_document_properties(reader).value().title, std::nullopt);
    }
}

TEST(XlsbProperties, FailureCachesNothing) {
    ZipParts parts = minimal_xlsb_parts();
    // The second closing tag has no start tag to match, so the XML is malformed although the part
    // itself is found and readable.
    set_part(parts, "docProps/app.xml", "<Properties></Properties></Properties>");
    for (auto& reader : open_all_ok(parts)) {
        const auto first = read_document_properties(reader);
        ASSERT_FALSE(first);
        EXPECT_TRUE(first.error().message().starts_with("Xml error: ")) << first.error().message();
        // The message prefix checks only the text; this checks that the error really holds the Xml
        // alternative, which callers can branch on.
        EXPECT_NE(first.error().get<XlsbReadError::Xml>(), nullptr);
        // A null pointer is the state that makes the next call read the parts again. A half-filled
        // object left here would be served as a good result.
        EXPECT_EQ(reader.properties, nullptr);
        EXPECT_EQ(read_document_properties(reader).error(), first.error());  // read again, failing again
    }
}

TEST(XlsbProperties, PackageErrorsConverted) {
    const platform::IoError io = platform::IoError::unexpected_eof();
    const platform::ZipError zip = platform::ZipError::invalid("bad");
    const platform::XmlError xml = platform::XmlError::syntax("odd", 3);
    const platform::XmlAttrError attr{platform::XmlAttrErrorKind::ExpectedEq, 4};
    // Each case pairs a package error with the exact xlsb error it must become, payload included.
    struct Case {
        OpcError from;
        XlsbReadError to;
    };
    // The first six kinds have a direct counterpart and keep their payload. The last two become
    // Unrecognized, with "package part" as the subject and the source error's message as the
    // value, so XmlEof{"Properties"} arrives as text naming '</Properties>'.
    const std::vector<Case> cases = {
        {OpcError(io), XlsbReadError(io)},
        {OpcError(zip), XlsbReadError(zip)},
        {OpcError(xml), XlsbReadError(xml)},
        {OpcError(attr), XlsbReadError(attr)},
        {OpcError(OpcError::FileNotFound{"docProps/app.xml"}), XlsbReadError::FileNotFound{"docProps/app.xml"}},
        {OpcError(OpcError::Password{}), XlsbReadError::Password{}},
        // Kinds the property readers do not give keep the whole text.
        {OpcError(OpcError::XmlEof{"Properties"}),
         XlsbReadError::Unrecognized{"package part", "Unexpected end of xml, expecting '</Properties>'"}},
        {OpcError(OpcError::RelationshipNotFound{}),
         XlsbReadError::Unrecognized{"package part", "Relationship not found"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.message());
        // Whole errors are compared, not messages, so a conversion to another kind with the same
        // wording would fail.
        EXPECT_EQ(xlsx_to_xlsb_error(c.from), c.to);
    }
}

}  // namespace
