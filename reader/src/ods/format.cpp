#include "ods/format.hpp"

#include <array>
#include <cstring>

#include "platform/zip.hpp"

namespace lorvane::ods {

namespace {

// The caller's source, seen by the archive reader without taking it over.
class BorrowedSource final : public platform::ByteSource {
public:
    explicit BorrowedSource(platform::ByteSource& source) : source_(source) {}
    Result<std::size_t, platform::IoError> read(std::span<std::uint8_t> out) override { return source_.read(out); }
    Result<std::uint64_t, platform::IoError> seek(std::uint64_t offset) override { return source_.seek(offset); }
    std::uint64_t position() const override { return source_.position(); }
    Result<std::uint64_t, platform::IoError> size() override { return source_.size(); }
    std::span<const std::uint8_t> contiguous() const override { return source_.contiguous(); }

private:
    platform::ByteSource& source_;
};

OpenedReader open_format(std::unique_ptr<platform::ByteSource> source) {
    auto opened = open_ods(std::move(source));
    if (!opened) return fail(WorkbookError(std::move(opened).error()));
    return std::unique_ptr<FormatReader>(std::make_unique<OdsFormatReader>(std::move(opened).value()));
}

constexpr std::array<std::string_view, 1> extensions = {"ods"};

}  // namespace

Result<CellRange<CellData>, WorkbookError> OdsFormatReader::sheet_range(std::string_view name) {
    auto range = sheet_range_by_name(reader_, name);
    if (!range) return fail(WorkbookError(std::move(range).error()));
    return std::move(range).value();
}

Result<DocumentProperties, WorkbookError> OdsFormatReader::properties() {
    auto properties = read_document_properties(reader_);
    if (!properties) return fail(WorkbookError(std::move(properties).error()));
    return std::move(properties).value();
}

bool recognises_ods(platform::ByteSource& source) {
    if (!source.seek(0)) return false;
    auto archive = platform::ZipArchive::open(std::make_unique<BorrowedSource>(source));
    if (!archive) return false;
    auto member = archive.value().open_entry("mimetype");
    if (!member) return false;
    std::array<std::uint8_t, ods_mime_type.size()> head{};
    if (!member.value()->read_exact(head)) return false;
    return std::memcmp(head.data(), ods_mime_type.data(), head.size()) == 0;
}

const FormatEntry format = {WorkbookFormat::Ods, extensions, &open_format, &recognises_ods};

}  // namespace lorvane::ods
