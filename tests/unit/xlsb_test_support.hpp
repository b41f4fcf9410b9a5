#pragma once
// Opening xlsb test packages through every kind of byte source
// (source_kinds.hpp); all must agree.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "source_kinds.hpp"
#include "xlsb/reader.hpp"
#include "xlsb/sheet_range.hpp"
#include "xlsb_package_writer.hpp"

namespace lorvane::testing::xlsb {

using lorvane::xlsb::XlsbReader;
using lorvane::xlsb::XlsbReadError;

inline Result<XlsbReader, XlsbReadError> open_xlsb_via(SourceKind kind, const std::vector<std::uint8_t>& bytes) {
    return lorvane::xlsb::open_xlsb(open_source(kind, bytes));
}

// Opens through every source, each of which must succeed.
inline std::vector<XlsbReader> open_all_ok(const ZipParts& parts) {
    std::vector<XlsbReader> readers;
    const auto bytes = zip_bytes(parts);
    for (const auto kind : all_sources) {
        auto r = open_xlsb_via(kind, bytes);
        if (!r) {
            ADD_FAILURE() << source_name(kind) << ": " << r.error().message();
            continue;
        }
        readers.push_back(std::move(r).value());
    }
    return readers;
}

// Opens through every source, each of which must fail with this message.
inline void expect_open_error(const ZipParts& parts, const std::string& message) {
    const auto bytes = zip_bytes(parts);
    for (const auto source : all_sources) {
        SCOPED_TRACE(source_name(source));
        auto r = open_xlsb_via(source, bytes);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), message);
    }
}

// The first sheet's range through every source; they must agree.
inline CellRange<CellData> read_sheet(const ZipParts& parts, const std::string& name = "Sheet1") {
    std::optional<CellRange<CellData>> first;
    for (auto& reader : open_all_ok(parts)) {
        auto range = lorvane::xlsb::sheet_range_by_name(reader, name);
        if (!range) {
            ADD_FAILURE() << range.error().message();
            return {};
        }
        if (!first) {
            first = std::move(range).value();
            continue;
        }
        EXPECT_EQ(range->start(), first->start());
        EXPECT_EQ(range->end(), first->end());
        EXPECT_TRUE(std::equal(range->cells().begin(), range->cells().end(), first->cells().begin(),
                               first->cells().end()));
    }
    return first ? std::move(*first) : CellRange<CellData>();
}

// The error of reading the sheet, the same through every source.
inline std::string sheet_error(const ZipParts& parts, const std::string& name = "Sheet1") {
    std::optional<std::string> first;
    for (auto& reader : open_all_ok(parts)) {
        auto range = lorvane::xlsb::sheet_range_by_name(reader, name);
        if (range) {
            ADD_FAILURE() << "the sheet was read";
            return {};
        }
        if (!first) first = range.error().message();
        EXPECT_EQ(range.error().message(), *first);
    }
    return first.value_or("");
}

}  // namespace lorvane::testing::xlsb
