// The document-property parts of a package: the core and app parts' fields,
// the custom part's properties, their text rules and errors.  Every package
// is read through each kind of source.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "opc/doc_properties.hpp"
#include "opc/package.hpp"
#include "source_kinds.hpp"
#include "xlsx_package_writer.hpp"

namespace lorvane::opc {
namespace {

using testing::set_part;
using testing::ZipParts;
using V = std::vector<std::string>;

// Wraps `inner` unescaped, so tests can place entity references and broken markup in it. Only the
// prefixes cp, dc and dcterms are declared here.
std::string core_xml(const std::string& inner) {
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
           R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
           R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/">)" +
           inner + "</cp:coreProperties>";
}

std::string app_xml(const std::string& inner) {
    return R"(<?xml version="1.0"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)" +
           inner + "</Properties>";
}

// The default namespace covers the unprefixed property elements, while vt is bound for the typed
// value elements inside them.
std::string custom_xml(const std::string& inner) {
    return R"(<?xml version="1.0"?><Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/custom-properties" )"
           R"(xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">)" +
           inner + "</Properties>";
}

// Every set field as "name=value", then the custom properties sorted, or
// the error's message; the same through every source.
V props(const ZipParts& parts) {
    // Holds the outcome of the first source, whether values or an error line; the later sources
    // are compared with it.
    std::optional<V> first;
    for (const auto kind : testing::all_sources) {
        SCOPED_TRACE(testing::source_name(kind));
        auto package = open_package(testing::open_source(kind, testing::zip_bytes(parts)));
        // Thrown and not returned as an "error: " line, since a package that doesn't open would
        // otherwise look like a failure of the property reader.
        if (!package) throw std::runtime_error("open failed: " + package.error().message());
        auto p = read_package_properties(package->zip, package->part_names);
        V out;
        if (!p) {
            out = V{"error: " + p.error().message()};
        } else {
            // The order of this table fixes the order of the output, so expected lists follow it
            // and not the order of elements in the XML. The pointers refer into `p`, which lives
            // to the end of the pass.
            const std::pair<const char*, const std::optional<std::string>*> fields[] = {
                {"creator", &p->creator},         {"last_modified_by", &p->last_modified_by},
                {"created", &p->created},         {"modified", &p->modified},
                {"title", &p->title},             {"subject", &p->subject},
                {"description", &p->description}, {"keywords", &p->keywords},
                {"category", &p->category},       {"content_status", &p->content_status},
                {"revision", &p->revision},       {"version", &p->version},
                {"application", &p->application}, {"app_version", &p->app_version},
                {"company", &p->company},         {"template", &p->template_},
                {"manager", &p->manager},
            };
            // An unset field is left out, while a field set to an empty string would appear as
            // "title=", so the two cases stay apart.
            for (const auto& [name, value] : fields)
                if (*value) out.push_back(std::string(name) + "=" + **value);
            // Collected apart and sorted, so the result doesn't depend on the order in which the
            // container yields its properties. The "custom " prefix keeps a property named like a
            // built-in field distinct from that field.
            V custom;
            for (const auto& [k, v] : p->custom_properties) custom.push_back("custom " + k + "=" + v);
            std::sort(custom.begin(), custom.end());
            out.insert(out.end(), custom.begin(), custom.end());
        }
        if (first) {
            EXPECT_EQ(out, *first) << "the sources disagree";
        } else {
            first = std::move(out);
        }
    }
    // A pass either throws or leaves `first` set, so it holds a value once the loop has run.
    return *first;
}

// A package with none of the three parts.
ZipParts no_parts() { return {{"other.xml", "<a/>"}}; }

// Absent parts are not an error: a failure would show up here as an "error: " line.
TEST(OpcDocumentProperties, NoPartsNoValues) { EXPECT_EQ(props(no_parts()), V{}); }

