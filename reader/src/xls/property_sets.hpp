#pragma once
// The document properties of a legacy workbook: the OLE property-set
// streams "\x05SummaryInformation" and "\x05DocumentSummaryInformation" of
// its compound file.  Reading them never fails: whatever a stream does not
// hold readably is left out.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/metadata.hpp"

namespace lorvane::xls {

// A section's format identifier, as its 16 bytes lie in the stream.
using PropertySetFmtid = std::array<std::uint8_t, 16>;

// F29F85E0-4FF9-1068-AB91-08002B27B3D9
inline constexpr PropertySetFmtid summary_information_fmtid = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                                               0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
// D5CDD502-2E9C-101B-9397-08002B2CF9AE
inline constexpr PropertySetFmtid document_summary_information_fmtid = {
    0x02, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10, 0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};
// D5CDD505-2E9C-101B-9397-08002B2CF9AE
inline constexpr PropertySetFmtid user_defined_properties_fmtid = {
    0x05, 0xD5, 0xCD, 0xD5, 0x9C, 0x2E, 0x1B, 0x10, 0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE};

// One section of a property-set stream: its bytes (cut at the end of the
// stream) and the code page of its 8-bit strings.
struct PropertySection {
    std::span<const std::uint8_t> bytes;
    std::uint16_t codepage = 1200;
};

// The first of the stream's first two sections that has this identifier.
std::optional<PropertySection> find_property_section(std::span<const std::uint8_t> stream,
                                                     const PropertySetFmtid& fmtid);

// The text of the value at `offset` of the section (numbers in decimal,
// strings decoded, times as "YYYY-MM-DDTHH:MM:SSZ"); none for a value that
// does not fit the section, of a type without a text, or a zero time.
std::optional<std::string> decode_property_value(const PropertySection& section, std::uint32_t offset);
// The bytes of a VT_LPSTR in the section's code page, trailing NULs removed.
std::string decode_property_string(std::span<const std::uint8_t> bytes, std::uint16_t codepage);
// The UTF-16LE units of a VT_LPWSTR, trailing NULs removed.
std::string decode_property_wide_string(std::span<const std::uint8_t> bytes);

// Fill the fields each stream gives into `properties`.
void parse_summary_information(std::span<const std::uint8_t> stream, DocumentProperties& properties);
void parse_document_summary_information(std::span<const std::uint8_t> stream, DocumentProperties& properties);

}  // namespace lorvane::xls
