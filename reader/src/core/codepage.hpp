#pragma once
// Windows code-page numbers as text encodings, and the decoding of one BIFF
// string (UTF-16 or bytes in the workbook's code page) into UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/cfb_error.hpp"
#include "platform/result.hpp"
#include "platform/text_encoding.hpp"

namespace lorvane {

// The encoding a code-page number names; a number without one fails with
// CodePageNotFound ("Codepage {} not found").
Result<platform::TextEncoding, CfbReadError> encoding_for_codepage(std::uint16_t codepage);

// What decode_biff_text took from its input: characters are the string's own
// units (bytes, or UTF-16 units, so a surrogate pair counts two).
struct BiffTextCounts {
    std::size_t chars = 0;
    std::size_t bytes = 0;
    friend bool operator==(const BiffTextCounts&, const BiffTextCounts&) = default;
};

// Decodes at most `max_chars` characters of `bytes` and appends them to
// `out_text`.  `high_byte` is the BIFF8 flag: set, the text is UTF-16LE;
// clear, each byte is one character U+0000 to U+00FF; absent (BIFF2 to
// BIFF5), the bytes are in `encoding` (under a UTF-16 encoding each byte is
// one character, as when the flag is clear).  A leading byte-order mark
// selects its own encoding and is dropped.  Never fails: short input gives
// fewer characters, malformed input U+FFFD.
BiffTextCounts decode_biff_text(platform::TextEncoding encoding, std::span<const std::uint8_t> bytes,
                                std::size_t max_chars, std::string& out_text,
                                std::optional<bool> high_byte);

}  // namespace lorvane
