#include "xlsb/format.hpp"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "core/attrs.hpp"
#include "core/part_names.hpp"
#include "platform/xml.hpp"
#include "platform/zip.hpp"
#include "xlsb/doc_properties.hpp"
#include "xlsb/reader.hpp"
#include "xlsb/records.hpp"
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

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    text.remove_prefix(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != suffix[i]) return false;
    }
    return true;
}

// Whether the package relationships name an office document that is a
// binary part.
bool names_binary_workbook(platform::ZipArchive& zip) {
    std::vector<std::string_view> raw_names;
    raw_names.reserve(zip.size());
    for (const auto& entry : zip.entries()) raw_names.emplace_back(entry.raw_name);
    const PartNameMap part_names = build_part_name_map(std::span<const std::string_view>(raw_names));
    auto entry = zip.open_entry(resolve_part_name(part_names, "_rels/.rels"));
    if (!entry) return false;
    platform::XmlReader xml(std::move(entry).value(), part_buffer_size);
    bool binary = false;
    for (;;) {
        const auto ev = xml.next();
        if (!ev || ev.value()->is_eof()) return binary;
        if (!ev.value()->is_start() || ev.value()->local_name() != "Relationship") continue;
        std::optional<std::string_view> type, target;
        AttrScanner scan(ev.value()->attrs);
        for (;;) {
            const auto a = next_attribute(scan);
            if (!a || !a.value()) break;
            if (a.value()->name == "Type") type = a.value()->value;
            if (a.value()->name == "Target") target = a.value()->value;
        }
        // The last office-document relationship decides.
        if (type && target && type->ends_with("/relationships/officeDocument"))
            binary = ends_with_ignoring_case(*target, ".bin");
    }
}

// A ZIP package whose office document is a binary workbook part.
bool recognises(std::unique_ptr<platform::ByteSource> source) {
    if (!source->seek(0)) return false;
    auto zip = platform::ZipArchive::open(std::move(source));
    return zip && names_binary_workbook(zip.value());
}

constexpr std::string_view extensions[] = {"xlsb"};

}  // namespace

const FormatEntry format = {WorkbookFormat::Xlsb, extensions, &open, &source_error, &recognises};

}  // namespace lorvane::xlsb
