/*
 * Builds each IoError through a named constructor that fixes its kind, with an OS code of 0 unless
 * an errno supplied it.
 */
#include "platform/io_error.hpp"

#include <cstring>

#include "platform/text_format.hpp"

namespace lorvane::platform {

IoError IoError::from_errno(int code) {
    // strerror is not thread-safe; strerror_r's GNU form returns the text.
    char buf[256];
    // The text may be a static string that leaves buf untouched, so read it through the returned
    // pointer.
    const char* text = strerror_r(code, buf, sizeof buf);
    return IoError(IoErrorKind::Os, code, format("{} (os error {})", text, code));
}

IoError IoError::unexpected_eof() {
    return IoError(IoErrorKind::UnexpectedEof, 0, "failed to fill whole buffer");
}

IoError IoError::invalid_input(std::string text) {
    return IoError(IoErrorKind::InvalidInput, 0, std::move(text));
}

IoError IoError::other(std::string text) {
    return IoError(IoErrorKind::Other, 0, std::move(text));
}

}  // namespace lorvane::platform
