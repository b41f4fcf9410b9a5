#pragma once
// Opening test packages through both byte sources: every fixture is read
// once from memory and once from a file, and both must agree.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/byte_source.hpp"
#include "xlsx/reader.hpp"
#include "xlsx_package_writer.hpp"

namespace lorvane::testing {

enum class SourceKind { Memory, File };

inline const char* source_name(SourceKind kind) { return kind == SourceKind::Memory ? "memory" : "file"; }

inline constexpr SourceKind both_sources[] = {SourceKind::Memory, SourceKind::File};

// Opens the bytes through the chosen source.  The file is removed at once:
// the open descriptor keeps it readable for the reader's lifetime.
inline Result<xlsx::XlsxReader, xlsx::XlsxReadError> open_xlsx_via(SourceKind kind,
                                                                 const std::vector<std::uint8_t>& bytes) {
    if (kind == SourceKind::Memory)
        return xlsx::open_xlsx(std::make_unique<platform::MemorySource>(bytes));
    TempFile file(bytes);
    auto source = platform::FileSource::open(file.path());
    if (!source) throw std::runtime_error("cannot open " + file.path());
    return xlsx::open_xlsx(std::move(source).value());
}

inline Result<xlsx::XlsxReader, xlsx::XlsxReadError> open_xlsx_via(SourceKind kind, const ZipParts& parts) {
    return open_xlsx_via(kind, zip_bytes(parts));
}

}  // namespace lorvane::testing
