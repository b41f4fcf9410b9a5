#pragma once
// Opening test packages through every kind of byte source (source_kinds.hpp);
// all must agree.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "source_kinds.hpp"
#include "xlsx/reader.hpp"
#include "xlsx_package_writer.hpp"

namespace lorvane::testing {

// Opens the bytes through the chosen source.
inline Result<xlsx::XlsxReader, xlsx::XlsxReadError> open_xlsx_via(SourceKind kind,
                                                                 const std::vector<std::uint8_t>& bytes) {
    return xlsx::open_xlsx(open_source(kind, bytes));
}

inline Result<xlsx::XlsxReader, xlsx::XlsxReadError> open_xlsx_via(SourceKind kind, const ZipParts& parts) {
    return open_xlsx_via(kind, zip_bytes(parts));
}

// Opens through every source, each of which must succeed; the readers that
// opened, in the order of all_sources.
inline std::vector<xlsx::XlsxReader> open_all_ok(const ZipParts& parts) {
    std::vector<xlsx::XlsxReader> readers;
    for (const auto kind : all_sources) {
        auto r = open_xlsx_via(kind, parts);
        if (!r) {
            ADD_FAILURE() << source_name(kind) << ": " << r.error().message();
            continue;
        }
        readers.push_back(std::move(r).value());
    }
    return readers;
}

// Opens through every source, each of which must fail with this error.
inline void expect_open_error(const ZipParts& parts, std::size_t kind, const std::string& message) {
    for (const auto source : all_sources) {
        SCOPED_TRACE(source_name(source));
        auto r = open_xlsx_via(source, parts);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().index(), kind);
        EXPECT_EQ(r.error().message(), message);
    }
}

}  // namespace lorvane::testing
