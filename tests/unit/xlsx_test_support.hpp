#pragma once
// Opening test packages through every kind of byte source: from memory, from
// a file, and through a source that hands out 31 bytes a read and hides its
// bytes (so every buffer boundary is crossed); all must agree.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_source.hpp"
#include "xlsx/reader.hpp"
#include "xlsx_package_writer.hpp"

namespace lorvane::testing {

enum class SourceKind { Memory, File, Trickle };

inline const char* source_name(SourceKind kind) {
    switch (kind) {
        case SourceKind::Memory: return "memory";
        case SourceKind::File: return "file";
        case SourceKind::Trickle: return "trickle";
    }
    return "";
}

// The two sources the library is given in use.
inline constexpr SourceKind both_sources[] = {SourceKind::Memory, SourceKind::File};
inline constexpr SourceKind all_sources[] = {SourceKind::Memory, SourceKind::File, SourceKind::Trickle};

// Opens the bytes through the chosen source.  The file is removed when this
// returns: the open descriptor keeps it readable for the reader's lifetime.
inline Result<xlsx::XlsxReader, xlsx::XlsxReadError> open_xlsx_via(SourceKind kind,
                                                                 const std::vector<std::uint8_t>& bytes) {
    if (kind == SourceKind::Memory)
        return xlsx::open_xlsx(std::make_unique<platform::MemorySource>(bytes));
    if (kind == SourceKind::Trickle) return xlsx::open_xlsx(std::make_unique<lorvane::test::TrickleSource>(bytes));
    TempFile file(bytes);
    auto source = platform::FileSource::open(file.path());
    if (!source) throw std::runtime_error("cannot open " + file.path());
    return xlsx::open_xlsx(std::move(source).value());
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
