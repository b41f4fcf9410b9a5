// Reads every table of an ods file, the way opening does, then the first
// sheet's cells into a range as a sheet request does, and prints what it
// read so that a run can be checked:
//
//   bench_ods_sheet FILE [SHEET]
//
// prints "rows x columns, N cells: floats, texts, bools, dates, durations;
// checksum X".

#include <cstdint>
#include <cstdio>
#include <string>

#include "parallel_options.hpp"
#include "core/cell.hpp"
#include "ods/reader.hpp"
#include "platform/byte_source.hpp"

using namespace lorvane;

int main(int argc, char** argv) {
    apply_parallel_options(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [SHEET]\n", argv[0]);
        return 2;
    }
    auto source = platform::FileSource::open(argv[1]);
    if (!source) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], source.error().message().c_str());
        return 1;
    }
    auto reader = ods::open_ods(std::move(source).value());
    if (!reader) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], reader.error().message().c_str());
        return 1;
    }
    if (reader->metadata.sheets.empty()) {
        std::fprintf(stderr, "%s has no sheets\n", argv[1]);
        return 1;
    }
    const std::string name = argc > 2 ? argv[2] : reader->metadata.sheets.front().name;
    auto range = ods::sheet_range_by_name(reader.value(), name);
    if (!range) {
        std::fprintf(stderr, "cannot read %s: %s\n", name.c_str(), range.error().message().c_str());
        return 1;
    }
    std::uint64_t counts[9] = {};
    std::uint64_t checksum = 0;
    for (const CellData& cell : range->cells()) {
        ++counts[static_cast<int>(cell.tag())];
        switch (cell.tag()) {
            case CellDataTag::Float: checksum += static_cast<std::uint64_t>(static_cast<std::int64_t>(cell.as_float())); break;
            case CellDataTag::Text:
            case CellDataTag::DateTimeText:
            case CellDataTag::DurationText: checksum += cell.as_text().size(); break;
            case CellDataTag::Bool: checksum += cell.as_bool(); break;
            default: break;
        }
    }
    using T = CellDataTag;
    auto n = [&](T t) { return static_cast<unsigned long long>(counts[static_cast<int>(t)]); };
    std::printf("%u x %u, %llu cells: %llu floats, %llu texts, %llu bools, %llu dates, %llu durations; checksum %llu\n",
                range->height(), range->width(),
                static_cast<unsigned long long>(range->cells().size()) - n(T::Empty), n(T::Float), n(T::Text),
                n(T::Bool), n(T::DateTimeText), n(T::DurationText), static_cast<unsigned long long>(checksum));
    return 0;
}
