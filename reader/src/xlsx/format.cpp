#include "xlsx/format.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "core/cfb.hpp"
#include "opc/part_names.hpp"
#include "opc/relationships.hpp"
#include "xlsx/doc_properties.hpp"
#include "xlsx/merged_cells.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/sheet_range.hpp"
#include "xlsx/tables.hpp"

namespace lorvane::xlsx {

namespace {

template <class T>
Result<T, WorkbookError> wrapped(Result<T, XlsxReadError>&& result) {
    if (!result) return fail(WorkbookError(std::move(result).error()));
    return std::move(result).value();
}

class XlsxFormatReader final : public FormatReader {
public:
    explicit XlsxFormatReader(XlsxReader&& reader) : reader_(std::move(reader)) {}

    const WorkbookMetadata& metadata() const noexcept override { return reader_.metadata; }

    Result<CellRange<CellData>, WorkbookError> sheet_range(std::string_view name) override {
        return wrapped(sheet_range_by_name(reader_, name));
    }

    // The merged regions come from the same read of the part as the cells.
    Result<SheetContent, WorkbookError> sheet(std::string_view name) override {
        auto both = read_sheet_with_merged_regions(reader_, name);
        if (!both) return fail(WorkbookError(std::move(both).error()));
        if (!both->merged) return fail(WorkbookError(std::move(both->merged).error()));
        return SheetContent{std::move(both->range), std::move(both->merged).value()};
    }

    Result<DocumentProperties, WorkbookError> properties() override {
        return wrapped(read_document_properties(reader_));
    }

    bool has_tables() const noexcept override { return true; }

    TableResult<std::vector<std::string>> load_tables() override {
        if (!reader_.tables) {
            auto loaded = load_table_metadata(reader_);
            if (!loaded) return fail(TableError(WorkbookError(std::move(loaded).error())));
        }
        std::vector<std::string> names;
        names.reserve(reader_.tables->size());
        for (const TableMetadata& table : *reader_.tables) names.push_back(table.name);
        return names;
    }

    TableResult<TableRange> table_by_name(std::string_view name) override {
        auto table = xlsx::table_by_name(reader_, name);
        if (!table) return fail(TableError(WorkbookError(std::move(table).error())));
        return std::move(table).value();
    }

private:
    XlsxReader reader_;
};

OpenedReader open(std::unique_ptr<platform::ByteSource> source) {
    auto opened = open_xlsx(std::move(source));
    if (!opened) return fail(WorkbookError(std::move(opened).error()));
    return std::unique_ptr<FormatReader>(std::make_unique<XlsxFormatReader>(std::move(opened).value()));
}

WorkbookError source_error(platform::IoError error) { return WorkbookError(XlsxReadError(std::move(error))); }

// Part names compare without regard to ASCII case.
bool is_binary_part(std::string_view name) {
    constexpr std::string_view suffix = ".bin";
    if (name.size() < suffix.size()) return false;
    name.remove_prefix(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != suffix[i]) return false;
    }
    return true;
}

// An encrypted package (a compound file holding "EncryptedPackage"), or a
// ZIP package whose office document is not a binary workbook part.
bool recognises(std::unique_ptr<platform::ByteSource> source) {
    auto length = source->size();
    if (!length || !source->seek(0)) return false;
    if (auto file = open_compound_file(*source, length.value()))
        return cfb_has_entry(file.value(), "EncryptedPackage");
    if (!source->seek(0)) return false;
    auto zip = platform::ZipArchive::open(std::move(source));
    if (!zip) return false;
    const auto target = opc::read_office_document_target(zip.value(), opc::package_part_names(zip.value()));
    return target.has_value() && !is_binary_part(target.value());
}

constexpr std::string_view extensions[] = {"xlsx", "xlsm", "xlam"};

}  // namespace

const FormatEntry format = {WorkbookFormat::Xlsx, extensions, &open, &source_error, &recognises};

}  // namespace lorvane::xlsx
