/*
 * Opens a package by moving its archive into a new XlsxReader, then filling that reader step by
 * step. Each step reads through the same reader, and the first failure returns at once, dropping
 * it half filled.
 */
#include "xlsx/reader.hpp"

#include <string_view>
#include <utility>

#include "opc/package.hpp"
#include "opc/relationships.hpp"
#include "xlsx/shared_strings.hpp"
#include "xlsx/styles.hpp"
#include "xlsx/workbook.hpp"

namespace lorvane::xlsx {

namespace {

// /xl/workbook.xml gives "xl/" and "workbook.xml"; a target ending in "/"
// keeps the default file name; a target without "/" is a file at the root.
void set_workbook_location(XlsxReader& reader, std::string_view target) {
    const std::size_t slash = target.rfind('/');
    if (slash == std::string_view::npos) {
        reader.workbook_folder.clear();
        reader.workbook_file = std::string(target);
        return;
    }
    std::string_view folder = target.substr(0, slash + 1);
    // For "/workbook.xml" the folder is "/", which becomes empty here, the same as for a target
    // without a slash.
    if (folder.starts_with('/')) folder.remove_prefix(1);
    reader.workbook_folder = std::string(folder);
    const std::string_view file = target.substr(slash + 1);
    if (!file.empty()) reader.workbook_file = std::string(file);
}

}  // namespace

Result<XlsxReader, XlsxReadError> open_xlsx(std::unique_ptr<platform::ByteSource> source) {
    if (!source) throw InternalFault("open_xlsx without a source");
    opc::Package package = LV_TRY(opc::open_package(std::move(source)));
    XlsxReader reader(std::move(package.zip));
    reader.part_names = std::move(package.part_names);

    const std::string target = LV_TRY(opc::read_office_document_target(reader.zip, reader.part_names));
    set_workbook_location(reader, target);

    // Needs workbook_folder set first: the part's name is built from it, and a part that is not
    // found leaves the table empty without an error.
    LV_TRY_VOID(read_shared_strings(reader));
    LV_TRY_VOID(load_styles(reader));
    const Relationships relationships = LV_TRY(parse_workbook_rels(reader));
    // Takes the relationships just parsed, so it must come after them.
    LV_TRY_VOID(parse_workbook_xml(reader, relationships));
    return reader;
}

}  // namespace lorvane::xlsx
