#pragma once
// The workbook globals of a BIFF workbook stream: the records from its start
// up to the first EOF record.  They give the BIFF version, the code page and
// date system, the sheet list, the shared strings, the number format of
// every extended format, the external-sheet table and the defined names;
// the sheet passes read the cells with them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/metadata.hpp"
#include "core/number_format.hpp"
#include "core/shared_string.hpp"
#include "platform/result.hpp"
#include "platform/text_encoding.hpp"
#include "xls/biff_types.hpp"
#include "xls/error.hpp"
#include "xls/records.hpp"

namespace lorvane::xls {

// One BoundSheet8 record: where the sheet's BOF record lies in the workbook
// stream, and the sheet's name, kind and visibility.
struct XlsSheetEntry {
    std::uint32_t lbPlyPos = 0;
    SheetInfo info;
    friend bool operator==(const XlsSheetEntry&, const XlsSheetEntry&) = default;
};

// A Lbl record as read, before its sheet index is resolved to a sheet name.
struct RawDefinedName {
    std::string name;
    std::optional<std::uint16_t> sheet_index;
    std::string reference;
    friend bool operator==(const RawDefinedName&, const RawDefinedName&) = default;
};

// A Format record: a custom number format's id and kind.
struct CustomFormat {
    std::uint16_t ifmt = 0;
    NumberFormatKind kind = NumberFormatKind::Other;
    friend bool operator==(const CustomFormat&, const CustomFormat&) = default;
};

// The kinds of the custom formats by id.  No id above 382 is a custom one,
// so a table by id holds them all.
using CustomFormatTable = std::array<std::optional<NumberFormatKind>, 383>;

// What the globals pass leaves for the sheet passes and the reader.
struct XlsGlobals {
    platform::TextEncoding encoding = platform::UTF_16LE;
    BiffVersion version = BiffVersion::Biff8;
    bool is_1904 = false;
    SharedStrings strings;
    // One kind per XF record, in record order: the index of a cell's XF.
    std::vector<NumberFormatKind> formats;
    // Present when the workbook has one, or made up for BIFF2 to BIFF5.
    std::optional<std::vector<Xti>> xti;
    std::vector<XlsSheetEntry> sheets;
    // The sheets' names, kinds and visibility, in BoundSheet8 order.
    std::vector<SheetInfo> sheet_list;
    std::vector<DefinedName> names;
};

// The globals pass over the workbook stream, with the post-steps that make
// the XF kinds, the external-sheet table and the defined names.
// `force_codepage`, when set, is the encoding of the whole workbook and
// every CodePage record is ignored.
Result<XlsGlobals, XlsReadError> read_workbook_globals(std::span<const std::uint8_t> stream,
                                                       std::optional<std::uint16_t> force_codepage);

// ---- the record parsers (bodies little-endian) --------------------------------

Result<BiffVersion, XlsReadError> parse_bof_record(std::span<const std::uint8_t> body);
Result<XlsSheetEntry, XlsReadError> parse_boundsheet_record(std::span<const std::uint8_t> body,
                                                            platform::TextEncoding encoding, BiffVersion version);
// The XTI entries of a BIFF8 ExternSheet record (as many as its body holds);
// other versions have none.
Result<std::vector<Xti>, XlsReadError> parse_externsheet_record(std::span<const std::uint8_t> body,
                                                                     BiffVersion version);
// A Lbl record's name and the text of its formula's first token.
Result<RawDefinedName, XlsReadError> parse_defined_name_record(std::span<const std::uint8_t> body,
                                                               platform::TextEncoding encoding,
                                                               BiffVersion version);
// The number-format id of an XF record.
Result<std::uint16_t, XlsReadError> parse_xf_record(std::span<const std::uint8_t> body);
Result<CustomFormat, XlsReadError> parse_format_record(std::span<const std::uint8_t> body,
                                                       platform::TextEncoding encoding, BiffVersion version);
// The shared-string table of an SST record and its Continue records.
// Strings come from `arena`.
Result<SharedStrings, XlsReadError> parse_sst_record(const BiffRecord& record, platform::TextEncoding encoding,
                                                     SharedStringArena& arena);
// A string with a 16-bit character count (Label, RString, String and BIFF8
// Format records), appended to `out`.  A string that the body cuts short
// gives fewer characters.
Result<void, XlsReadError> read_biff_string(std::span<const std::uint8_t> body, platform::TextEncoding encoding,
                                            BiffVersion version, std::string& out);

// The table BIFF2 to BIFF5 workbooks are read with: entry i names sheet i.
std::vector<Xti> default_xti_table(std::size_t sheet_count);
// One kind per XF: its custom format's kind, else the built-in id's kind.
std::vector<NumberFormatKind> resolve_xf_formats(std::span<const std::uint16_t> xf_formats,
                                                 const CustomFormatTable& custom);
// "Sheet!reference" for a name with a sheet index, the reference alone
// otherwise; "#REF" stands for a sheet that the index does not reach.
std::vector<DefinedName> format_defined_names(std::span<const RawDefinedName> names,
                                              std::span<const Xti> xti, std::span<const SheetInfo> sheets);

// The name of sheet `itabFirst` of external-sheet entry `ixti`, or "#REF".
std::string_view xti_sheet_name(std::uint32_t ixti, std::span<const Xti> xti,
                                std::span<const SheetInfo> sheets) noexcept;

}  // namespace lorvane::xls
