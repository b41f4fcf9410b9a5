#include "workbook_error.hpp"

#include "platform/text_format.hpp"

namespace lorvane {

namespace {

// "(3, 0)"
std::string position_text(CellPosition p) { return platform::format("({}, {})", p.row, p.column); }

}  // namespace

std::string SheetDeserializeError::message() const {
    using platform::format;
    switch (kind()) {
        case SheetDeserializeErrorKind::CellOutOfRange: {
            const CellOutOfRange& e = *get<CellOutOfRange>();
            return format("there is no cell at position '{}'. Minimum position is '{}'", position_text(e.tried),
                          position_text(e.min));
        }
        case SheetDeserializeErrorKind::CellErrorAt: {
            const CellErrorAt& e = *get<CellErrorAt>();
            return format("Cell error at position '{}': {}", position_text(e.position), cell_error_text(e.value));
        }
        case SheetDeserializeErrorKind::UnexpectedEndOfRow:
            return format("Unexpected end of row at position '{}'", position_text(get<UnexpectedEndOfRow>()->position));
        case SheetDeserializeErrorKind::HeaderNotFound:
            return format("Cannot find header named '{}'", get<HeaderNotFound>()->name);
        case SheetDeserializeErrorKind::Message: return get<Message>()->text;
    }
    return {};
}

std::string WorkbookError::message() const {
    using platform::format;
    switch (kind()) {
        case WorkbookErrorKind::Io: return format("I/O error: {}", get<Io>()->error.message());
        case WorkbookErrorKind::Ods: return format("Ods error: {}", get<Ods>()->error.message());
        case WorkbookErrorKind::Xls: return format("Xls error: {}", get<Xls>()->error.message());
        case WorkbookErrorKind::Xlsb: return format("Xlsb error: {}", get<Xlsb>()->error.message());
        case WorkbookErrorKind::Xlsx: return format("Xlsx error: {}", get<Xlsx>()->error.message());
        case WorkbookErrorKind::Vba: return format("Vba error: {}", get<Vba>()->error.message());
        case WorkbookErrorKind::Deserialize: return format("Deserializer error: {}", get<Deserialize>()->error.message());
        case WorkbookErrorKind::Message: return get<Message>()->text;
    }
    return {};
}

std::string workbook_error_message(const WorkbookError& error) { return error.message(); }

std::string deserialize_error_message(const SheetDeserializeError& error) { return error.message(); }

}  // namespace lorvane
