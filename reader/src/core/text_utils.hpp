#pragma once
// Small text helpers of the readers: column letters for formula text, the
// "_xHHHH_" character escapes of Office Open XML text, and trimming.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lorvane {

// Appends the letters of a zero-based column: 0 "A", 25 "Z", 26 "AA", ...
void write_column_letters(std::uint32_t column, std::string& out);

// A text that is either a view of the caller's input (nothing needed
// changing) or a string of its own.  Moving it keeps view() correct.
class MaybeOwnedText {
public:
    explicit MaybeOwnedText(std::string_view borrowed) noexcept : borrowed_(borrowed) {}
    explicit MaybeOwnedText(std::string owned) noexcept
        : owned_(std::move(owned)), is_owned_(true) {}

    std::string_view view() const noexcept {
        return is_owned_ ? std::string_view(owned_) : borrowed_;
    }
    bool is_borrowed() const noexcept { return !is_owned_; }
    std::string into_string() && {
        return is_owned_ ? std::move(owned_) : std::string(borrowed_);
    }

private:
    std::string owned_;
    std::string_view borrowed_;
    bool is_owned_ = false;
};

struct XEscape {
    std::size_t position;
    std::uint16_t value;

    friend bool operator==(const XEscape&, const XEscape&) = default;
};

// The value of a "_xHHHH_" escape (lower-case x, four hex digits in either
// case) starting exactly at `position`.
std::optional<std::uint16_t> parse_x_escape_at(std::string_view text, std::size_t position) noexcept;

// The first valid escape at or after `from`.
std::optional<XEscape> find_x_escape(std::string_view text, std::size_t from) noexcept;

// The text with its escapes replaced by their characters (a surrogate pair
// written as two escapes is one character; a lone surrogate is U+FFFD).  A
// text without escapes comes back as a view of the input, not a copy: the
// result must not outlive the input.
MaybeOwnedText decode_x_escapes(std::string_view text);

// The UTF-8 text without the Unicode White_Space characters at either end
// (a malformed sequence is no white space).
std::string_view trim_white_space(std::string_view text) noexcept;

}  // namespace lorvane
