#include "xls/format.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "xls/reader.hpp"

namespace lorvane::xls {

namespace {

template <class T>
Result<T, WorkbookError> wrapped(Result<T, XlsReadError>&& result) {
    if (!result) return fail(WorkbookError(std::move(result).error()));
    return std::move(result).value();
}

class XlsFormatReader final : public FormatReader {
public:
    explicit XlsFormatReader(XlsReader&& reader) : reader_(std::move(reader)) {}

    const WorkbookMetadata& metadata() const noexcept override { return reader_.metadata; }

    Result<CellRange<CellData>, WorkbookError> sheet_range(std::string_view name) override {
        return wrapped(take_xls_sheet_range(reader_, name));
    }

    Result<SheetContent, WorkbookError> sheet(std::string_view name) override {
        auto range = LV_TRY(sheet_range(name));
        auto merged = LV_TRY(wrapped(xls_merged_regions_by_name(reader_, name)));
        return SheetContent{std::move(range), std::move(merged)};
    }

    Result<DocumentProperties, WorkbookError> properties() override {
        return wrapped(read_xls_document_properties(reader_));
    }

private:
    XlsReader reader_;
};

OpenedReader open(std::unique_ptr<platform::ByteSource> source) {
    auto opened = open_xls(std::move(source));
    if (!opened) return fail(WorkbookError(std::move(opened).error()));
    return std::unique_ptr<FormatReader>(std::make_unique<XlsFormatReader>(std::move(opened).value()));
}

WorkbookError source_error(platform::IoError error) { return WorkbookError(XlsReadError(std::move(error))); }

// A compound file with a workbook stream.
bool recognises(std::unique_ptr<platform::ByteSource> source) {
    if (!source->seek(0)) return false;
    return is_xls_container(*source);
}

constexpr std::string_view extensions[] = {"xls", "xla"};

}  // namespace

const FormatEntry format = {WorkbookFormat::Xls, extensions, &open, &source_error, &recognises};

}  // namespace lorvane::xls
