#pragma once
// The ODS reader as the dispatch sees it.  OpenDocument spreadsheets have
// no merged regions in this system and no tables.

#include <string_view>

#include "../format.hpp"  // the format interface, not this file
#include "ods/reader.hpp"

namespace lorvane::ods {

class OdsFormatReader final : public FormatReader {
public:
    explicit OdsFormatReader(OdsReader reader) : reader_(std::move(reader)) {}

    const WorkbookMetadata& metadata() const noexcept override { return reader_.metadata; }
    Result<CellRange<CellData>, WorkbookError> sheet_range(std::string_view name) override;
    Result<DocumentProperties, WorkbookError> properties() override;

private:
    OdsReader reader_;
};

// Whether the source is a ZIP archive whose "mimetype" member starts with
// the spreadsheet media type; reads from the source's start, never fails.
bool recognises_ods(platform::ByteSource& source);

extern const FormatEntry format;

}  // namespace lorvane::ods
