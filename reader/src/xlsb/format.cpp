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

class XlsbFormatReader final : public FormatReader {
public:
    explicit XlsbFormatReader(XlsbReader&& reader) : reader_(std::move(reader)) {}

    const WorkbookMetadata& metadata() const noexcept override { return reader_.metadata; }

    Result<CellRange<CellData>, WorkbookError> sheet_range(std::string_view name) override {
        return wrap_error(sheet_range_by_name(reader_, name));
    }

    Result<DocumentProperties, WorkbookError> properties() override {
        return wrap_error(read_document_properties(reader_));
    }

private:
    XlsbReader reader_;
};

OpenedReader open(std::unique_ptr<platform::ByteSource> source) {
    return adapt_opened<XlsbFormatReader>(open_xlsb(std::move(source)));
}

// A ZIP package whose office document is a binary workbook part.
bool recognises(std::unique_ptr<platform::ByteSource> source) {
    const opc::PackageKind kind = opc::probe_package(std::move(source));
    return kind.office_document && opc::is_binary_part(*kind.office_document);
}

constexpr std::string_view extensions[] = {"xlsb"};

}  // namespace

const FormatEntry format = {WorkbookFormat::Xlsb, extensions, &open, &source_error_as<XlsbReadError>, &recognises};

}  // namespace lorvane::xlsb
