#include "ods/format.hpp"

#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "ods/reader.hpp"
#include "platform/zip.hpp"

namespace lorvane::ods {

namespace {

template <class T>
Result<T, WorkbookError> wrapped(Result<T, OdsReadError>&& result) {
    if (!result) return fail(WorkbookError(std::move(result).error()));
    return std::move(result).value();
}

class OdsFormatReader final : public FormatReader {
public:
    explicit OdsFormatReader(OdsReader&& reader) : reader_(std::move(reader)) {}

    const WorkbookMetadata& metadata() const noexcept override { return reader_.metadata; }
    Result<CellRange<CellData>, WorkbookError> sheet_range(std::string_view name) override {
        return wrapped(sheet_range_by_name(reader_, name));
    }
    Result<DocumentProperties, WorkbookError> properties() override {
        return wrapped(read_document_properties(reader_));
    }

private:
    OdsReader reader_;
};

OpenedReader open(std::unique_ptr<platform::ByteSource> source) {
    auto opened = open_ods(std::move(source));
    if (!opened) return fail(WorkbookError(std::move(opened).error()));
    return std::unique_ptr<FormatReader>(std::make_unique<OdsFormatReader>(std::move(opened).value()));
}

WorkbookError source_error(platform::IoError error) { return WorkbookError(OdsReadError(std::move(error))); }

// A ZIP archive whose "mimetype" member starts with the spreadsheet media
// type.
bool recognises(std::unique_ptr<platform::ByteSource> source) {
    if (!source->seek(0)) return false;
    auto archive = platform::ZipArchive::open(std::move(source));
    if (!archive) return false;
    auto member = archive.value().open_entry("mimetype");
    if (!member) return false;
    std::array<std::uint8_t, ods_mime_type.size()> head{};
    if (!member.value()->read_exact(head)) return false;
    return std::memcmp(head.data(), ods_mime_type.data(), head.size()) == 0;
}

constexpr std::array<std::string_view, 1> extensions = {"ods"};

}  // namespace

const FormatEntry format = {WorkbookFormat::Ods, extensions, &open, &source_error, &recognises};

}  // namespace lorvane::ods
