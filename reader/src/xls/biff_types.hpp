#pragma once
// Small values of the workbook globals that several parts of the XLS reader
// pass around: the BIFF version of the stream and the entries of the
// external-sheet table.

#include <cstdint>

namespace lorvane::xls {

// In the order of the versions; a stream is Biff8 until its BOF says
// otherwise.
enum class BiffVersion : std::uint8_t { Biff2, Biff3, Biff4, Biff5, Biff8 };

// One entry of the external-sheet table (ExternSheet record): the supporting
// workbook and the first and last sheet of the reference.  3-D references in
// formulas and defined names index this table and name sheet `itabFirst`.
struct Xti {
    std::uint16_t iSupBook = 0;
    std::uint16_t itabFirst = 0;
    std::uint16_t itabLast = 0;

    friend bool operator==(const Xti&, const Xti&) = default;
};

}  // namespace lorvane::xls
