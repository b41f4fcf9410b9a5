// Opens the input as an OpenDocument spreadsheet and walks the whole public
// road through the format interface (format_road.hpp: every sheet, a sheet
// that is not there, the document properties twice), from memory, from a
// file and through a source that hands out a few bytes at a time and is not
// contiguous: all must answer the same.  What opening read beyond the
// interface (each table's formula texts) must agree between memory and the
// trickling source too.  Ranges that would be large are not built
// (road_budget.hpp): a few bytes of repeats legitimately ask for up to the
// cell limit.
//
// Half the mutations of a container go to one of its members, put back
// with its checksums right (container_mutator.hpp).
//
// An input that is no ZIP archive is taken as the package's XML instead, so
// that mutations reach the content reader rather than break a checksum: the
// bytes up to the first NUL are "content.xml", the rest "meta.xml".

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ods/format.hpp"
#include "ods/reader.hpp"
#define LORVANE_CONTAINER_MUTATOR
#include "container_mutator.hpp"
#include "format_road.hpp"
#include "road_budget.hpp"
#include "test_support.hpp"
#include "xlsx_package_writer.hpp"

namespace {

using namespace lorvane;

constexpr std::uint64_t max_built_cells = std::uint64_t{1} << 22;

template <class T>
void add_corners(std::string& out, const CellRange<T>& range) {
    out += std::to_string(range.start().row) + "," + std::to_string(range.start().column) + "-" +
           std::to_string(range.end().row) + "," + std::to_string(range.end().column) + "\n";
}

std::string summary(std::unique_ptr<platform::ByteSource> source) {
    auto opened = ods::open_ods(std::move(source));
    if (!opened) return "error: " + opened.error().message();
    const ods::OdsReader& r = opened.value();
    std::string out;
    for (const auto& s : r.metadata.sheets) {
        out += s.name + "|" + std::to_string(static_cast<int>(s.visible)) + "\n";
        if (!r.sheets.contains(s.name)) std::abort();
    }
    for (const auto& n : r.metadata.names) out += n.name + "=" + n.formula + "\n";
    for (const auto& [name, sheet] : r.sheets) {
        if (sheet.formulas.built_cells() > max_built_cells) {
            out += "large\n";
            continue;
        }
        const CellRange<SharedString> formulas = sheet.formula_range();
        if (formulas.cells().size() != sheet.formulas.built_cells()) std::abort();
        add_corners(out, formulas);
        for (std::size_t i = 0; i < formulas.cells().size() && i < 256; ++i)
            out.append(formulas.cells()[i].view()).push_back('|');
    }
    return out;
}

std::vector<std::uint8_t> package_of(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    lorvane::testing::ZipParts parts = {
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
        {"META-INF/manifest.xml", "<manifest:manifest><manifest:file-entry/></manifest:manifest>"},
        {"content.xml", std::string(input.substr(0, cut))},
    };
    if (cut != std::string_view::npos) parts.emplace_back("meta.xml", std::string(input.substr(cut + 1)));
    return lorvane::testing::zip_bytes(parts);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes = size >= 2 && data[0] == 'P' && data[1] == 'K'
                                          ? std::vector<std::uint8_t>(data, data + size)
                                          : package_of(data, size);
    (void)ods::format.recognises(std::make_unique<platform::MemorySource>(bytes));
    const std::string memory = summary(std::make_unique<platform::MemorySource>(bytes));
    const std::size_t step = size ? 1 + data[size - 1] % 61 : 1;
    const std::string trickle = summary(std::make_unique<lorvane::test::TrickleSource>(bytes, step));
    if (memory != trickle) std::abort();
    testing::check_format_road(ods::format, bytes, testing::ods_budget(bytes, max_built_cells), step);
    return 0;
}
