#pragma once
// The shared-strings table and the text of one string element (an "si" of
// that table or an "is" inline string of a cell): the t elements of its
// runs joined, phonetic runs left out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "platform/xml.hpp"
#include "xlsx/error.hpp"

namespace lorvane::xlsx {

struct XlsxReader;

// Reads "{folder}sharedStrings.xml" into reader.strings; an absent part
// leaves the table empty.
Result<void, XlsxReadError> read_shared_strings(XlsxReader& reader);

// How many entries to reserve for a declared uniqueCount.  The count is a
// hint only: the reservation is bounded by what a part of the declared
// decompressed size could hold (an entry takes at least "<si/>") and by a
// small multiple of the bytes the archive stores for it, so neither a forged
// count nor a forged size makes opening reserve memory the file does not
// justify; a table beyond that grows as entries arrive.
std::size_t shared_strings_reservation(std::uint64_t unique_count, std::uint64_t declared_size,
                                       std::uint64_t stored_size) noexcept;

// Called just after the start tag of a string element whose raw name
// (prefix included) is closing_name; reads up to and including its end tag
// and leaves the element's text in `text` (replacing what it held).
// closing_name may be a view of the start event.  Reusing one `text` for
// many elements keeps its capacity, so reading allocates nothing per call.
// With saw_merge_cells, sets it when a "mergeCells" start tag is inside
// (for the sheet reader, which reads on after the cells).
Result<void, XlsxReadError> read_rich_text(platform::XmlReader& xml, std::string_view closing_name,
                                           std::string& text, bool* saw_merge_cells = nullptr);

}  // namespace lorvane::xlsx
