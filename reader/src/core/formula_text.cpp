/*
 * Builds the text of a spreadsheet formula from operands that arrive in reverse Polish order. Text
 * is only ever appended to one buffer; pieces mark ranges of it, and each stack operand is a chain
 * of pieces known by its first and last index. Operators and calls relink chains instead of moving
 * text, so buffer order differs from reading order until take_text walks the chains.
 */
#include "core/formula_text.hpp"

#include "core/text_utils.hpp"
#include "platform/text_format.hpp"

namespace lorvane {

std::optional<std::string_view> error_literal_text(std::uint8_t code) noexcept {
    switch (code) {
        case 0x00: return "#NULL!";
        case 0x07: return "#DIV/0!";
        case 0x0F: return "#VALUE!";
        case 0x17: return "#REF!";
        case 0x1D: return "#NAME?";
        case 0x24: return "#NUM!";
        case 0x2A: return "#N/A";
        case 0x2B: return "#GETTING_DATA";
        default: return std::nullopt;
    }
}

// Row 4, column 2 with only the row relative gives $C5.
void append_cell_reference(std::string& out, const FormulaCell& cell) {
    if (!cell.column_relative) out.push_back('$');
    write_column_letters(cell.column, out);
    if (!cell.row_relative) out.push_back('$');
    platform::append_decimal(out, cell.row + 1);
}

void append_area_reference(std::string& out, const FormulaCell& first, const FormulaCell& last) {
    append_cell_reference(out, first);
    out.push_back(':');
    append_cell_reference(out, last);
}

FormulaTextBuilder::FormulaTextBuilder(std::size_t text_capacity) { text_.reserve(text_capacity); }

// The text must already be in the buffer, since the piece runs from start to its end. Pieces are
// named by index because growing the array moves them.
std::uint32_t FormulaTextBuilder::add_piece(std::size_t start) {
    const auto index = static_cast<std::uint32_t>(pieces_.size());
    pieces_.push_back(Piece{start, text_.size() - start, none});
    return index;
}

// Pushing 1 and 2 and joining with + leaves the buffer as 12+, with the chain running 1, +, 2.
bool FormulaTextBuilder::join_binary(std::string_view op) {
    if (stack_.size() < 2) return false;
    const Operand right = stack_.back();
    stack_.pop_back();
    // This reference stays valid below because adding a piece grows pieces_, not stack_.
    Operand& left = stack_.back();
    const std::uint32_t middle = add_text_piece(op);
    link(left.last, middle);
    link(middle, right.first);
    left.last = right.last;
    return true;
}

bool FormulaTextBuilder::prepend(std::string_view text) {
    if (stack_.size() < 1) return false;
    const std::uint32_t piece = add_text_piece(text);
    link(piece, stack_.back().first);
    stack_.back().first = piece;
    return true;
}

bool FormulaTextBuilder::prepend_repeated(char c, std::size_t count) {
    if (stack_.size() < 1) return false;
    const std::size_t start = text_.size();
    // The whole run becomes one piece, whatever the count.
    text_.append(count, c);
    const std::uint32_t piece = add_piece(start);
    link(piece, stack_.back().first);
    stack_.back().first = piece;
    return true;
}

bool FormulaTextBuilder::append(std::string_view text) {
    if (stack_.size() < 1) return false;
    const std::uint32_t piece = add_text_piece(text);
    link(stack_.back().last, piece);
    stack_.back().last = piece;
    return true;
}

bool FormulaTextBuilder::wrap(std::string_view before, std::string_view after) {
    if (stack_.size() < 1) return false;
    // The depth check above means neither of these calls can fail.
    prepend(before);
    append(after);
    return true;
}

bool FormulaTextBuilder::call(std::string_view name, std::size_t argc) {
    if (argc == 0) {
        push_with([&](std::string& out) {
            out.append(name);
            out.append("()");
        });
        return true;
    }
    if (stack_.size() < argc) return false;
    const std::size_t first_arg = stack_.size() - argc;
    // For SUM over A1 and B1 the buffer becomes A1B1SUM(,) while the chain reads SUM(A1,B1).
    const std::uint32_t head = add_piece(text_.size());  // an empty piece, filled below
    text_.append(name);
    text_.push_back('(');
    pieces_[head].size = text_.size() - pieces_[head].start;
    std::uint32_t tail = head;
    for (std::size_t i = first_arg; i < stack_.size(); ++i) {
        if (i != first_arg) {
            const std::uint32_t comma = add_text_piece(",");
            link(tail, comma);
            tail = comma;
        }
        link(tail, stack_[i].first);
        tail = stack_[i].last;
    }
    const std::uint32_t close = add_text_piece(")");
    link(tail, close);
    // The arguments' chains are now part of the new operand, so their stack entries can be
    // dropped.
    stack_.shrink_to(first_arg);
    stack_.push_back(Operand{head, close});
    return true;
}

std::string FormulaTextBuilder::take_text() const {
    // Every piece belongs to exactly one operand, so the result is as long
    // as the whole text buffer.
    std::string out(text_.size(), '\0');
    char* to = out.data();
    for (std::size_t i = 0; i < stack_.size(); ++i) {
        // A chain has at least one piece, so the end test comes after the copy.
        for (std::uint32_t p = stack_[i].first;; p = pieces_[p].next) {
            std::memcpy(to, text_.data() + pieces_[p].start, pieces_[p].size);
            to += pieces_[p].size;
            if (p == stack_[i].last) break;
        }
    }
    return out;
}

}  // namespace lorvane
