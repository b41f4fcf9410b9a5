// Part-name map: case-insensitive lookup, "\" separators, entry-name decoding.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/part_names.hpp"

namespace lorvane {
namespace {

TEST(PartNames, ResolvesByCaseAndSeparator) {
    const std::vector<std::string_view> entries = {
        "[Content_Types].xml", "xl/Workbook.xml", "xl\\worksheets\\Sheet1.xml", "docProps/core.xml",
    };
    const auto map = build_part_name_map(entries);
    EXPECT_EQ(map.size(), 4u);
    struct Case {
        std::string request;
        std::string stored;
    };
    const std::vector<Case> cases = {
        {"xl/workbook.xml", "xl/Workbook.xml"},
        {"XL/WORKBOOK.XML", "xl/Workbook.xml"},
        {"xl/worksheets/sheet1.xml", "xl\\worksheets\\Sheet1.xml"},
        {"[content_types].xml", "[Content_Types].xml"},
        // "\" in a request is not read as "/", so it matches nothing
        {"xl\\workbook.xml", "xl\\workbook.xml"},
        {"xl/styles.xml", "xl/styles.xml"},
        {"Xl/Missing.XML", "Xl/Missing.XML"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_part_name(map, c.request), c.stored) << c.request;
}

TEST(PartNames, EmptyMapGivesRequestUnchanged) {
    EXPECT_EQ(resolve_part_name(PartNameMap(), "Xl/Workbook.xml"), "Xl/Workbook.xml");
}

TEST(PartNames, LaterEntryWithSameKeyWins) {
    const std::vector<std::string> entries = {"xl/workbook.xml", "XL\\Workbook.xml"};
    const auto map = build_part_name_map(entries);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(resolve_part_name(map, "xl/workbook.xml"), "XL\\Workbook.xml");
}

TEST(PartNames, NamesDecodeAsUtf8OrCp437) {
    // "é" in UTF-8 stays as it is; the lone byte 0x82 (CP437 "é") is decoded;
    // non-ASCII letters are not lower-cased.
    const std::vector<std::string> entries = {"xl/Caf\xC3\xA9.xml", "xl/Th\x82.xml", "xl/\xC3\x89t\xC3\xA9.xml"};
    const auto map = build_part_name_map(entries);
    EXPECT_EQ(resolve_part_name(map, "XL/CAF\xC3\xA9.XML"), "xl/Caf\xC3\xA9.xml");
    EXPECT_EQ(resolve_part_name(map, "xl/th\xC3\xA9.xml"), "xl/Th\xC3\xA9.xml");
    EXPECT_EQ(resolve_part_name(map, "xl/\xC3\x89t\xC3\xA9.xml"), "xl/\xC3\x89t\xC3\xA9.xml");
    EXPECT_EQ(map.count("xl/\xC3\xA9t\xC3\xA9.xml"), 0u);
}

}  // namespace
}  // namespace lorvane
