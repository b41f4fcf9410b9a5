#include "core/cfb_error.hpp"

#include <algorithm>

#include "platform/text_format.hpp"

namespace lorvane {

namespace {

std::string ole_message(const CfbReadError::Ole& e) {
    std::string out = "Invalid OLE (";
    const bool size_written = e.len <= 511;
    if (size_written) platform::format_into(out, "{} bytes is too small", e.len);
    if (e.signature) {
        if (size_written) out.append(", ");
        out.append("signature ");
        static constexpr char hex[] = "0123456789abcdef";
        const std::size_t shown = std::min<std::size_t>(e.len, 8);
        for (std::size_t i = 0; i < shown; ++i) {
            const std::uint8_t b = (*e.signature)[i];
            out.append("\\x");
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 0x0F]);
        }
        out.append(" invalid, not an office document?");
    }
    out.push_back(')');
    return out;
}

}  // namespace

std::string CfbReadError::message() const {
    switch (kind()) {
        case CfbReadErrorKind::Io:
            return platform::format("I/O error: {}", get<Io>()->error.message());
        case CfbReadErrorKind::Ole:
            return ole_message(*get<Ole>());
        case CfbReadErrorKind::EmptyRootDir:
            return "Empty Root directory";
        case CfbReadErrorKind::StreamNotFound:
            return platform::format("Cannot find {} stream", get<StreamNotFound>()->name);
        case CfbReadErrorKind::Invalid: {
            const Invalid& e = *get<Invalid>();
            return platform::format("Invalid {}, expecting {} found {}", e.name, e.expected, e.found);
        }
        case CfbReadErrorKind::CodePageNotFound:
            return platform::format("Codepage {} not found", get<CodePageNotFound>()->codepage);
        case CfbReadErrorKind::SectorBeyondEof:
            return platform::format("Sector {} points past end of file", get<SectorBeyondEof>()->id);
    }
    return {};
}

}  // namespace lorvane
