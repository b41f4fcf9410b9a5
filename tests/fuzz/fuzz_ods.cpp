// Opens the input as an OpenDocument spreadsheet and walks the whole public
// road through the format interface (format_road.hpp: every sheet, a sheet
// that is not there, the document properties twice), from memory, from a
// file and through a source that hands out a few bytes at a time and is not
// contiguous: all must answer the same.  What opening read beyond the
// interface (each table's formula texts) must agree between memory and the
// trickling source too.  The threaded road, which reads the content part's
// rows in pieces on several threads, must give what the one-thread road
// gives, cells and logged records alike.  Ranges that would be large are
// not built (road_budget.hpp): a few bytes of repeats legitimately ask for
// up to the cell limit.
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
#include "platform/log.hpp"
#include "platform/parallel.hpp"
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

// What a caller sees of the package, its cell values and the records
// logged on the way included.
std::string everything(const std::vector<std::uint8_t>& bytes) {
    std::string logged;
    platform::set_log_sink([&logged](const platform::LogRecord& r) {
        logged.append(r.target).append(": ").append(r.message).push_back('\n');
    });
    std::string out = summary(std::make_unique<platform::MemorySource>(bytes));
    auto opened = ods::open_ods(std::make_unique<platform::MemorySource>(bytes));
    if (opened) {
        for (const auto& [name, sheet] : opened->sheets) {
            if (sheet.values.built_cells() > max_built_cells) continue;
            const CellRange<CellData> values = sheet.values_range();
            add_corners(out, values);
            for (const CellData& c : values.cells()) {
                out += std::to_string(static_cast<int>(c.tag()));
                if (c.tag() == CellDataTag::Float) out += std::to_string(c.as_float());
                if (c.tag() == CellDataTag::Text || c.tag() == CellDataTag::DateTimeText ||
                    c.tag() == CellDataTag::DurationText)
                    out.append(c.as_text().view());
                if (c.tag() == CellDataTag::Bool) out += c.as_bool() ? "1" : "0";
                out.push_back('|');
            }
        }
    }
    platform::set_log_sink({});
    return out + logged;
}

// The content part read on the threaded road, cut into pieces of a few
// dozen bytes, must give what the one-thread road gives.
void check_threads_agree(const std::vector<std::uint8_t>& bytes, std::size_t piece) {
    platform::set_parallel_policy({1, 0, 1 << 20, 0});
    const std::string one = everything(bytes);
    platform::set_parallel_policy({0, 0, piece, 3});
    const std::string threaded = everything(bytes);
    platform::set_parallel_policy({});
    if (one != threaded) __builtin_trap();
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
    check_threads_agree(bytes, 64 + size % 193);
    return 0;
}
