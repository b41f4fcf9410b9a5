#pragma once
// Formula text of a BIFF cell formula: the parsed-expression tokens of a
// Formula record turned into the usual notation (SUM(A1:B2)*2,
// Sheet2!$C$5).  Written for the BIFF8 token layout; a few tokens are read
// in their older layout when the stream is not BIFF8.

#include <cstdint>
#include <span>
#include <string>

#include "core/metadata.hpp"
#include "platform/result.hpp"
#include "platform/text_encoding.hpp"
#include "xls/biff_types.hpp"
#include "xls/error.hpp"

namespace lorvane::xls {

// `data`: the token data of the record, a u16 token byte count and then the
// tokens (bytes after them are ignored).  `sheets`: the sheet list in
// BoundSheet8 order (3-D references name sheet `itabFirst` of their
// external-sheet entry).  `names`: the defined names in Lbl order (a name
// token refers to one by its one-based index).  `extern_sheets`: the
// external-sheet table, empty when the workbook has none.  `encoding`: the
// workbook's encoding, for the string constants of streams older than
// BIFF8.
//
// Every failure, whatever the bytes, is an error value: tokens cut short by
// the end of the data, a stack short of operands and indexes past their
// tables included.  The text stays within a fixed multiple of the token
// bytes, since the names and sheet names of a BIFF stream hold at most 255
// characters each.
Result<std::string, XlsReadError> decode_biff8_formula(std::span<const std::uint8_t> data,
                                                       std::span<const SheetInfo> sheets,
                                                       std::span<const DefinedName> names,
                                                       std::span<const Xti> extern_sheets,
                                                       platform::TextEncoding encoding, BiffVersion version);

}  // namespace lorvane::xls
