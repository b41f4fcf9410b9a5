#pragma once
// The platform's I/O error: what the C library reported (an errno), or one of
// the few conditions the library itself detects while reading (a source that
// ends before an exact read is filled).  Its message() is the text that every
// component error wraps as "I/O error: {}", and the Python module raises as
// the single argument of OSError.

#include <string>

namespace lorvane::platform {

enum class IoErrorKind : unsigned char {
    Os,             // errno from the C library
    UnexpectedEof,  // an exact read met the end of its source
    InvalidInput,   // an argument the operation cannot use (a seek before 0)
    Other,          // any other condition, described by its text
};

class IoError {
public:
    IoError() = default;

    static IoError from_errno(int code);
    static IoError unexpected_eof();
    static IoError invalid_input(std::string text);
    static IoError other(std::string text);

    IoErrorKind kind() const noexcept { return kind_; }
    int os_code() const noexcept { return os_code_; }
    const std::string& message() const noexcept { return text_; }

    friend bool operator==(const IoError& a, const IoError& b) {
        return a.kind_ == b.kind_ && a.os_code_ == b.os_code_ && a.text_ == b.text_;
    }

private:
    IoError(IoErrorKind kind, int code, std::string text)
        : kind_(kind), os_code_(code), text_(std::move(text)) {}

    IoErrorKind kind_ = IoErrorKind::Other;
    int os_code_ = 0;
    std::string text_;
};

}  // namespace lorvane::platform
