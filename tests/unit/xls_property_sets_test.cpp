// The OLE property sets of legacy workbooks: the SummaryInformation and
// DocumentSummaryInformation streams, built here section by section, and
// damaged ones, which give fewer properties and never an error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xls/property_sets.hpp"
#include "xls_test_support.hpp"

namespace lorvane::xls {
namespace {

using namespace lorvane::testing;

// ---- a property-set writer -------------------------------------------------------

Bytes vt_value(std::uint16_t type, const Bytes& data) { return Body().u16(type).u16(0).bytes(data); }
// The length counts bytes and no terminator is added; a caller that wants trailing NULs passes
// them in.
Bytes vt_lpstr(std::string_view bytes) { return vt_value(30, Body().u32(static_cast<std::uint32_t>(bytes.size())).bytes(bytes)); }
// Here the length counts 16-bit units, so the data is twice as long in bytes.
Bytes vt_lpwstr(std::u16string_view text) {
    return vt_value(31, Body().u32(static_cast<std::uint32_t>(text.size())).utf16(text));
}
Bytes vt_i2(std::int16_t v) { return vt_value(2, Body().u16(static_cast<std::uint16_t>(v))); }
Bytes vt_i4(std::int32_t v) { return vt_value(3, Body().u32(static_cast<std::uint32_t>(v))); }
Bytes vt_ui4(std::uint32_t v) { return vt_value(19, Body().u32(v)); }
Bytes vt_r8(double v) { return vt_value(5, Body().f64(v)); }
Bytes vt_bool(std::int16_t v) { return vt_value(11, Body().u16(static_cast<std::uint16_t>(v))); }
// The 64-bit time is stored as two 32-bit halves, low half first.
Bytes vt_filetime(std::uint64_t v) {
    return vt_value(64, Body().u32(static_cast<std::uint32_t>(v)).u32(static_cast<std::uint32_t>(v >> 32)));
}

struct Property {
    std::uint32_t id;
    Bytes value;
};

// A section: its size, the pairs, then the values in order.
Bytes section(const std::vector<Property>& properties) {
    Body values;
    std::vector<std::uint32_t> offsets;
    // Offsets count from the start of the section. Size and count take 8 bytes and each pair 8
    // more, so with two properties the first value starts at 8 + 16 = 24. The values follow one
    // another without padding.
    const std::size_t head = 8 + 8 * properties.size();
    for (const Property& p : properties) {
        offsets.push_back(static_cast<std::uint32_t>(head + values.data().size()));
        values.bytes(p.value);
    }
    Body out;
    out.u32(static_cast<std::uint32_t>(head + values.data().size())).u32(static_cast<std::uint32_t>(properties.size()));
    for (std::size_t i = 0; i < properties.size(); ++i) out.u32(properties[i].id).u32(offsets[i]);
    return out.bytes(values.data());
}

// A stream of one or two sections.
Bytes property_stream(const std::vector<std::pair<PropertySetFmtid, Bytes>>& sections, std::uint16_t order = 0xFFFE) {
    Body out;
    out.u16(order).u16(0).u32(0x00020006).zeros(16).u32(static_cast<std::uint32_t>(sections.size()));
    // The header is 28 bytes, and each section adds a 16-byte identifier and a 4-byte offset. A
    // single section therefore starts at 48 and has its offset field at 44, which
    // StreamsThatGiveNothing patches.
    std::size_t at = 28 + 20 * sections.size();
    for (const auto& [fmtid, bytes] : sections) {
        out.bytes(Bytes(fmtid.begin(), fmtid.end())).u32(static_cast<std::uint32_t>(at));
        at += bytes.size();
    }
    for (const auto& s : sections) out.bytes(s.second);
    return out;
}

// The length of a name includes its NUL. A UTF-16 name is padded to a multiple of 4 bytes: "Flag"
// takes 2 * 5 = 10 and gets 2 more, "Project" takes 16 and gets none. An 8-bit name is not padded,
// and its characters must be below 0x100.
Bytes dictionary(const std::vector<std::pair<std::uint32_t, std::u16string>>& names, bool wide) {
    Body out;
    out.u32(static_cast<std::uint32_t>(names.size()));
    for (const auto& [id, name] : names) {
        out.u32(id).u32(static_cast<std::uint32_t>(name.size() + 1));
        if (wide) {
            out.utf16(name).u16(0);
            const std::size_t bytes = 2 * (name.size() + 1);
            out.zeros((4 - bytes % 4) % 4);
        } else {
            for (const char16_t c : name) out.u8(c);
            out.u8(0);
        }
    }
    return out;
}

// Starts from empty properties, so a field the parser does not set stays absent and compares equal
// to nullopt.
DocumentProperties summary_of(const Bytes& stream) {
    DocumentProperties p;
    parse_summary_information(stream, p);
    return p;
}
DocumentProperties document_summary_of(const Bytes& stream) {
    DocumentProperties p;
    parse_document_summary_information(stream, p);
    return p;
}

// ---- SummaryInformation ------------------------------------------------------------

TEST(XlsPropertySets, SummaryInformationFields) {
    // Pair 1 names the code page of the 8-bit texts, so 0xE9 in the subject becomes "é".
    const Bytes stream = property_stream({{summary_information_fmtid,
                                           section({{1, vt_i2(1252)},
                                                    {2, vt_lpstr(std::string_view("Budget\0\0", 8))},
                                                    {3, vt_lpstr("caf\xE9")},
                                                    {4, vt_lpwstr(std::u16string_view(u"Ann\0", 4))},
                                                    {5, vt_lpstr("k")},
                                                    {6, vt_lpstr("d")},
                                                    {7, vt_lpstr("t")},
                                                    {8, vt_lpstr("Bob")},
                                                    {9, vt_lpstr("3")},
                                                    {10, vt_lpstr("edit time: ignored")},
                                                    {12, vt_filetime(132000000000000000)},
                                                    {13, vt_filetime(0)},
                                                    {18, vt_lpstr("App")}})}});
    const DocumentProperties p = summary_of(stream);
    EXPECT_EQ(p.title, "Budget");
    EXPECT_EQ(p.subject, "café");
    EXPECT_EQ(p.creator, "Ann");
    EXPECT_EQ(p.keywords, "k");
    EXPECT_EQ(p.description, "d");
    EXPECT_EQ(p.template_, "t");
    EXPECT_EQ(p.last_modified_by, "Bob");
    EXPECT_EQ(p.revision, "3");
    // The stored time counts steps of 100 nanoseconds from 1601: 132000000000000000 is 13200000000
    // seconds, and taking off the 11644473600 up to 1970 leaves 1555526400.
    EXPECT_EQ(p.created, "2019-04-17T18:40:00Z");
    // A time of 0 means no time, although 1 is read as a moment in 1601 in ValueTypes.
    EXPECT_EQ(p.modified, std::nullopt);
    EXPECT_EQ(p.application, "App");
    EXPECT_EQ(p.category, std::nullopt);
    EXPECT_TRUE(p.custom_properties.empty());
}

TEST(XlsPropertySets, ValueTypes) {
    // Each value is stored as the title, and `text` is absent where the type is unknown, the text
    // is empty or the data is cut. Under an unknown code page ASCII stays and 0xFF becomes U+FFFD.
    // The count 0x80000001, doubled in 32 bits, would wrap to 2, just the size of the data
    // present, so the length check must not wrap.
    struct Case {
        const char* what;
        std::uint16_t codepage;
        Bytes value;
        std::optional<std::string> text;
    } cases[] = {
        {"VT_I2", 1252, vt_i2(-7), "-7"},
        {"VT_I4", 1252, vt_i4(-70000), "-70000"},
        {"VT_UI4", 1252, vt_ui4(4000000000u), "4000000000"},
        {"VT_R8", 1252, vt_r8(2.0), "2"},
        {"VT_R8 fraction", 1252, vt_r8(0.1), "0.1"},
        {"VT_BOOL true", 1252, vt_bool(-1), "true"},
        {"VT_BOOL false", 1252, vt_bool(0), "false"},
        {"VT_LPSTR empty", 1252, vt_lpstr(""), std::nullopt},
        {"VT_LPSTR only NULs", 1252, vt_lpstr(std::string_view("\0\0", 2)), std::nullopt},
        {"VT_LPSTR in UTF-16 under code page 1200", 1200, vt_lpstr(std::string_view("h\0i\0\0\0", 6)), "hi"},
        {"VT_LPSTR in UTF-8", 65001, vt_lpstr("\xC3\xA9"), "é"},
        {"VT_LPSTR under an unknown code page", 437, vt_lpstr("a\xFF"), "a\xEF\xBF\xBD"},
        {"VT_LPWSTR lone surrogate", 1252, vt_value(31, Body().u32(2).u16(0xD800).u16('x')), "\xEF\xBF\xBDx"},
        {"VT_FILETIME late", 1252, vt_filetime(0x01D0000000000000ull), "2014-11-14T11:41:59Z"},
        {"VT_FILETIME at 1601", 1252, vt_filetime(1), "1601-01-01T00:00:00Z"},
        {"unknown type", 1252, vt_value(65, Body().u32(1).u8(1)), std::nullopt},
        {"VT_I4 cut", 1252, vt_value(3, Body().u16(1)), std::nullopt},
        {"VT_LPSTR longer than the section", 1252, vt_value(30, Body().u32(100).bytes("abc")), std::nullopt},
        {"VT_LPWSTR longer than the section", 1252, vt_value(31, Body().u32(0x80000001).u16('a')), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cast keeps the bits: 65001 is written as a negative VT_I2 and has to come back as
        // 65001 from find_property_section.
        const Bytes s = section({{1, vt_i2(static_cast<std::int16_t>(c.codepage))}, {2, c.value}});
        const Bytes stream = property_stream({{summary_information_fmtid, s}});
        auto found = find_property_section(stream, summary_information_fmtid);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->codepage, c.codepage);
        EXPECT_EQ(summary_of(stream).title, c.text);
    }
}

TEST(XlsPropertySets, StreamsThatGiveNothing) {
    const Bytes good_section = section({{1, vt_i2(1252)}, {2, vt_lpstr("T")}});
    Bytes cut_offset = property_stream({{summary_information_fmtid, good_section}});
    // The section now starts 3 bytes before the end of the stream, too few even for its size
    // field.
    put_u32(cut_offset, 44, static_cast<std::uint32_t>(cut_offset.size() - 3));
    const Bytes titled = property_stream({{summary_information_fmtid, good_section}});
    // The short stream has 27 bytes, one less than the header. A section size of 4 does not cover
    // the size and count fields themselves, and a section of 12 bytes ends in the middle of its
    // only pair.
    struct Case {
        const char* what;
        Bytes stream;
    } cases[] = {
        {"byte order FEFF", property_stream({{summary_information_fmtid, good_section}}, 0xFEFF)},
        {"no sections", Body().u16(0xFFFE).zeros(26)},
        {"too short", Bytes(titled.begin(), titled.begin() + 27)},
        {"other identifier", property_stream({{document_summary_information_fmtid, good_section}})},
        {"section offset at the end", cut_offset},
        {"section under 8 bytes", property_stream({{summary_information_fmtid, Body().u32(4).u32(1)}})},
        {"pair past the section", property_stream({{summary_information_fmtid, Body().u32(12).u32(1).u32(2)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DocumentProperties p = summary_of(c.stream);
        EXPECT_EQ(p.title, std::nullopt);
    }
    // The undamaged stream does give its title, which shows that the cases above come out empty
    // because of their damage and not because of the writer.
    EXPECT_EQ(summary_of(titled).title, "T");
}

TEST(XlsPropertySets, SectionsCutAtTheStreamEndAndCodePages) {
    // A section that claims more than the stream holds is cut at its end;
    // a code page given by other than the first pair 1 of type VT_I2 is not
    // taken.
    Bytes s = section({{1, vt_i4(1252)}, {1, vt_i2(1251)}, {2, vt_lpstr("\xC0")}});
    put_u32(s, 0, 5000);
    const Bytes stream = property_stream({{summary_information_fmtid, s}});
    auto found = find_property_section(stream, summary_information_fmtid);
    ASSERT_TRUE(found);
    // The first pair 1 is a VT_I4 and is not taken, and the search does not go on to the VT_I2
    // with 1251, so the default of 1200 remains.
    EXPECT_EQ(found->codepage, 1200);
    EXPECT_EQ(found->bytes.size(), s.size());
    // The later pair of an identifier wins.
    EXPECT_EQ(summary_of(property_stream({{summary_information_fmtid,
                                           section({{1, vt_i2(1252)}, {2, vt_lpstr("a")}, {2, vt_lpstr("b")}})}}))
                  .title,
              "b");
}

// ---- DocumentSummaryInformation ------------------------------------------------------

TEST(XlsPropertySets, DocumentSummaryFields) {
    const Bytes doc = section({{1, vt_i2(1252)},
                               {2, vt_lpstr("Cat")},
                               {14, vt_lpstr("Boss")},
                               {15, vt_lpstr("ACME")},
                               {23, vt_i4(0x000E0000)},
                               {27, vt_lpstr("Final")},
                               {29, vt_lpstr("1.2")}});
    const DocumentProperties p = document_summary_of(property_stream({{document_summary_information_fmtid, doc}}));
    EXPECT_EQ(p.category, "Cat");
    EXPECT_EQ(p.manager, "Boss");
    EXPECT_EQ(p.company, "ACME");
    // The high 16 bits are the number before the point and the low 16 bits the one after it,
    // filled up to four digits: 0x000E0000 gives 14 and 0000, and 0x00100005 below gives 16 and
    // 0005.
    EXPECT_EQ(p.app_version, "14.0000");
    EXPECT_EQ(p.content_status, "Final");
    EXPECT_EQ(p.version, "1.2");

    // The version has to be a complete 32-bit integer: the string "12.0000" is refused even though
    // it looks like a result.
    struct Case {
        Bytes value;
        std::optional<std::string> text;
    } versions[] = {
        {vt_ui4(0x000C0000), "12.0000"},
        {vt_i4(0x00100005), "16.0005"},
        {vt_lpstr("12.0000"), std::nullopt},
        {vt_value(3, Body().u16(1)), std::nullopt},
    };
    for (const Case& c : versions) {
        const Bytes stream = property_stream({{document_summary_information_fmtid, section({{1, vt_i2(1252)}, {23, c.value}})}});
        EXPECT_EQ(document_summary_of(stream).app_version, c.text);
    }
    // The first pair 23 decides.
    const Bytes twice = property_stream(
        {{document_summary_information_fmtid, section({{1, vt_i2(1252)}, {23, vt_lpstr("x")}, {23, vt_i4(1 << 16)}})}});
    // The first pair has the wrong type, and the valid 1 << 16 after it is not tried. The title
    // differs: there the later pair wins.
    EXPECT_EQ(document_summary_of(twice).app_version, std::nullopt);
}

TEST(XlsPropertySets, CustomProperties) {
    struct Case {
        const char* what;
        std::uint16_t codepage;
        bool user_first;
    } cases[] = {{"8-bit names", 1252, false}, {"UTF-16 names", 1200, false}, {"user section first", 1252, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool wide = c.codepage == 1200;
        // The dictionary comes before the code page pair, yet the width of its names depends on
        // that code page. Id 4 is named twice and the later "Count" holds. Ids 5 and 7 have no
        // name and do not appear. Id 6 is an empty text and is kept as one, where an empty title
        // would be absent.
        const Bytes user = section({{0, dictionary({{2, u"Project"}, {3, u"Flag"}, {4, u"Old"}, {4, u"Count"}, {6, u"Empty"}}, wide)},
                                    {1, vt_i2(static_cast<std::int16_t>(c.codepage))},
                                    {2, wide ? vt_lpstr(std::string_view("X\0\0\0", 4)) : vt_lpstr("X")},
                                    {3, vt_bool(1)},
                                    {4, vt_i4(42)},
                                    {5, vt_lpstr("no name")},
                                    {6, wide ? vt_lpstr(std::string_view("\0\0", 2)) : vt_lpstr("")},
                                    {7, vt_value(99, {})}});
        const Bytes doc = section({{1, vt_i2(1252)}, {15, vt_lpstr("ACME")}});
        // The sections are found by their identifiers, so their order in the stream must not
        // change the result.
        const Bytes stream = c.user_first
                                 ? property_stream({{user_defined_properties_fmtid, user}, {document_summary_information_fmtid, doc}})
                                 : property_stream({{document_summary_information_fmtid, doc}, {user_defined_properties_fmtid, user}});
        const DocumentProperties p = document_summary_of(stream);
        EXPECT_EQ(p.company, "ACME");
        // Copied into a map so that the comparison does not depend on the order of the properties.
        std::map<std::string, std::string> custom(p.custom_properties.begin(), p.custom_properties.end());
        EXPECT_EQ(custom, (std::map<std::string, std::string>{{"Project", "X"}, {"Flag", "true"}, {"Count", "42"}, {"Empty", ""}}));
    }
}

TEST(XlsPropertySets, DictionaryCutShort) {
    Bytes dict = dictionary({{2, u"Kept"}, {3, u"Lost"}}, false);
    put_u32(dict, 0, 1000);  // claims many more entries than it holds
    // This takes the "t" and the NUL from "Lost": its length still says 5, but 3 bytes are left.
    // The entries before it are kept, while property 3 has no name and is dropped.
    dict.resize(dict.size() - 2);  // the second name is cut
    // The dictionary is the last value, so nothing follows its cut name.
    const Bytes user = section({{1, vt_i2(1252)}, {2, vt_lpstr("a")}, {3, vt_lpstr("b")}, {0, dict}});
    // The document section in front has no properties at all, which must not keep the custom ones
    // from being found.
    const Bytes stream = property_stream({{document_summary_information_fmtid, section({})}, {user_defined_properties_fmtid, user}});
    const DocumentProperties p = document_summary_of(stream);
    std::map<std::string, std::string> custom(p.custom_properties.begin(), p.custom_properties.end());
    EXPECT_EQ(custom, (std::map<std::string, std::string>{{"Kept", "a"}}));
}

// ---- through the reader ---------------------------------------------------------------

TEST(XlsPropertySets, ReadFromTheWorkbooksCompoundFile) {
    XlsBook book;
    book.sheet("S", {number(0, 0, 0, 1)});
    const Bytes summary = property_stream({{summary_information_fmtid, section({{1, vt_i2(1252)}, {2, vt_lpstr("Title")}})}});
    Bytes big_doc_section = section({{1, vt_i2(1252)}, {15, vt_lpstr(std::string(5000, 'c'))}});  // read from regular sectors
    const Bytes doc = property_stream({{document_summary_information_fmtid, big_doc_section}});
    // The last stream name is split into two literals because "D" is a hexadecimal digit and would
    // otherwise become part of the \x05 escape.
    const Bytes file = CfbWriter()
                           .add_stream("Workbook", book.stream())
                           .add_stream("\x05SummaryInformation", summary)
                           .add_stream("\x05" "DocumentSummaryInformation", doc)
                           .build();
    for (const XlsSource kind : xls_sources) {
        SCOPED_TRACE(xls_source_name(kind));
        auto r = open_xls_via(kind, file);
        ASSERT_TRUE(r);
        // Read twice from one reader, since the first read must not use up anything the second
        // needs.
        for (int i = 0; i < 2; ++i) {
            auto p = read_xls_document_properties(r.value());
            ASSERT_TRUE(p) << p.error().message();
            EXPECT_EQ(p->title, "Title");
            EXPECT_EQ(p->company, std::string(5000, 'c'));
        }
    }
    // Without the streams every field is absent.
    XlsReader plain_reader = open_xls_ok(book.file());
    // Missing property streams are a success with empty fields, unlike a stream that is there but
    // cannot be read.
    auto plain = read_xls_document_properties(plain_reader);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->title, std::nullopt);
    EXPECT_EQ(plain->company, std::nullopt);
    EXPECT_TRUE(plain->custom_properties.empty());
}

TEST(XlsPropertySets, AStreamThatCannotBeReadIsAnError) {
    XlsBook book;
    book.sheet("S", {});
    CfbWriter writer;
    // At 5000 bytes the stream is above the 4096-byte limit of the mini stream, so its sectors are
    // chained in the FAT, where the patch below breaks the chain.
    writer.add_stream("Workbook", book.stream()).add_stream("\x05SummaryInformation", Bytes(5000, 1));
    Bytes file = writer.build();
    // Send the property stream's chain past the end of the file.
    const std::uint32_t first = writer.layout().stream_chains[1].front();
    // Chain 1 belongs to the stream added second. The entry of its first sector now names
    // 0x00FFFFF0 as the next one, which is the 16777200 in the message.
    put_u32(file, writer.layout().fat_entry_offset(first), 0x00FFFFF0);
    auto r = open_xls(std::make_unique<platform::MemorySource>(file));
    // Opening still succeeds; the broken chain shows up when the properties are asked for.
    ASSERT_TRUE(r);
    auto p = read_xls_document_properties(r.value());
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message(), "Cfb error: Sector 16777200 points past end of file");
}

}  // namespace
}  // namespace lorvane::xls
