/*
 * Walks the workbook part once, front to back, in two loops over one record stream. The first
 * takes the date system and the sheet entries up to the end of the sheet list; the second takes
 * extern-sheet names and defined names up to a stop record. The order matters: extern-sheet
 * entries are resolved against the sheets already collected, and formulas are decoded with the
 * extern names and defined names read before them. Sheets go into two parallel lists of the
 * reader, which must keep the same indexes.
 */
#include "xlsb/workbook.hpp"

#include <string_view>
#include <utility>

#include "platform/log.hpp"
#include "xlsb/formula.hpp"
#include "xlsb/fields.hpp"
#include "xlsb/records.hpp"

namespace lorvane::xlsb {

namespace {

// Meeting one of these types is the only way the second loop of parse_xlsb_workbook ends without
// an error.
bool is_stop_record(std::uint16_t type) noexcept {
    switch (type) {
        case record::EndBook:
        case record::WbFactoid:
        case record::FileRecover:
        case record::CalcProp:
        case record::BeginPivotCacheIDs:
        case 397:
        case 549:
        case 553:
        case 594: return true;
        default: return false;
    }
}

// The folder under "xl/" names the kind: the text between the first and
// the second "/" of the path (to its end when there is no second one).
Result<SheetKind, XlsbReadError> sheet_kind_of(const std::string& path) {
    // "xl/worksheets/sheet1.bin" gives "worksheets". A path without "/" leaves the folder empty,
    // which matches no kind and fails below.
    const std::size_t first = path.find('/');
    std::string_view folder;
    if (first != std::string::npos) {
        folder = std::string_view(path).substr(first + 1);
        folder = folder.substr(0, folder.find('/'));
    }
    if (folder == "worksheets") return SheetKind::WorkSheet;
    if (folder == "dialogsheets") return SheetKind::DialogSheet;
    if (folder == "chartsheets") return SheetKind::ChartSheet;
    // Excel 4 macro sheets keep their cells in worksheet records.
    if (folder == "macrosheets") return SheetKind::MacroSheet;
    return fail(XlsbReadError::Unrecognized{"BoundSheet8:dt", path});
}

Result<void, XlsbReadError> read_bundle_sheet(XlsbReader& reader, Body body,
                                              const XlsbRelationships& relationships) {
    // The fixed fields used here are the state at byte 0 and the id's character count at byte 8;
    // the id text starts at byte 12.
    if (body.size() < 12) return fail(record_too_short("BrtBundleSh record length", body.size()));
    const std::uint32_t id_chars = u32_at(body, 8);
    // This count stands for no id at all: the entry is skipped without an error and joins neither
    // list.
    if (id_chars == 0xFFFFFFFF) return platform::ok;
    // Computed in 64 bits, since doubling a large 32-bit count would wrap and pass the check
    // below. An id of 4 characters puts the name at 12 + 8 = 20.
    const std::uint64_t name_offset = 12 + 2 * std::uint64_t{id_chars};
    if (name_offset > body.size()) return fail(record_too_short("BrtBundleSh record length", body.size()));

    std::string id;
    append_wide_text(body.subspan(12, static_cast<std::size_t>(name_offset) - 12), id);
    const auto rel = relationships.find(id);
    if (rel == relationships.end())
        return fail(XlsbReadError::Unrecognized{"BrtBundleSh relationship id", std::move(id)});
    std::string path = "xl/" + rel->second;

    const std::uint32_t state = u32_at(body, 0);
    if (state >= 3) return fail(XlsbReadError::Unrecognized{"BoundSheet8:hsState", std::to_string(state)});
    const auto visibility = static_cast<SheetVisibility>(state);
    const SheetKind kind = LV_TRY(sheet_kind_of(path));

    WideString name = LV_TRY(read_wide_string(body.subspan(static_cast<std::size_t>(name_offset))));
    // Both pushes come after the last step that can fail, so a bad record adds to neither list.
    // The name is copied here first because the next line moves it away.
    reader.metadata.sheets.push_back(SheetInfo{name.text, kind, visibility});
    reader.sheets.push_back(XlsbSheetEntry{std::move(name.text), std::move(path)});
    return platform::ok;
}

Result<void, XlsbReadError> read_extern_sheets(XlsbReader& reader, Body body) {
    if (body.size() < 4) return fail(record_too_short("BrtExternSheet record length", body.size()));
    const std::uint32_t count = u32_at(body, 0);
    // Dividing the size avoids overflow in 12 * count, and also bounds the reserve below. A body
    // of 40 bytes holds at most (40 - 4) / 12 = 3 entries.
    if (count > (body.size() - 4) / 12) return fail(record_too_short("BrtExternSheet record length", body.size()));
    std::vector<std::string> names;
    names.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        names.push_back(extern_sheet_name(i32_at(body, 4 + 12 * std::size_t{i} + 4), reader.sheets));
    reader.extern_sheets = std::move(names);
    return platform::ok;
}

Result<void, XlsbReadError> read_defined_name(XlsbReader& reader, Body body, std::vector<DefinedName>& names) {
    const auto too_short = [&] {
        return XlsbReadError::Unrecognized{"BrtName record length", std::to_string(body.size())};
    };
    if (body.size() <= 8) return fail(too_short());
    WideString name = LV_TRY(read_wide_string(body.subspan(9)));
    // name.size is used as the bytes the name takes in the body, so the formula's length field
    // follows directly.
    const std::size_t cce_at = 9 + name.size;
    if (body.size() - cce_at < 4) return fail(too_short());
    const std::uint32_t cce = u32_at(body, cce_at);
    if (cce > body.size() - cce_at - 4) return fail(too_short());
    std::string formula =
        LV_TRY(decode_biff12_formula(body.subspan(cce_at + 4, cce), reader.extern_sheets, names));
    // Added only after decoding, so a formula sees the names before it but not its own.
    names.push_back(DefinedName{std::move(name.text), std::move(formula)});
    return platform::ok;
}

}  // namespace

std::string extern_sheet_name(std::int32_t itab_first, const std::vector<XlsbSheetEntry>& sheets) {
    if (itab_first == -2) return "#ThisWorkbook";
    if (itab_first == -1) return "#InvalidWorkSheet";
    // The negative test must precede the cast. With 3 sheets, 2 gives the last sheet's name, while
    // 3 and -3 give "#Unknown".
    if (itab_first < 0 || static_cast<std::uint32_t>(itab_first) >= sheets.size()) return "#Unknown";
    return sheets[static_cast<std::size_t>(itab_first)].name;
}

Result<void, XlsbReadError> parse_xlsb_workbook(XlsbReader& reader, const XlsbRelationships& relationships) {
    RecordReader part = LV_TRY(open_xlsb_part(reader.zip, "xl/workbook.bin", reader.part_names));
    RecordBuffer buffer = new_record_buffer();
    RecordView rec;

    // Asks for a body only where the loop looks at its bytes; a new branch that uses rec.body
    // needs its type added here.
    const auto keep = [](std::uint16_t type) {
        return type == record::WbProp || type == record::BundleSh ? SIZE_MAX : 0;
    };
    for (;;) {
        LV_TRY_VOID(part.read_next(rec, buffer, keep));
        if (rec.type == record::WbProp) {
            if (rec.body.empty()) return fail(record_too_short("BrtWbProp record length", 0));
            reader.is_1904 = rec.body[0] & 1;
        } else if (rec.type == record::BundleSh) {
            LV_TRY_VOID(read_bundle_sheet(reader, rec.body, relationships));
        } else if (rec.type == record::EndBundleShs) {
            break;
        }
    }

    // A stop record ends the part's reading at its type: its body is not
    // needed, and need not be there.
    std::vector<DefinedName> names;
    // Names gather in a local list and reach the metadata only at a stop record, so a failure
    // midway leaves metadata.names as it was.
    for (;;) {
        const std::uint16_t type = LV_TRY(part.read_type());
        if (is_stop_record(type)) {
            reader.metadata.names = std::move(names);
            return platform::ok;
        }
        const bool read = type == record::ExternSheet || type == record::Name;
        // Called for unwanted types too, with a limit of 0, because the stream must pass the body
        // before the next type can be read.
        const Body body = LV_TRY(part.read_body(buffer, read ? SIZE_MAX : 0));
        if (type == record::ExternSheet) {
            LV_TRY_VOID(read_extern_sheets(reader, body));
        } else if (type == record::Name) {
            LV_TRY_VOID(read_defined_name(reader, body, names));
        } else {
            platform::log_debug("lorvane::xlsb", "Unsupported type {}", type);
        }
    }
}

}  // namespace lorvane::xlsb
