/*
 * Builds small OpenDocument packages out of strings and opens them in several ways at once. The
 * string helpers nest: cells go into rows, rows into tables, tables into a content part, and that
 * into a ZipParts list which a test may still change. The opening helpers zip the list once, read
 * the same bytes through each source kind and report differences as gtest failures. Markup is
 * pasted in unescaped, and an `attrs` argument must start with a space because it follows the
 * element name or another attribute directly.
 */
#pragma once
// OpenDocument spreadsheet packages for tests: the usual members around a
// content part that a test writes, opened through every kind of byte source
// (memory, file, and 31 bytes a read), which must all agree.
//
//   auto parts = ods_parts(table("Data", row(cell_float("1.5"))));
//   auto reader = open_ods_all_ok(parts);

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ods/reader.hpp"
#include "xlsx_package_writer.hpp"
#include "xlsx_range_text.hpp"
#include "xlsx_test_support.hpp"

namespace lorvane::testing {

// Starts with a space so that it can follow an element name directly; the adjacent literals join
// into one string at compile time.
inline constexpr std::string_view ods_namespaces =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
    R"( xmlns:calcext="urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0")";

// `entries` is pasted after the two fixed entries, so it must hold whole manifest:file-entry
// elements; left empty, the manifest names just the package root and content.xml.
inline std::string ods_manifest(std::string_view entries = {}) {
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>)"
                       R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">)"
                       R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>)"
                       R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)") +
           std::string(entries) + "</manifest:manifest>";
}

// A content part whose spreadsheet body is `body` (tables, named
// expressions), with `styles` as its automatic styles.
inline std::string ods_content(std::string_view body, std::string_view styles = {}) {
    // The first literal stops before the `>` of the root tag so that the namespace declarations
    // land inside it.
    return R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content)" + std::string(ods_namespaces) +
           R"(><office:automatic-styles>)" + std::string(styles) +
           R"(</office:automatic-styles><office:body><office:spreadsheet>)" + std::string(body) +
           "</office:spreadsheet></office:body></office:document-content>";
}

// A name with a quote or an ampersand must come already escaped. One table-column is written
// however many cells the rows hold.
inline std::string ods_table(std::string_view name, std::string_view rows, std::string_view attrs = {}) {
    return R"(<table:table table:name=")" + std::string(name) + "\"" + std::string(attrs) +
           R"(><table:table-column/>)" + std::string(rows) + "</table:table>";
}

// For example, attrs of ` table:number-rows-repeated="3"` gives one row element that stands for
// three rows.
inline std::string ods_row(std::string_view cells, std::string_view attrs = {}) {
    return "<table:table-row" + std::string(attrs) + ">" + std::string(cells) + "</table:table-row>";
}

// A cell with these attributes and this content ("" writes it self-closed).
inline std::string ods_cell(std::string_view attrs, std::string_view content = {}) {
    if (content.empty()) return "<table:table-cell" + std::string(attrs) + "/>";
    return "<table:table-cell" + std::string(attrs) + ">" + std::string(content) + "</table:table-cell>";
}
// The same text goes into the value attribute and the paragraph, and it is not parsed, so a test
// can also write a malformed number.
inline std::string float_cell(std::string_view v) {
    return ods_cell(R"( office:value-type="float" office:value=")" + std::string(v) + "\"",
                    "<text:p>" + std::string(v) + "</text:p>");
}
// Takes markup, not text. An empty argument reaches ods_cell as empty content and gives a
// self-closed cell that still has its string type.
inline std::string string_cell(std::string_view paragraphs) {
    return ods_cell(R"( office:value-type="string")", paragraphs);
}
// Unlike string_cell, an empty text still writes an empty paragraph, so the cell is not
// self-closed.
inline std::string text_cell(std::string_view text) { return string_cell("<text:p>" + std::string(text) + "</text:p>"); }
// Writes one element with a repeat count, not n elements: 3 gives a single cell repeated three
// times.
inline std::string empty_cells(unsigned n) {
    return ods_cell(R"( table:number-columns-repeated=")" + std::to_string(n) + "\"");
}

// The members of a spreadsheet package, mimetype first.
inline ZipParts ods_parts(std::string content, std::string manifest = ods_manifest()) {
    return {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
            {"META-INF/manifest.xml", std::move(manifest)},
            {"content.xml", std::move(content)}};
}
// A package whose one spreadsheet body is `body`.
inline ZipParts ods_body(std::string_view body, std::string_view styles = {}) {
    // Keeps the default manifest; a test that needs its own manifest entries calls ods_parts
    // instead.
    return ods_parts(ods_content(body, styles));
}

