/*
 * Fits the XLS reader to the interface shared by all formats. The table entry at the end names the
 * functions for opening and recognising a file; opening hands the byte source to open_xls, and the
 * resulting XlsReader is moved into an adapter that owns it and wraps XLS errors as workbook
 * errors.
 */
#include "xls/format.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "xls/reader.hpp"

namespace lorvane::xls {

namespace {

class XlsFormatReader final : public FormatReader {
public:
    explicit XlsFormatReader(XlsReader&& reader) : reader_(std::move(reader)) {}

    const WorkbookMetadata& metadata() const noexcept override { return reader_.metadata; }

    Result<CellRange<CellData>, WorkbookError> sheet_range(std::string_view name) override {
        return wrap_error(take_xls_sheet_range(reader_, name));
    }

    Result<SheetContent, WorkbookError> sheet(std::string_view name) override {
        // The cells are read before the merged regions, so when both would fail the caller sees
        // the cells' error.
        auto range = LV_TRY(sheet_range(name));
        auto merged = LV_TRY(wrap_error(xls_merged_regions_by_name(reader_, name)));
        return SheetContent{std::move(range), std::move(merged)};
    }

    Result<DocumentProperties, WorkbookError> properties() override {
        return wrap_error(read_xls_document_properties(reader_));
    }

private:
    XlsReader reader_;
};

OpenedReader open(std::unique_ptr<platform::ByteSource> source) {
    return adapt_opened<XlsFormatReader>(open_xls(std::move(source)));
}

// A compound file with a workbook stream.
bool recognises(std::unique_ptr<platform::ByteSource> source) {
    // A source that cannot be rewound counts as not recognised.
    if (!source->seek(0)) return false;
    return is_xls_container(*source);
}

constexpr std::string_view extensions[] = {"xls", "xla"};

}  // namespace

const FormatEntry format = {WorkbookFormat::Xls, extensions, &open, &source_error_as<XlsReadError>, &recognises};

}  // namespace lorvane::xls
