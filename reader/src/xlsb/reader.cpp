/*
 * Opens a package and loads what later requests need at hand: the shared texts, one number-format
 * class per cell format, and the workbook's own data. Each loader appends to the same reader
 * object, and the first error ends the opening. The package's part names must be in place before
 * the binary parts are looked up, and the relationships must be read before the workbook part,
 * whose parser takes them.
 */
#include "xlsb/reader.hpp"

#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/attrs.hpp"
#include "opc/package.hpp"
#include "platform/xml.hpp"
#include "xlsb/doc_properties.hpp"
#include "xlsb/fields.hpp"
#include "xlsb/records.hpp"
#include "xlsb/workbook.hpp"

namespace lorvane::xlsb {

namespace {

using CustomFormats = std::unordered_map<std::uint16_t, NumberFormatKind>;

// The built-in date and duration ids win over a custom format of the same
// id.
NumberFormatKind format_id_kind(std::uint16_t id, const CustomFormats& custom) {
    // The lookup takes the id as text, so two digits are built on the stack: 22 gives "22". Ids
    // outside 10 to 99 go straight to the custom formats.
    if (id >= 10 && id <= 99) {
        const char digits[2] = {static_cast<char>('0' + id / 10), static_cast<char>('0' + id % 10)};
        const NumberFormatKind builtin = is_builtin_date_format_id(std::string_view(digits, 2));
        if (builtin != NumberFormatKind::Other) return builtin;
    }
    const auto found = custom.find(id);
    return found == custom.end() ? NumberFormatKind::Other : found->second;
}

// A count field at offset 0 of a block's first record.
Result<std::uint32_t, XlsbReadError> count_of(Body body, std::string_view what) {
    // The four bytes must be there before the field is read; a shorter body is reported under the
    // name given.
    if (body.size() < 4) return fail(record_too_short(what, body.size()));
    return u32_at(body, 0);
}

}  // namespace

Result<void, XlsbReadError> read_shared_strings(XlsbReader& reader) {
    auto opened = open_xlsb_part(reader.zip, "xl/sharedStrings.bin", reader.part_names);
    if (!opened) return platform::ok;
    RecordReader& part = opened.value();
    RecordBuffer buffer = new_record_buffer();

    const Body begin = LV_TRY(next_record_view_skipping_blocks(part, record::BeginSst, {}, buffer));
    if (begin.size() < 8) return fail(record_too_short("BrtBeginSst record length", begin.size()));
    // Taken before the loop because the next read may overwrite the bytes that begin views.
    const std::uint32_t count = u32_at(begin, 4);

    // The count is not trusted for a reservation: the items themselves
    // decide how much is stored.
    SharedStringArena arena;
    std::string text;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Body item = LV_TRY(next_record_view_skipping_blocks(part, record::SSTItem, sst_item_skips, buffer));
        // The text starts after one leading byte, and subspan(1) on an empty body would be
        // undefined.
        if (item.empty()) return fail(record_too_short("BrtSSTItem record length", 0));
        text.clear();
        LV_TRY_VOID(append_wide_string(item.subspan(1), text));
        // Equal texts are stored again, not merged, because cells refer to an item by its
        // position.
        reader.strings.push_back(arena.make(text));
    }
    return platform::ok;
}

