// Decodes the input as BIFF text in every mode and encoding: the first byte
// picks the code page and the mode, the rest is the text.  The result must
// always be well-formed UTF-8 and the counts must stay inside the input.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/codepage.hpp"
#include "platform/utf8.hpp"

namespace {
constexpr std::uint16_t codepages[] = {
    866,   874,   932,   936,   949,   950,   1200,  1201,  1250,  1251,  1252,  1253,  1254,
    1255,  1256,  1257,  1258,  10000, 10007, 20866, 21866, 20932, 28592, 28593, 28594, 28595,
    28596, 28597, 28598, 28600, 28603, 28604, 28605, 28606, 38598, 50220, 50225, 54936, 65001,
};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lorvane;
    if (size < 2) return 0;
    const std::uint8_t pick = data[0];
    const std::uint16_t cp = codepages[pick % std::size(codepages)];
    const std::uint8_t mode = static_cast<std::uint8_t>(pick / std::size(codepages) % 3);
    const std::optional<bool> high_byte = mode == 0 ? std::nullopt : std::optional<bool>(mode == 1);
    const std::span<const std::uint8_t> text(data + 2, size - 2);
    const std::size_t max_chars = data[1] == 0xFF ? text.size() : data[1];
    std::string out;
    const BiffTextCounts n = decode_biff_text(encoding_for_codepage(cp).value(), text, max_chars, out, high_byte);
    if (n.bytes > text.size() || n.chars > max_chars) __builtin_trap();
    if (!platform::is_valid_utf8(out)) __builtin_trap();
    return 0;
}
