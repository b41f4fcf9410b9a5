#pragma once
// Opening xlsb test packages through every kind of byte source: from memory,
// from a file, and through a source that hands out 31 bytes a read and hides
// its bytes; all must agree.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_source.hpp"
#include "test_support.hpp"
#include "xlsb/reader.hpp"
#include "xlsb/sheet_range.hpp"
#include "xlsb_package_writer.hpp"

namespace lorvane::testing::xlsb {

using lorvane::xlsb::XlsbReader;
using lorvane::xlsb::XlsbReadError;

enum class SourceKind { Memory, File, Trickle };

inline const char* source_name(SourceKind kind) {
    switch (kind) {
        case SourceKind::Memory: return "memory";
        case SourceKind::File: return "file";
        case SourceKind::Trickle: return "trickle";
    }
    return "";
}

inline constexpr SourceKind all_sources[] = {SourceKind::Memory, SourceKind::File, SourceKind::Trickle};

inline std::unique_ptr<platform::ByteSource> source_of(SourceKind kind, const std::vector<std::uint8_t>& bytes) {
    if (kind == SourceKind::Memory) return std::make_unique<platform::MemorySource>(bytes);
    if (kind == SourceKind::Trickle) return std::make_unique<lorvane::test::TrickleSource>(bytes);
    // The open descriptor keeps the file readable once it is removed.
    lorvane::test::TempFile file(bytes);
    auto source = platform::FileSource::open(file.path());
    if (!source) throw std::runtime_error("cannot open " + file.path());
    return std::move(source).value();
}

inline Result<XlsbReader, XlsbReadError> open_xlsb_via(SourceKind kind, const std::vector<std::uint8_t>& bytes) {
    return lorvane::xlsb::open_xlsb(source_of(kind, bytes));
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
