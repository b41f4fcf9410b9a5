#include "xlsb/format.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "opc/part_names.hpp"
#include "opc/relationships.hpp"
#include "platform/zip.hpp"
#include "xlsb/doc_properties.hpp"
#include "xlsb/reader.hpp"
#include "xlsb/sheet_range.hpp"

namespace lorvane::xlsb {

namespace {

template <class T>
Result<T, WorkbookError> wrapped(Result<T, XlsbReadError>&& result) {
    if (!result) return fail(WorkbookError(std::move(result).error()));
    return std::move(result).value();
}

class XlsbFormatReader final : public FormatReader {
public:
    explicit XlsbFormatReader(XlsbReader&& reader) : reader_(std::move(reader)) {}

    const WorkbookMetadata& metadata() const noexcept override { return reader_.metadata; }

    Result<CellRange<CellData>, WorkbookError> sheet_range(std::string_view name) override {
        return wrapped(sheet_range_by_name(reader_, name));
    }

    Result<DocumentProperties, WorkbookError> properties() override {
        return wrapped(read_document_properties(reader_));
    }

private:
    XlsbReader reader_;
};

OpenedReader open(std::unique_ptr<platform::ByteSource> source) {
    auto opened = open_xlsb(std::move(source));
    if (!opened) return fail(WorkbookError(std::move(opened).error()));
    return std::unique_ptr<FormatReader>(std::make_unique<XlsbFormatReader>(std::move(opened).value()));
}

WorkbookError source_error(platform::IoError error) { return WorkbookError(XlsbReadError(std::move(error))); }

// Part names compare without regard to ASCII case.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    text.remove_prefix(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != suffix[i]) return false;
    }
    return true;
}

// A ZIP package whose office document is a binary workbook part.
bool recognises(std::unique_ptr<platform::ByteSource> source) {
    if (!source->seek(0)) return false;
    auto zip = platform::ZipArchive::open(std::move(source));
    if (!zip) return false;
    const auto target = opc::read_office_document_target(zip.value(), opc::package_part_names(zip.value()));
    return target.has_value() && ends_with_ignoring_case(target.value(), ".bin");
}

constexpr std::string_view extensions[] = {"xlsb"};

}  // namespace

const FormatEntry format = {WorkbookFormat::Xlsb, extensions, &open, &source_error, &recognises};

}  // namespace lorvane::xlsb
