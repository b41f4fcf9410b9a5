// Opens each xlsb file named on the command line, reads every sheet and the
// document properties, and prints one JSON line per file: the sheets with
// their kind, visibility and cells (row, column, type, value), the defined
// names, the title and creator, or the first error.  Used to compare real workbooks cell by cell
// with another reader (bench/xlsb_compare.py) and to sweep a corpus under
// the sanitizers.
//
//   xlsb_dump FILE...

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "core/cell.hpp"
#include "platform/byte_source.hpp"
#include "xlsb/doc_properties.hpp"
#include "xlsb/reader.hpp"
#include "xlsb/sheet_range.hpp"

using namespace lorvane;

namespace {

// Returns the text with its surrounding quotes. Bytes from 0x80 up are copied as they are, so
// UTF-8 input stays UTF-8.
std::string json_text(std::string_view s) {
    std::string out = "\"";
    for (const char ch : s) {
        // Where char is signed, a byte of 0x80 or more would be negative and pass the test for
        // control characters below; the unsigned copy prevents that.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string json_number(double v) {
    // JSON has no number form for infinities and NaN, so these are written as quoted strings to
    // keep the line parseable.
    if (!std::isfinite(v)) return json_text(std::to_string(v));
    char buf[32];
    // Seventeen significant digits are enough to read back the same double, at the price of longer
    // output: 0.1 prints as 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Yields the last two elements of a cell's array, type and value, without brackets; main puts the
// position before them and closes the array. Integers and floats share the mark "n". The default
// case reads the cell as text, so empty cells must be skipped before the call.
std::string cell_json(const CellData& cell) {
    switch (cell.tag()) {
        case CellDataTag::Int: return "\"n\"," + std::to_string(cell.as_int());
        case CellDataTag::Float: return "\"n\"," + json_number(cell.as_float());
        case CellDataTag::SerialDateTime: return "\"d\"," + json_number(cell.as_serial_date().value);
        case CellDataTag::Bool: return std::string("\"b\",") + (cell.as_bool() ? "true" : "false");
        case CellDataTag::Error: return "\"e\"," + json_text(cell_error_text(cell.as_error()));
        default: return "\"s\"," + json_text(cell.as_text().view());
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        // The object is opened here and left open. Each way out of the loop body has to add the
        // closing brace, and the error exits below do so in their format strings.
        std::string line = "{\"file\":" + json_text(argv[i]);
        auto source = platform::FileSource::open(argv[i]);
        if (!source) {
            std::printf("%s,\"error\":%s}\n", line.c_str(), json_text(source.error().message()).c_str());
            continue;
        }
        auto reader = xlsb::open_xlsb(std::move(source).value());
        if (!reader) {
            std::printf("%s,\"error\":%s}\n", line.c_str(), json_text(reader.error().message()).c_str());
            continue;
        }
        xlsb::XlsbReader& r = reader.value();
        line += ",\"names\":[";
        for (std::size_t n = 0; n < r.metadata.names.size(); ++n)
            line += (n ? ",[" : "[") + json_text(r.metadata.names[n].name) + "," +
                    json_text(r.metadata.names[n].formula) + "]";
        line += "],\"sheets\":[";
        for (std::size_t s = 0; s < r.metadata.sheets.size(); ++s) {
            // The entry is copied, so what is used below does not depend on the reader's list
            // while the reader serves the request.
            const SheetInfo info = r.metadata.sheets[s];
            line += (s ? ",{" : "{") + std::string("\"name\":") + json_text(info.name) +
                    ",\"kind\":" + std::to_string(static_cast<int>(info.typ)) +
                    ",\"visible\":" + std::to_string(static_cast<int>(info.visible));
            auto range = xlsb::sheet_range_by_name(r, info.name);
            if (!range) {
                // An unreadable sheet has an "error" key in place of "cells". Its object is closed
                // here because the continue skips the closing text at the end of the loop.
                line += ",\"error\":" + json_text(range.error().message()) + "}";
                continue;
            }
            line += ",\"cells\":[";
            // Empty cells are skipped, so neither row nor col tells whether a comma is due; this
            // flag does, across all rows of the sheet.
            bool first = true;
            for (std::uint32_t row = 0; row < range->height(); ++row) {
                const auto cells = range->row(row);
                for (std::uint32_t col = 0; col < cells.size(); ++col) {
                    if (cells[col].is_empty()) continue;
                    line += first ? "[" : ",[";
                    first = false;
                    line += std::to_string(range->start().row + row) + "," +
                            std::to_string(range->start().column + col) + "," + cell_json(cells[col]) + "]";
                }
            }
            line += "]}";
        }
        line += "]";
        const auto props = xlsb::read_document_properties(r);
        if (!props) {
            line += ",\"properties_error\":" + json_text(props.error().message());
        } else {
            // A missing property becomes null while an empty one becomes a pair of quotes, so a
            // comparison can tell the two apart.
            const auto text = [](const std::optional<std::string>& v) { return v ? json_text(*v) : "null"; };
            line += ",\"title\":" + text(props->title) + ",\"creator\":" + text(props->creator);
        }
        line += "}";
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