Result<void, XlsbReadError> read_styles(XlsbReader& reader) {
    auto opened = open_xlsb_part(reader.zip, "xl/styles.bin", reader.part_names);
    if (!opened) return platform::ok;
    RecordReader& part = opened.value();
    RecordBuffer buffer = new_record_buffer();

    // Filled from the format block and consulted for each cell format, so only custom formats that
    // come before the cell formats take effect.
    CustomFormats custom;
    std::string code;
    RecordView rec;
    // Only the two block starts are read; every other record is passed over.
    const auto keep = [](std::uint16_t type) {
        return type == record::BeginFmts || type == record::BeginCellXFs ? SIZE_MAX : 0;
    };
    for (;;) {
        LV_TRY_VOID(part.read_next(rec, buffer, keep));
        if (rec.type == record::BeginFmts) {
            const std::uint32_t count = LV_TRY(count_of(rec.body, "BrtBeginFmts record length"));
            for (std::uint32_t i = 0; i < count; ++i) {
                const Body fmt = LV_TRY(next_record_view_skipping_blocks(part, record::Fmt, {}, buffer));
                if (fmt.size() < 2) return fail(record_too_short("BrtFmt record length", fmt.size()));
                code.clear();
                LV_TRY_VOID(append_wide_string(fmt.subspan(2), code));
                // When an id is defined twice, the later definition wins.
                custom.insert_or_assign(u16_at(fmt, 0), classify_number_format(code));
            }
        } else if (rec.type == record::BeginCellXFs) {
            const std::uint32_t count = LV_TRY(count_of(rec.body, "BrtBeginCellXFs record length"));
            for (std::uint32_t i = 0; i < count; ++i) {
                const Body xf = LV_TRY(next_record_view_skipping_blocks(part, record::XF, {}, buffer));
                if (xf.size() < 4) return fail(record_too_short("BrtXF record length", xf.size()));
                // Pushed for every cell format, even one of no special kind, so that a style index
                // selects its own entry. The format id is the second 16-bit field.
                reader.formats.push_back(format_id_kind(u16_at(xf, 2), custom));
            }
            // The cell formats end the search. A part without them is read to its end and fails
            // there.
            return platform::ok;
        }
    }
}

Result<XlsbRelationships, XlsbReadError> parse_xlsb_rels(platform::ZipArchive& zip) {
    XlsbRelationships relationships;
    auto entry = zip.open_entry("xl/_rels/workbook.bin.rels");
    if (!entry) {
        // Only a missing entry counts as having no relationships; any other failure to open it is
        // passed on.
        if (entry.error().is_not_found()) return relationships;
        return fail(std::move(entry).error());
    }
    platform::XmlReader xml(std::move(entry).value(), part_buffer_size);
    for (;;) {
        const platform::XmlEvent& ev = *LV_TRY(xml.next());
        if (ev.is_eof()) return relationships;
        if (!ev.is_start() || ev.name != "Relationship") continue;
        std::optional<std::string_view> id, target;
        AttrScanner scan(ev.attrs);
        // Stops once both attributes are found, so the rest of the element is not scanned.
        for (int matches = 0; matches < 2;) {
            const auto a = LV_TRY(next_attribute(scan));
            if (!a) break;
            if (a->name == "Id") {
                id = a->value;
                ++matches;
            } else if (a->name == "Target") {
                target = a->value;
                ++matches;
            }
        }
        // An element that lacks either attribute is passed over, not treated as an error.
        if (!id || !target) continue;
        std::string unescaped;
        LV_TRY_VOID(platform::unescape_into(*target, unescaped));
        // Both texts become owned strings here, since the map outlives the XML event. A repeated
        // id keeps the last target.
        relationships.insert_or_assign(std::string(*id), std::move(unescaped));
    }
}

Result<XlsbReader, XlsbReadError> open_xlsb(std::unique_ptr<platform::ByteSource> source) {
    auto package = opc::open_package(std::move(source));
    if (!package) return fail(xlsx_to_xlsb_error(std::move(package).error()));
    XlsbReader reader(std::move(package->zip));
    // Must precede the two loaders below, which find their parts through this map.
    reader.part_names = std::move(package->part_names);
    LV_TRY_VOID(read_shared_strings(reader));
    LV_TRY_VOID(read_styles(reader));
    const XlsbRelationships relationships = LV_TRY(parse_xlsb_rels(reader.zip));
    LV_TRY_VOID(parse_xlsb_workbook(reader, relationships));
    return reader;
}

}  // namespace lorvane::xlsb
