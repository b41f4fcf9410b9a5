/*
 * Connects the ODS reader to the table of formats with an opener that adapts it to the common
 * interface and a probe that recognises a package by its content.
 */
#include "ods/format.hpp"

#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "ods/reader.hpp"
#include "platform/zip.hpp"

namespace lorvane::ods {

namespace {

OpenedReader open(std::unique_ptr<platform::ByteSource> source) {
    return adapt_opened<PlainFormatReader<OdsReader>>(open_ods(std::move(source)));
}

// A ZIP archive whose "mimetype" member starts with the spreadsheet media
// type.
bool recognises(std::unique_ptr<platform::ByteSource> source) {
    // Probing starts at byte 0 wherever the source stood. Each failure from here on means "not
    // this format" and is not reported.
    if (!source->seek(0)) return false;
    auto archive = platform::ZipArchive::open(std::move(source));
    if (!archive) return false;
    auto member = archive.value().open_entry("mimetype");
    if (!member) return false;
    std::array<std::uint8_t, ods_mime_type.size()> head{};
    // Only the prefix is compared, so a longer media type that continues this one is recognised
    // too.
    if (!member.value()->read_exact(head)) return false;
    return std::memcmp(head.data(), ods_mime_type.data(), head.size()) == 0;
}

constexpr std::array<std::string_view, 1> extensions = {"ods"};

}  // namespace

const FormatEntry format = {WorkbookFormat::Ods, extensions, &open, &source_error_as<OdsReadError>, &recognises};

}  // namespace lorvane::ods
