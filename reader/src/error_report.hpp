#pragma once
// What kind of failure a library error is, as a caller that tells failures
// apart (the Python module's exception classes) sees it, and the text that
// goes with it.  Every format's error is read the same way, by the variants
// it has, so no caller needs to know which formats exist.

#include <cstdint>
#include <string>

#include "workbook_error.hpp"

namespace lorvane {

enum class ErrorCategory : std::uint8_t {
    Io,                 // the platform's I/O error text
    Zip,                // the ZIP archive reader's text
    Xml,                // the XML parser's or the attribute scanner's text, or an expected end tag's bare name
    Password,           // the reader's own text
    WorksheetNotFound,  // the bare sheet name
    TableNotFound,      // the bare table name
    Other,              // the reader's own text, or the whole message of a library-level error
};

struct ErrorReport {
    ErrorCategory category = ErrorCategory::Other;
    std::string text;

    friend bool operator==(const ErrorReport&, const ErrorReport&) = default;
};

// A format reader's error is reported by its own variant with its own text,
// without the "Xlsx error: " style prefix; Vba, Deserialize and Message
// errors with their whole message.
ErrorReport report_error(const WorkbookError& error);

}  // namespace lorvane
