#pragma once
// The format dispatch: opens a workbook of any format by path or from bytes
// and routes the per-sheet and per-workbook requests to the reader of its
// format, wrapping the reader's error in WorkbookError.  The Python module
// knows formats only through this header.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/cell.hpp"
#include "core/metadata.hpp"
#include "core/range.hpp"
#include "platform/byte_source.hpp"
#include "platform/result.hpp"
#include "ods/reader.hpp"
#include "workbook_error.hpp"
#include "xlsx/doc_properties.hpp"
#include "xlsx/reader.hpp"
#include "xlsx/sheet_range.hpp"

namespace lorvane {

// In the order of WorkbookReader's alternatives.
enum class WorkbookFormat : std::uint8_t { Xls, Xlsx, Xlsb, Ods };

// Holds the place of a format whose reader is not built yet: it has no
// constructor, so a WorkbookReader never holds one.
template <WorkbookFormat F>
struct PendingReader {
    PendingReader() = delete;
    WorkbookMetadata metadata;
};

// A format served by a reader.  The reader type keeps its WorkbookMetadata
// in a field named `metadata`; the operations are
//   open(std::unique_ptr<platform::ByteSource>) -> Result<Reader, Error>
//   sheet_range(Reader&, std::string_view name) -> Result<CellRange<CellData>, Error>
//   properties(Reader&) -> Result<DocumentProperties, Error>
template <class Reader, class Error, auto Open, auto SheetRange, auto Properties>
struct ReadyFormat {
    static constexpr bool available = true;
    using reader_type = Reader;
    using error_type = Error;

    static Result<Reader, Error> open(std::unique_ptr<platform::ByteSource> source) {
        return Open(std::move(source));
    }
    static Result<CellRange<CellData>, Error> sheet_range(Reader& reader, std::string_view name) {
        return SheetRange(reader, name);
    }
    static Result<DocumentProperties, Error> properties(Reader& reader) { return Properties(reader); }
};

// A format whose reader is not built yet: extensions naming it and the trial
// order skip it.
template <WorkbookFormat F, class Error>
struct PendingFormat {
    static constexpr bool available = false;
    using reader_type = PendingReader<F>;
    using error_type = Error;
};

// The formats and their readers: the one place that says which readers
// exist.  Plugging a reader in replaces its PendingFormat line with a
// ReadyFormat line (and includes the reader's header).
template <WorkbookFormat F>
struct FormatTraits;
template <>
struct FormatTraits<WorkbookFormat::Xls> : PendingFormat<WorkbookFormat::Xls, xls::XlsReadError> {};
template <>
struct FormatTraits<WorkbookFormat::Xlsx>
    : ReadyFormat<xlsx::XlsxReader, xlsx::XlsxReadError, &xlsx::open_xlsx, &xlsx::sheet_range_by_name,
                  &xlsx::read_document_properties> {};
template <>
struct FormatTraits<WorkbookFormat::Xlsb> : PendingFormat<WorkbookFormat::Xlsb, xlsb::XlsbReadError> {};
template <>
struct FormatTraits<WorkbookFormat::Ods>
    : ReadyFormat<ods::OdsReader, ods::OdsReadError, &ods::open_ods, &ods::sheet_range_by_name,
                  &ods::read_document_properties> {};

template <WorkbookFormat F>
using ReaderOf = typename FormatTraits<F>::reader_type;
template <WorkbookFormat F>
using ReadErrorOf = typename FormatTraits<F>::error_type;

// One opened workbook: the reader of its format over its byte source (an
// open file or a buffer), which it owns.  Move-only.
class WorkbookReader {
public:
    using Variant = std::variant<ReaderOf<WorkbookFormat::Xls>, ReaderOf<WorkbookFormat::Xlsx>,
                                 ReaderOf<WorkbookFormat::Xlsb>, ReaderOf<WorkbookFormat::Ods>>;

    template <class R, std::enable_if_t<std::is_constructible_v<Variant, std::in_place_type_t<R>, R&&>, int> = 0>
    WorkbookReader(R&& reader) : reader_(std::in_place_type<R>, std::move(reader)) {}

    WorkbookFormat format() const noexcept { return static_cast<WorkbookFormat>(reader_.index()); }
    // The sheets (workbook order) and defined names read at open.
    const WorkbookMetadata& metadata() const;

    // The format's reader when the workbook is of that format, else null:
    // reader.get<xlsx::XlsxReader>() for tables and merged cells.
    template <class R>
    R* get() noexcept {
        return std::get_if<R>(&reader_);
    }
    template <class R>
    const R* get() const noexcept {
        return std::get_if<R>(&reader_);
    }

    Variant& variant() noexcept { return reader_; }
    const Variant& variant() const noexcept { return reader_; }

private:
    Variant reader_;
};

// Opens the file at `path` as format F.  A file that cannot be opened is the
// format's own Io error; otherwise the format's opener decides.  Only for
// formats whose reader exists.
template <WorkbookFormat F>
Result<ReaderOf<F>, ReadErrorOf<F>> open_path_as(const std::string& path) {
    static_assert(FormatTraits<F>::available, "no reader for this format yet");
    auto file = platform::FileSource::open(path);
    if (!file) return fail(ReadErrorOf<F>(std::move(file).error()));
    return FormatTraits<F>::open(std::unique_ptr<platform::ByteSource>(std::move(file).value()));
}

// By the extension of the path's final component, compared exactly ("xlsx",
// "xlsm", "xlam", "xlsb", "xls", "xla", "ods"): that format's reader, its
// failure returned as is.  Any other extension, or none, tries the formats
// in the order Xls, Xlsx, Xlsb, Ods, each opening the file afresh; when all
// fail, the Message "Cannot detect file format".
Result<WorkbookReader, WorkbookError> open_auto_by_path(const std::string& path);

// Tries the formats in the order Xls, Xlsx, Xlsb, Ods, each over its own
// source of the shared bytes starting at the buffer's read position; when
// all fail, the Message "Cannot detect file format".
Result<WorkbookReader, WorkbookError> open_auto_from_bytes(platform::MemorySource buffer);
Result<WorkbookReader, WorkbookError> open_auto_from_bytes(platform::SharedBytes bytes, std::uint64_t position = 0);

// The sheet's cells, by exact name, from the workbook's reader.  The reader
// may update its caches, so it is taken for exclusive use.
Result<CellRange<CellData>, WorkbookError> sheet_range_by_name(WorkbookReader& reader, std::string_view name);

// The workbook's document properties from its reader (cached by the readers
// that cache them).
Result<DocumentProperties, WorkbookError> read_any_document_properties(WorkbookReader& reader);

}  // namespace lorvane
