/*
 * Connects the binary workbook reader to the format table: one function builds a reader from a
 * byte source, another tests whether a source is this format.
 */
#include "xlsb/format.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "opc/package.hpp"
#include "xlsb/doc_properties.hpp"
#include "xlsb/reader.hpp"
#include "xlsb/sheet_range.hpp"

namespace lorvane::xlsb {

namespace {

OpenedReader open(std::unique_ptr<platform::ByteSource> source) {
    return adapt_opened<PlainFormatReader<XlsbReader>>(open_xlsb(std::move(source)));
}

// A ZIP package whose office document is a binary workbook part.
bool recognises(std::unique_ptr<platform::ByteSource> source) {
    const opc::PackageKind kind = opc::probe_package(std::move(source));
    // The first test guards the dereference: a package that names no office document is simply not
    // recognised.
    return kind.office_document && opc::is_binary_part(*kind.office_document);
}

constexpr std::string_view extensions[] = {"xlsb"};

}  // namespace

const FormatEntry format = {WorkbookFormat::Xlsb, extensions, &open, &source_error_as<XlsbReadError>, &recognises};

}  // namespace lorvane::xlsb
