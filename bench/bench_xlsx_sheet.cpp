// Reads every cell of one sheet of an xlsx file into a range, the way a
// sheet request does (open the package from its path, then the sheet by
// name), and prints what it read so that a run can be checked:
//
//   bench_xlsx_sheet [--threads N] [--piece BYTES] FILE [SHEET]
//
// prints "rows x columns, N cells: ints, floats, texts, bools, dates, errors;
// checksum X", then the bytes the range's cells take and the bytes of the
// shared-strings texts (the memory a read cannot do without).  Without
// SHEET the first sheet is read.  --threads caps the threads a read may use
// (1: the one-thread road), --piece sets the size of the pieces a large part
// is read in.

#include <cstdio>
#include <cstdint>
#include <string>

#include "core/cell.hpp"
#include "platform/byte_source.hpp"
#include "parallel_options.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/sheet_range.hpp"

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
    auto reader = xlsx::open_xlsx(std::move(source).value());
    if (!reader) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], reader.error().message().c_str());
        return 1;
    }
    if (reader->sheets.empty()) {
        std::fprintf(stderr, "%s has no sheets\n", argv[1]);
        return 1;
    }
    const std::string name = argc > 2 ? argv[2] : reader->sheets.front().name;
    auto range = xlsx::sheet_range_by_name(reader.value(), name);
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
            case CellDataTag::Text: checksum += cell.as_text().size(); break;
            case CellDataTag::Bool: checksum += cell.as_bool(); break;
            case CellDataTag::SerialDateTime: checksum += static_cast<std::uint64_t>(cell.as_serial_date().value); break;
            default: break;
        }
    }
    using T = CellDataTag;
    auto n = [&](T t) { return static_cast<unsigned long long>(counts[static_cast<int>(t)]); };
    std::printf("%u x %u, %llu cells: %llu ints, %llu floats, %llu texts, %llu bools, %llu dates, %llu errors; "
                "checksum %llu\n",
                range->height(), range->width(),
                static_cast<unsigned long long>(range->cells().size()) - n(T::Empty), n(T::Int), n(T::Float),
                n(T::Text), n(T::Bool), n(T::SerialDateTime), n(T::Error),
                static_cast<unsigned long long>(checksum));
    std::uint64_t text_bytes = 0;
    for (const SharedString& s : reader->strings) text_bytes += s.size();
    std::printf("range %llu bytes; shared strings %llu texts, %llu bytes of text\n",
                static_cast<unsigned long long>(range->cells().size() * sizeof(CellData)),
                static_cast<unsigned long long>(reader->strings.size()),
                static_cast<unsigned long long>(text_bytes));
    return 0;
}
