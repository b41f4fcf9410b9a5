#include "workbook_error.hpp"

#include "platform/text_format.hpp"

namespace lorvane {

namespace {

// "(3, 0)"
std::string position_text(CellPosition p) { return platform::format("({}, {})", p.row, p.column); }

}  // namespace

void SheetDeserializeErrorVariants::write_message(std::string& out, const Payload& payload) {
    using platform::format_into;
    std::visit(platform::Overloaded{
                   [&](const CellOutOfRange& e) {
                       format_into(out, "there is no cell at position '{}'. Minimum position is '{}'",
                                   position_text(e.tried), position_text(e.min));
                   },
                   [&](const CellErrorAt& e) {
                       format_into(out, "Cell error at position '{}': {}", position_text(e.position),
                                   cell_error_text(e.value));
                   },
                   [&](const UnexpectedEndOfRow& e) {
                       format_into(out, "Unexpected end of row at position '{}'", position_text(e.position));
                   },
                   [&](const HeaderNotFound& e) { format_into(out, "Cannot find header named '{}'", e.name); },
                   [&](const Message& e) { out.append(e.text); },
               },
               payload);
}

void WorkbookErrorVariants::write_message(std::string& out, const Payload& payload) {
    using platform::format_into;
    std::visit(platform::Overloaded{
                   [&](const Io& e) { format_into(out, "I/O error: {}", e.error.message()); },
                   [&](const Ods& e) { format_into(out, "Ods error: {}", e.error); },
                   [&](const Xls& e) { format_into(out, "Xls error: {}", e.error); },
                   [&](const Xlsb& e) { format_into(out, "Xlsb error: {}", e.error); },
                   [&](const Xlsx& e) { format_into(out, "Xlsx error: {}", e.error); },
                   [&](const Vba& e) { format_into(out, "Vba error: {}", e.error); },
                   [&](const Deserialize& e) { format_into(out, "Deserializer error: {}", e.error); },
                   [&](const Message& e) { out.append(e.text); },
               },
               payload);
}

}  // namespace lorvane
