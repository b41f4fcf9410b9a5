#include "dispatch.hpp"

#include <array>
#include <iterator>
#include <optional>
#include <utility>

#include "ods/format.hpp"
#include "platform/fault.hpp"
#include "xls/format.hpp"
#include "xlsb/format.hpp"
#include "xlsx/format.hpp"

namespace lorvane {

namespace {

using platform::ByteSource;
using platform::FileSource;
using platform::MemorySource;
using platform::SharedBytes;

using Opened = Result<WorkbookReader, WorkbookError>;

// The formats the library reads, in the order they are tried on a path
// without a known extension and on bytes.  A format is its folder and its
// line here.
constexpr const FormatEntry* formats[] = {
    &xls::format,
    &xlsx::format,
    &xlsb::format,
    &ods::format,
};
constexpr std::size_t format_count = std::size(formats);

const FormatEntry* entry_of(WorkbookFormat format) {
    for (const FormatEntry* entry : formats)
        if (entry->format == format) return entry;
    return nullptr;
}

// The text after the last "." of the final component; none when that
// component has no ".", starts with its only ".", or is "." or "..".
// Trailing "/" are not a component.
std::optional<std::string_view> path_extension(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

const FormatEntry* entry_for_path(std::string_view path) {
    const auto extension = path_extension(path);
    if (!extension) return nullptr;
    for (const FormatEntry* entry : formats)
        for (const std::string_view known : entry->extensions)
            if (known == *extension) return entry;
    return nullptr;
}

Opened open_with(const FormatEntry& entry, std::unique_ptr<ByteSource> source) {
    auto opened = entry.open(std::move(source));
    if (!opened) return fail(std::move(opened).error());
    return WorkbookReader(entry.format, std::move(opened).value());
}

Opened open_file_with(const FormatEntry& entry, const std::string& path) {
    auto file = FileSource::open(path);
    if (!file) return fail(entry.source_error(std::move(file).error()));
    return open_with(entry, std::move(file).value());
}

// Tries every format in order on a fresh source each; the first that opens
// wins.  When none does, the input is shown to each format's container
// check in the same order, and the first that recognises it has its own
// failure reported: an encrypted package stays a password error, a damaged
// part of a recognised package stays that part's error.
template <class MakeSource>
Opened try_in_order(MakeSource&& make_source) {
    std::array<std::optional<WorkbookError>, format_count> failures;
    for (std::size_t i = 0; i < format_count; ++i) {
        std::unique_ptr<ByteSource> source = make_source();
        if (!source) continue;
        Opened opened = open_with(*formats[i], std::move(source));
        if (opened) return opened;
        failures[i] = std::move(opened).error();
    }
    for (std::size_t i = 0; i < format_count; ++i) {
        if (!failures[i]) continue;
        std::unique_ptr<ByteSource> source = make_source();
        if (source && formats[i]->recognises(std::move(source))) return fail(std::move(*failures[i]));
    }
    return fail(WorkbookError::cannot_detect_format());
}

}  // namespace

WorkbookReader::WorkbookReader(WorkbookFormat format, std::unique_ptr<FormatReader> reader)
    : format_(format), reader_(std::move(reader)) {
    if (!reader_) throw InternalFault("a workbook reader without a format reader");
}

Opened open_path_as(WorkbookFormat format, const std::string& path) {
    const FormatEntry* entry = entry_of(format);
    if (entry == nullptr) return fail(WorkbookError::cannot_detect_format());
    return open_file_with(*entry, path);
}

Opened open_auto_by_path(const std::string& path) {
    if (const FormatEntry* entry = entry_for_path(path)) return open_file_with(*entry, path);
    return try_in_order([&]() -> std::unique_ptr<ByteSource> {
        auto file = FileSource::open(path);
        if (!file) return nullptr;
        return std::move(file).value();
    });
}

Opened open_auto_from_bytes(MemorySource buffer) {
    return open_auto_from_bytes(buffer.shared_bytes(), buffer.position());
}

Opened open_auto_from_bytes(SharedBytes bytes, std::uint64_t position) {
    if (!bytes) throw InternalFault("open_auto_from_bytes without bytes");
    return try_in_order([&] { return std::make_unique<MemorySource>(bytes, position); });
}

Result<CellRange<CellData>, WorkbookError> sheet_range_by_name(WorkbookReader& reader, std::string_view name) {
    return reader->sheet_range(name);
}

Result<DocumentProperties, WorkbookError> read_any_document_properties(WorkbookReader& reader) {
    return reader->properties();
}

}  // namespace lorvane