TEST(OpcDocumentProperties, CorePart) {
    auto parts = no_parts();
    // The core part also accepts names that usually belong to the app part, such as Company and
    // Manager. The xsi:type attribute on the date has no effect on its value, and `&#10;` stands
    // for a line feed.
    set_part(parts, "docProps/core.xml",
             core_xml(R"(<dc:creator>Ann</dc:creator><cp:lastModifiedBy>Bob</cp:lastModifiedBy>)"
                      R"(<dcterms:created xsi:type="dcterms:W3CDTF">2024-01-02T03:04:05Z</dcterms:created>)"
                      R"(<dcterms:modified>2024-02-03T00:00:00Z</dcterms:modified><dc:title>Sales &amp; costs</dc:title>)"
                      R"(<dc:subject>S</dc:subject><dc:description>line&#10;two</dc:description><cp:keywords>k1 k2</cp:keywords>)"
                      R"(<cp:category>Cat</cp:category><cp:contentStatus>Final</cp:contentStatus><cp:revision>3</cp:revision>)"
                      R"(<cp:version>1.0</cp:version><Company>CoreCo</Company><Application>App</Application>)"
                      R"(<AppVersion>1.2</AppVersion><Template>t.xltx</Template><Manager>Meg</Manager>)"));
    // The dates come back as the text written, without being parsed or reformatted.
    EXPECT_EQ(props(parts),
              (V{"creator=Ann", "last_modified_by=Bob", "created=2024-01-02T03:04:05Z", "modified=2024-02-03T00:00:00Z",
                 "title=Sales & costs", "subject=S", "description=line\ntwo", "keywords=k1 k2", "category=Cat",
                 "content_status=Final", "revision=3", "version=1.0", "application=App", "app_version=1.2",
                 "company=CoreCo", "template=t.xltx", "manager=Meg"}));
}

TEST(OpcDocumentProperties, AppPartWinsAndKnowsFewerNames) {
    auto parts = no_parts();
    set_part(parts, "docProps/core.xml", core_xml("<dc:title>T</dc:title><Company>CoreCo</Company>"));
    set_part(parts, "docProps/app.xml",
             app_xml("<Application>Microsoft Excel</Application><title>ignored</title><Company>AppCo</Company>"
                     "<TitlesOfParts><vt:vector><vt:lpstr>Sheet1</vt:lpstr></vt:vector></TitlesOfParts>"));
    // Company is set by the core part first and then replaced by the app part. The app part's
    // title is not a name it knows, so "T" stays, and the nested Sheet1 sets no field.
    EXPECT_EQ(props(parts), (V{"title=T", "application=Microsoft Excel", "company=AppCo"}));
}

TEST(OpcDocumentProperties, TextRules) {
    auto parts = no_parts();
    // Nested elements give no value; an empty element leaves the field as it
    // was; CR LF becomes LF; CDATA is not collected; references outside a
    // known field are not looked at.
    set_part(parts, "docProps/core.xml",
             core_xml("<dc:title><b>x</b></dc:title><dc:subject>first</dc:subject><dc:subject></dc:subject>"
                      "<dc:subject/><dc:description>a\r\nb\rc</dc:description><cp:keywords><![CDATA[k]]></cp:keywords>"
                      "<other>&unknown;</other><dc:creator>A&#x42;C</dc:creator>"));
    // Title is missing because its text lies inside <b>, and keywords because it holds only CDATA.
    // The lone CR before "c" becomes LF just like the CR LF pair, and `&#x42;` is "B", which makes
    // "ABC".
    EXPECT_EQ(props(parts), (V{"creator=ABC", "subject=first", "description=a\nb\nc"}));
    set_part(parts, "docProps/core.xml", core_xml("<dc:title>a&nbsp;b</dc:title>"));
    // XML predefines only five entities and nbsp is not among them. Inside a known field the
    // reference is resolved and fails, while `&unknown;` in <other> above did no harm.
    EXPECT_EQ(props(parts), (V{"error: Xml error: at 0..0: unrecognized entity `&nbsp;`"}));
    set_part(parts, "docProps/core.xml", core_xml("<dc:title>a&#xD800;b</dc:title>"));
    // D800 is a surrogate and so no character. Searching with rfind from position 0 is a
    // starts-with check, and at(0) throws if the result is empty.
    EXPECT_EQ(props(parts).at(0).rfind("error: Xml error: invalid character reference", 0), 0u);
}

