#include "core/vba_error.hpp"

#include "platform/text_format.hpp"

namespace lorvane {

std::string VbaReadError::message() const {
    using platform::format;
    switch (kind()) {
        case VbaReadErrorKind::Cfb: return format("Cfb error: {}", get<Cfb>()->error.message());
        case VbaReadErrorKind::Io: return format("I/O error: {}", get<Io>()->error.message());
        case VbaReadErrorKind::ModuleNotFound:
            return format("Cannot find module '{}'", get<ModuleNotFound>()->name);
        case VbaReadErrorKind::Unknown: {
            const Unknown& e = *get<Unknown>();
            return format("Unknown {} '{}'", e.typ, e.val);
        }
        case VbaReadErrorKind::LibId: return "Unexpected libid format";
        case VbaReadErrorKind::InvalidRecordId: {
            const InvalidRecordId& e = *get<InvalidRecordId>();
            return format("Invalid record id: expecting {} found {}", e.expected, e.found);
        }
    }
    return {};
}

std::string vba_error_message(const VbaReadError& error) { return error.message(); }

}  // namespace lorvane
