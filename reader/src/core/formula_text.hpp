#pragma once
// What the two binary formula decoders (xls and xlsb) share: the operator
// and error-literal texts of the parsed-expression tokens, the text of a
// cell reference, and the operand stack on which formula text is built.
//
// PERF NOTES: the tokens are reverse Polish; each operator or function joins
// the texts of the operands below it, and several tokens insert text before
// an operand.  Kept as contiguous text, every insertion would move the
// operand's whole text, which a forged stream can make quadratic (a run of
// unary minus or space attributes before one growing operand).  So every
// operand is a chain of pieces of one append-only text buffer: pushing,
// joining and inserting are constant time, and the formula is copied out
// once at the end.  Pieces and the stack live inline for the usual formula,
// so a decode allocates only the text buffer and its result.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace lorvane {

// Token bytes both layouts share.  Operand tokens come in three classes
// (reference, value, array) in bits 5 and 6 of the token byte; the class
// does not change the decoding, so operand tokens are told apart by their
// reference-class byte.
namespace ptg {
constexpr std::uint8_t exp = 0x01, uplus = 0x12, uminus = 0x13, percent = 0x14, paren = 0x15,
                       miss_arg = 0x16, str = 0x17, extend = 0x18, attr = 0x19, err = 0x1C, boolean = 0x1D,
                       integer = 0x1E, number = 0x1F, array = 0x20, func = 0x21, func_var = 0x22, name = 0x23,
                       ref = 0x24, area = 0x25, mem_func = 0x29, ref_err = 0x2A, area_err = 0x2B,
                       name_x = 0x39, ref_3d = 0x3A, area_3d = 0x3B, ref_err_3d = 0x3C, area_err_3d = 0x3D;

// The reference-class byte of an operand token; any other token as it is.
constexpr std::uint8_t reference_class(std::uint8_t token) noexcept {
    return token >= 0x20 && token < 0x80 ? static_cast<std::uint8_t>(0x20 | (token & 0x1F)) : token;
}
}  // namespace ptg

// The little-endian double of a number token (8 bytes at `p`).
inline double number_at(const std::uint8_t* p) noexcept {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

namespace detail {
inline constexpr std::string_view binary_operator_texts[] = {"+",  "-", "*",  "/", "^", "&", "<", "<=",
                                                             "=", ">=", ">", "<>", " ", ",", ":"};
}

// The text of a binary operator token (0x03 to 0x11), or nothing.
constexpr std::optional<std::string_view> binary_operator_text(std::uint8_t token) noexcept {
    if (token < 0x03 || token > 0x11) return std::nullopt;
    return detail::binary_operator_texts[token - 0x03];
}

// The text of an error-literal code (PtgErr), or nothing.
std::optional<std::string_view> error_literal_text(std::uint8_t code) noexcept;

// One cell of a reference: "$" before the column unless it is relative, the
// column letters, "$" before the row unless it is relative, the row + 1.
struct FormulaCell {
    std::uint64_t row = 0;  // zero-based
    std::uint32_t column = 0;  // zero-based
    bool row_relative = false;
    bool column_relative = false;
};

// A cell from a zero-based row and a 16-bit column field: the column in
// bits 0 to 13, bit 14 a relative column, bit 15 a relative row.
constexpr FormulaCell cell_from_column_field(std::uint64_t row, std::uint16_t field) noexcept {
    return FormulaCell{row, static_cast<std::uint32_t>(field & 0x3FFF), (field & 0x8000) != 0,
                       (field & 0x4000) != 0};
}

void append_cell_reference(std::string& out, const FormulaCell& cell);
// first ":" last.
void append_area_reference(std::string& out, const FormulaCell& first, const FormulaCell& last);

namespace detail {

// A growable array of trivially copyable values with room for N inline.
template <class T, std::size_t N>
class InlineVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    InlineVector() = default;
    InlineVector(const InlineVector&) = delete;
    InlineVector& operator=(const InlineVector&) = delete;

    std::size_t size() const noexcept { return size_; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T& back() noexcept { return data_[size_ - 1]; }
    const T& back() const noexcept { return data_[size_ - 1]; }
    void pop_back() noexcept { --size_; }
    void shrink_to(std::size_t n) noexcept { size_ = n; }
    void push_back(const T& v) {
        if (size_ == capacity_) grow();
        data_[size_++] = v;
    }

private:
    void grow() {
        const std::size_t capacity = capacity_ * 2;
        std::unique_ptr<T[]> heap(new T[capacity]);
        std::memcpy(heap.get(), data_, size_ * sizeof(T));
        heap_ = std::move(heap);
        data_ = heap_.get();
        capacity_ = capacity;
    }

    T inline_[N];
    std::unique_ptr<T[]> heap_;
    T* data_ = inline_;
    std::size_t size_ = 0;
    std::size_t capacity_ = N;
};

}  // namespace detail

// The operand stack of a formula decoder.  Each operand is a text; the
// operations that need operands report false, changing nothing, when the
// stack holds fewer than they need.
class FormulaTextBuilder {
public:
    // `text_capacity`: the room the text buffer starts with.
    explicit FormulaTextBuilder(std::size_t text_capacity);
    FormulaTextBuilder(const FormulaTextBuilder&) = delete;
    FormulaTextBuilder& operator=(const FormulaTextBuilder&) = delete;

    // Operands on the stack.
    std::size_t depth() const noexcept { return stack_.size(); }
    // Bytes of text of all operands together.
    std::size_t text_size() const noexcept { return text_.size(); }

    // Pushes an operand with this text.
    void push(std::string_view text) {
        const std::size_t start = text_.size();
        text_.append(text);
        push_operand(add_piece(start));
    }
    // Pushes an operand whose text `write(std::string&)` appends.
    template <class Write>
    void push_with(Write&& write) {
        const std::size_t start = text_.size();
        write(text_);
        push_operand(add_piece(start));
    }

    // Joins the two top operands into one: left, the operator, right.
    bool join_binary(std::string_view op);
    // Puts text before the top operand.
    bool prepend(std::string_view text);
    // Puts `count` copies of `c` before the top operand.
    bool prepend_repeated(char c, std::size_t count);
    // Puts text after the top operand.
    bool append(std::string_view text);
    // Puts text before and after the top operand.
    bool wrap(std::string_view before, std::string_view after);
    // Replaces the top `argc` operands by the call name(arg,arg,...); with
    // no arguments it pushes name().
    bool call(std::string_view name, std::size_t argc);

    // The texts of all operands, bottom to top, as one text (the formula,
    // once the stack holds exactly one operand).
    std::string take_text() const;

private:
    static constexpr std::uint32_t none = UINT32_MAX;
    struct Piece {
        std::size_t start;
        std::size_t size;
        std::uint32_t next;
    };
    struct Operand {
        std::uint32_t first;
        std::uint32_t last;
    };

    // A piece over text_[start, end of text).
    std::uint32_t add_piece(std::size_t start);
    std::uint32_t add_text_piece(std::string_view text) {
        const std::size_t start = text_.size();
        text_.append(text);
        return add_piece(start);
    }
    void push_operand(std::uint32_t piece) { stack_.push_back(Operand{piece, piece}); }
    void link(std::uint32_t from, std::uint32_t to) noexcept { pieces_[from].next = to; }

    std::string text_;
    detail::InlineVector<Piece, 64> pieces_;
    detail::InlineVector<Operand, 32> stack_;
};

}  // namespace lorvane
