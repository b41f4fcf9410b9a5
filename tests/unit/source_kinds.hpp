#pragma once
// The byte sources a package is read through in tests: from memory, from a
// file, and through a source that hands out 31 bytes a read and hides its
// bytes (so every buffer boundary is crossed); all must agree.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/byte_source.hpp"
#include "test_support.hpp"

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

// The bytes behind the chosen source.  The file is removed when this
// returns: the open descriptor keeps it readable for the source's lifetime.
inline std::unique_ptr<platform::ByteSource> open_source(SourceKind kind, const std::vector<std::uint8_t>& bytes) {
    if (kind == SourceKind::Memory) return std::make_unique<platform::MemorySource>(bytes);
    if (kind == SourceKind::Trickle) return std::make_unique<lorvane::test::TrickleSource>(bytes);
    lorvane::test::TempFile file(bytes);
    auto source = platform::FileSource::open(file.path());
    if (!source) throw std::runtime_error("cannot open " + file.path());
    return std::move(source).value();
}

}  // namespace lorvane::testing
