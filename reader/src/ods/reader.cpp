/*
 * Opens an ODS package and answers requests from the data read then. Opening checks the media
 * type, then looks for encryption in the manifest, then takes the metadata bytes and finally the
 * content, which uses up the archive. Sheet and property requests work on the finished reader
 * without changing it, and each returns a result of its own.
 */
#include "ods/reader.hpp"

#include <array>
#include <cstring>
#include <utility>

#include "ods/meta.hpp"
#include "platform/xml.hpp"
#include "platform/zip.hpp"

namespace lorvane::ods {

using platform::ok;
using platform::ZipArchive;

namespace {

constexpr std::size_t manifest_buffer_size = 8192;

// A member the package must have, by exact name.
Result<std::unique_ptr<platform::ByteReader>, OdsReadError> open_member(ZipArchive& archive,
                                                                       std::string_view name) {
    auto entry = archive.open_entry(name);
    if (!entry) {
        // Absence alone becomes FileNotFound; other failures keep the archive's error.
        // FileNotFound holds `name` as a view, so it must be a string literal.
        if (entry.error().is_not_found()) return fail(OdsReadError::FileNotFound{name});
        return fail(std::move(entry).error());
    }
    return std::unique_ptr<platform::ByteReader>(std::move(entry).value());
}

// The first bytes of "mimetype" must be the spreadsheet media type; what
// follows them is never read (a template's media type continues it).
Result<void, OdsReadError> check_mime_type(ZipArchive& archive) {
    auto member = LV_TRY(open_member(archive, "mimetype"));
    std::vector<std::uint8_t> head(ods_mime_type.size());
    LV_TRY_VOID(member->read_exact(head));
    if (std::memcmp(head.data(), ods_mime_type.data(), head.size()) != 0)
        return fail(OdsReadError::InvalidMimeType{std::move(head)});
    return ok;
}

// An encrypted package lists encryption data under a file entry of its
// manifest.
Result<void, OdsReadError> check_manifest(ZipArchive& archive) {
    platform::XmlReader xml(LV_TRY(open_member(archive, "META-INF/manifest.xml")), manifest_buffer_size);
    // The flag is never reset, so encryption data counts anywhere after the first file entry, not
    // only inside one.
    bool in_entries = false;
    platform::XmlWalk manifest(xml);
    while (const platform::XmlEvent* ev = LV_TRY(manifest.next_start())) {
        if (ev->name == "manifest:file-entry") in_entries = true;
        else if (in_entries && ev->name == "manifest:encryption-data") return fail(OdsReadError::Password{});
    }
    return ok;
}

}  // namespace

Result<OdsReader, OdsReadError> open_ods(std::unique_ptr<platform::ByteSource> source) {
    ZipArchive archive = LV_TRY(ZipArchive::open(std::move(source)));
    LV_TRY_VOID(check_mime_type(archive));
    LV_TRY_VOID(check_manifest(archive));
    // This has to come before the content is read, since that call takes the archive away.
    std::optional<std::vector<std::uint8_t>> meta_xml = load_meta_xml(archive);
    OdsContent content = LV_TRY(read_ods_content(std::move(archive)));
    OdsReader reader;
    reader.sheets = std::move(content.sheets);
    reader.metadata.sheets = std::move(content.sheet_list);
    reader.metadata.names = std::move(content.names);
    reader.meta_xml = std::move(meta_xml);
    return reader;
}

Result<CellRange<CellData>, OdsReadError> sheet_range_by_name(const OdsReader& reader, std::string_view name) {
    const auto found = reader.sheets.find(name);
    if (found == reader.sheets.end()) return fail(OdsReadError::WorksheetNotFound{std::string(name)});
    CellRange<CellData> range = found->second.values_range();
    const HeaderRowOption header = reader.header_row;
    if (header.kind() == HeaderRowOption::Kind::AllRows || range.is_empty()) return range;
    // A header row below the last row leaves nothing: for a range of rows 2 to 9, header row 10
    // gives an empty range.
    if (header.row() > range.end().row) return CellRange<CellData>();
    // The columns stay as they are and only the first row moves. A header row above the data asks
    // for more cells than the range has: row 0 with data in rows 2 to 9 means ten rows instead of
    // eight, so the cut is checked against the cell limit as well.
    auto cut = sub_range(range, {header.row(), range.start().column}, range.end());
    if (!cut) return fail(OdsReadError::CellLimitExceeded{cut.error().requested_cells, MAX_RANGE_CELLS});
    return std::move(cut).value();
}

Result<DocumentProperties, OdsReadError> read_document_properties(const OdsReader& reader) {
    DocumentProperties properties;
    // The bytes are parsed anew on each call, so malformed metadata fails this request and not the
    // opening. Without bytes the properties stay at their defaults.
    if (reader.meta_xml) LV_TRY_VOID(read_ods_meta(*reader.meta_xml, properties));
    return properties;
}

}  // namespace lorvane::ods
