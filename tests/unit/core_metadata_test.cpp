// Workbook metadata records: defaults, custom properties, header-row option.

#include <gtest/gtest.h>

#include "core/metadata.hpp"

namespace lorvane {
namespace {

TEST(DocumentProperties, FreshRecordHasNothingSet) {
    DocumentProperties p;
    // The list deduces one pointer type from its entries, so it takes members of a single type. A
    // member left out of it goes unchecked.
    for (const auto* field :
         {&p.creator, &p.last_modified_by, &p.created, &p.modified, &p.title, &p.subject,
          &p.description, &p.keywords, &p.category, &p.content_status, &p.revision, &p.version,
          &p.application, &p.app_version, &p.company, &p.template_, &p.manager})
        EXPECT_FALSE(field->has_value());
    EXPECT_TRUE(p.custom_properties.empty());
}

TEST(DocumentProperties, RepeatedCustomNameKeepsLaterValue) {
    DocumentProperties p;
    p.set_custom_property("Client", "first");
    p.set_custom_property("Other", "x");
    // Setting "Client" again replaces its value instead of adding an entry, so three calls leave
    // two properties.
    p.set_custom_property("Client", "second");
    EXPECT_EQ(p.custom_properties.size(), 2u);
    EXPECT_EQ(p.custom_properties.find("Client")->second, "second");
}

TEST(HeaderRowOption, DefaultIsAllRows) {
    EXPECT_EQ(HeaderRowOption().kind(), HeaderRowOption::Kind::AllRows);
    EXPECT_EQ(HeaderRowOption(), HeaderRowOption::all_rows());
    const auto h = HeaderRowOption::start_at_row(5);
    EXPECT_EQ(h.kind(), HeaderRowOption::Kind::StartAtRow);
    EXPECT_EQ(h.row(), 5u);
    // Both sides have the kind StartAtRow, so this holds only if comparison looks at the row
    // number, 5 against 6, as well as the kind.
    EXPECT_NE(h, HeaderRowOption::start_at_row(6));
}

}  // namespace
}  // namespace lorvane