TEST(OpcDocumentProperties, CustomPart) {
    auto parts = no_parts();
    // Each property covers one case: an escaped value, a number, an empty value, no value element,
    // no name, a repeated name, loose text around the value, and an escaped name.
    set_part(parts, "docProps/custom.xml",
             custom_xml(R"(<property fmtid="{D5CDD505}" pid="2" name="Region"><vt:lpwstr>North &amp; East</vt:lpwstr></property>)"
                        R"(<property pid="3" name="Count"><vt:i4>42</vt:i4></property>)"
                        R"(<property pid="4" name="Empty"><vt:lpwstr></vt:lpwstr></property>)"
                        R"(<property pid="5" name="Bare"/>)"
                        R"(<property pid="6"><vt:lpwstr>no name</vt:lpwstr></property>)"
                        R"(<property pid="7" name="Twice"><vt:lpwstr>old</vt:lpwstr></property>)"
                        R"(<property pid="8" name="Twice"><vt:lpwstr>new</vt:lpwstr></property>)"
                        R"(<property pid="9" name="Loose">outside<vt:bool>true</vt:bool>after</property>)"
                        R"(<property pid="10" name="A&lt;B"><vt:lpwstr>x</vt:lpwstr></property>)"));
    // The property without a name is dropped, the later "Twice" replaces the earlier, and the text
    // around <vt:bool> is ignored, which leaves "true". The order is that of the sort in props,
    // not of the pid values.
    EXPECT_EQ(props(parts), (V{"custom A<B=x", "custom Bare=", "custom Count=42", "custom Empty=",
                               "custom Loose=true", "custom Region=North & East", "custom Twice=new"}));
    // Names are unescaped too, so an unknown entity in one fails the read.
    set_part(parts, "docProps/custom.xml", custom_xml(R"(<property name="x&bad;"><vt:i4>1</vt:i4></property>)"));
    EXPECT_EQ(props(parts).at(0).rfind("error: Xml error: ", 0), 0u);
    // An attribute without a value fails with the attribute error, a different kind from the
    // entity error above.
    set_part(parts, "docProps/custom.xml", custom_xml(R"(<property pid><vt:i4>1</vt:i4></property>)"));
    EXPECT_EQ(props(parts).at(0).rfind("error: Xml attribute error: ", 0), 0u);
}

TEST(OpcDocumentProperties, ThePartsInTurnTheFirstFailureWins) {
    // A failing app part ends the read before the custom part; a failing
    // core part before the app part.
    auto parts = no_parts();
    set_part(parts, "docProps/core.xml", core_xml("<dc:title>T</dc:title>"));
    set_part(parts, "docProps/app.xml", app_xml("<Company>&bad;</Company>"));
    set_part(parts, "docProps/custom.xml", custom_xml(R"(<property pid><vt:i4>1</vt:i4></property>)"));
    // Both app and custom are broken here, but only the app part's entity error appears.
    EXPECT_EQ(props(parts), (V{"error: Xml error: at 0..0: unrecognized entity `&bad;`"}));
    set_part(parts, "docProps/core.xml", core_xml("<dc:title>&nbsp;</dc:title>"));
    // The app and custom parts are still broken, yet the core part's message now comes first.
    EXPECT_EQ(props(parts), (V{"error: Xml error: at 0..0: unrecognized entity `&nbsp;`"}));
}

TEST(OpcDocumentProperties, PartReadersTakeAnyArchive) {
    // The part readers work on an archive and a part-name map alone, as the
    // binary-workbook reader uses them; part names are found in any case.
    testing::ZipParts parts = {{"DOCPROPS/APP.XML", app_xml("<Company>Co</Company>")}};
    // Opens the archive directly, without open_package, so the name map has to be built by hand
    // from the entries.
    auto zip = platform::ZipArchive::open(std::make_unique<platform::MemorySource>(testing::zip_bytes(parts)));
    ASSERT_TRUE(zip.has_value());
    std::vector<std::string> names;
    for (const auto& e : zip->entries()) names.push_back(e.raw_name);
    // `names` is a named vector because the span only views its strings and doesn't own them.
    const PartNameMap map = build_part_name_map(std::span<const std::string>(names));
    // One object goes through the three readers in turn, and each adds what its part supplies.
    DocumentProperties p;
    // This archive has no core and no custom part; their readers succeed all the same, so an
    // absent part is no failure at this level either.
    ASSERT_TRUE(read_core_properties(zip.value(), p, map).has_value());
    ASSERT_TRUE(read_app_properties(zip.value(), p, map).has_value());
    ASSERT_TRUE(read_custom_properties(zip.value(), p, map).has_value());
    EXPECT_EQ(p.company, "Co");
}

}  // namespace
}  // namespace lorvane::opc
