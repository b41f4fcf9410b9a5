#pragma once
// The shared-strings table and the text of one string element (an "si" of
// that table or an "is" inline string of a cell): the t elements of its
// runs joined, phonetic runs left out.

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

// Called just after the start tag of a string element whose raw name
// (prefix included) is closing_name; reads up to and including its end tag
// and leaves the element's text in `text` (replacing what it held).
// closing_name may be a view of the start event.  Reusing one `text` for
// many elements keeps its capacity, so reading allocates nothing per call.
Result<void, XlsxReadError> read_rich_text(platform::XmlReader& xml, std::string_view closing_name,
                                           std::string& text);

}  // namespace lorvane::xlsx