inline Result<ods::OdsReader, ods::OdsReadError> open_ods_via(SourceKind kind, const std::vector<std::uint8_t>& bytes) {
    if (kind == SourceKind::Memory) return ods::open_ods(std::make_unique<platform::MemorySource>(bytes));
    if (kind == SourceKind::Trickle) return ods::open_ods(std::make_unique<lorvane::test::TrickleSource>(bytes));
    // Any kind other than the two above is read from a file. The TempFile is a local, so it lives
    // until open_ods has returned its result.
    TempFile file(bytes);
    auto source = platform::FileSource::open(file.path());
    // A file that can't be opened is a failure of the test's set-up, so it is thrown and not mixed
    // with the reader's own errors.
    if (!source) throw std::runtime_error("cannot open " + file.path());
    return ods::open_ods(std::move(source).value());
}

// The reader every source gives; the sources must agree on the sheets.
inline ods::OdsReader open_ods_all_ok(const ZipParts& parts) {
    const auto bytes = zip_bytes(parts);
    std::optional<ods::OdsReader> first;
    for (const auto kind : all_sources) {
        SCOPED_TRACE(source_name(kind));
        auto r = open_ods_via(kind, bytes);
        // ADD_FAILURE lets the loop go on to the other sources, and unlike the ASSERT macros it
        // may stand in a function that returns a value.
        if (!r) {
            ADD_FAILURE() << r.error().message();
            continue;
        }
        // The first reader that opens becomes the reference for the later ones; it is moved out of
        // `r`, which is not used again in this pass.
        if (!first) {
            first = std::move(r).value();
            continue;
        }
        EXPECT_EQ(r.value().metadata.sheets, first->metadata.sheets);
        EXPECT_EQ(r.value().metadata.names, first->metadata.names);
        for (const auto& [name, sheet] : first->sheets) {
            const auto other = r.value().sheets.find(name);
            if (other == r.value().sheets.end()) {
                ADD_FAILURE() << "no sheet " << name;
                continue;
            }
            EXPECT_EQ(range_rows(other->second.values_range()), range_rows(sheet.values_range()));
        }
    }
    // With no reader to return, only an exception can end the call; the failures of the single
    // sources are already recorded.
    if (!first) throw std::runtime_error("no source opened the package");
    return std::move(*first);
}

// The error every source gives.
inline ods::OdsReadError open_ods_error(const ZipParts& parts) {
    const auto bytes = zip_bytes(parts);
    std::optional<ods::OdsReadError> first;
    for (const auto kind : all_sources) {
        SCOPED_TRACE(source_name(kind));
        auto r = open_ods_via(kind, bytes);
        if (r) {
            ADD_FAILURE() << "opened";
            continue;
        }
        // Later errors are compared by message, so two errors with the same text count as equal.
        if (!first) first = r.error();
        else EXPECT_EQ(r.error().message(), first->message());
    }
    // Reached only when no source failed, which the loop has already reported; the Password error
    // merely gives the function something to return.
    if (!first) return ods::OdsReadError(ods::OdsReadError::Password{});
    return *first;
}

// The values of the one sheet named `name`, row by row.
inline std::vector<std::string> sheet_rows(const ods::OdsReader& reader, std::string_view name = "Data") {
    auto range = ods::sheet_range_by_name(reader, name);
    // An error becomes a one-line result, so a test can compare success and failure in the same
    // way.
    if (!range) return {"error: " + range.error().message()};
    return range_rows(range.value());
}

// The formula texts of a sheet: the corners, then rows of texts ("-" for
// none).
inline std::vector<std::string> formula_rows(const ods::OdsReader& reader, std::string_view name = "Data") {
    const auto found = reader.sheets.find(name);
    if (found == reader.sheets.end()) return {"no sheet"};
    const CellRange<SharedString> range = found->second.formula_range();
    if (range.is_empty()) return {"empty"};
    std::vector<std::string> out{area_text({range.start(), range.end()})};
    for (std::uint32_t r = 0; r < range.height(); ++r) {
        std::string line;
        // The separator depends on `line` being empty, which works because a missing formula still
        // adds "-". Texts "A1+1", "" and "B2" give "A1+1 - B2".
        for (const SharedString& s : range.row(r))
            line += (line.empty() ? "" : " ") + (s.empty() ? std::string("-") : std::string(s.view()));
        out.push_back(line);
    }
    return out;
}

}  // namespace lorvane::testing
