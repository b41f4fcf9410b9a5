/*
 * Turns the payload of a VBA read error into its message text, choosing the wording by the
 * alternative the variant holds.
 */
#include "core/vba_error.hpp"

#include "platform/text_format.hpp"

namespace lorvane {

void VbaReadErrorVariants::write_message(std::string& out, const Payload& payload) {
    using platform::format_into;
    // Each alternative of Payload has its own lambda and there is no catch-all, so an alternative
    // added without one fails to compile. Text is appended, so what out already holds stays.
    std::visit(platform::Overloaded{
                   [&](const Cfb& e) { format_into(out, "Cfb error: {}", e.error); },
                   [&](const Io& e) { format_into(out, "I/O error: {}", e.error.message()); },
                   [&](const ModuleNotFound& e) { format_into(out, "Cannot find module '{}'", e.name); },
                   [&](const Unknown& e) { format_into(out, "Unknown {} '{}'", e.typ, e.val); },
                   [&](const LibId&) { out.append("Unexpected libid format"); },
                   [&](const InvalidRecordId& e) {
                       format_into(out, "Invalid record id: expecting {} found {}", e.expected, e.found);
                   },
               },
               payload);
}

}  // namespace lorvane
