/*
 * Turns the compound-file reader's error value into message text appended to the caller's string,
 * with the wording picked by the alternative the payload holds and the header error built by a
 * helper, since its text depends on two fields.
 */
#include "core/cfb_error.hpp"

#include <algorithm>

#include "platform/text_format.hpp"

namespace lorvane {

namespace {

void write_ole(std::string& out, const CfbReadError::Ole& e) {
    out.append("Invalid OLE (");
    // Fewer than 512 bytes is less than a whole header. The flag also decides whether the
    // signature clause needs a comma before it.
    const bool size_written = e.len <= 511;
    if (size_written) platform::format_into(out, "{} bytes is too small", e.len);
    if (e.signature) {
        if (size_written) out.append(", ");
        out.append("signature ");
        static constexpr char hex[] = "0123456789abcdef";
        // Signature bytes past len were not read, so they are not shown: len 3 with 50 4b 03 gives
        // \x50\x4b\x03.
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
}

}  // namespace

void CfbReadErrorVariants::write_message(std::string& out, const Payload& payload) {
    using platform::format_into;
    // std::visit compiles only if every alternative is handled, so a new error type needs a line
    // here.
    std::visit(platform::Overloaded{
                   [&](const Io& e) { format_into(out, "I/O error: {}", e.error.message()); },
                   [&](const Ole& e) { write_ole(out, e); },
                   [&](const EmptyRootDir&) { out.append("Empty Root directory"); },
                   [&](const StreamNotFound& e) { format_into(out, "Cannot find {} stream", e.name); },
                   [&](const Invalid& e) {
                       format_into(out, "Invalid {}, expecting {} found {}", e.name, e.expected, e.found);
                   },
                   [&](const CodePageNotFound& e) { format_into(out, "Codepage {} not found", e.codepage); },
                   [&](const SectorBeyondEof& e) { format_into(out, "Sector {} points past end of file", e.id); },
               },
               payload);
}

}  // namespace lorvane
