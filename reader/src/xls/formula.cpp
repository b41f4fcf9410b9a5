/*
 * Turns the postfix tokens of a BIFF formula into infix text. decode_biff8_formula checks the byte
 * count and passes exactly the announced tokens to a Decoder, whose run() calls token() until the
 * bytes are used up. Operand tokens push a text onto out_, operators and functions combine the
 * texts on top of it, and the size each step returns moves pos_ on. Lengths are checked before a
 * token's fields are read, and one text must be left at the end.
 */
#include "xls/formula.hpp"

#include <optional>
#include <string_view>

#include "core/codepage.hpp"
#include "core/formula_text.hpp"
#include "core/function_table.hpp"
#include "platform/little_endian.hpp"
#include "platform/log.hpp"
#include "platform/numbers.hpp"
#include "platform/text_format.hpp"

namespace lorvane::xls {

namespace {

using platform::le16;
using platform::le32;

constexpr std::string_view log_target = "lorvane::xls";

// Holds views only, so the tokens and the three tables must outlive it. It serves for one run(),
// which uses up pos_ and takes the text out of the builder.
class Decoder {
public:
    Decoder(std::span<const std::uint8_t> tokens, std::span<const SheetInfo> sheets,
            std::span<const DefinedName> names, std::span<const Xti> extern_sheets,
            platform::TextEncoding encoding, BiffVersion version)
        : tokens_(tokens),
          sheets_(sheets),
          names_(names),
          extern_sheets_(extern_sheets),
          encoding_(encoding),
          biff8_(version == BiffVersion::Biff8),
          out_(tokens.size()) {}

    // The tokens integer 2, integer 3, multiply push "2" and "3" and then join them, which leaves
    // the single text 2*3.
    Result<std::string, XlsReadError> run() {
        while (pos_ < tokens_.size()) pos_ += LV_TRY(token());
        // Two operands with no operator between them end here with a depth of 2, and tokens that
        // push nothing end with a depth of 0. Both are errors.
        if (out_.depth() != 1) return fail(XlsReadError::InvalidFormula{out_.depth()});
        return out_.take_text();
    }

private:
    // Each step decodes the token at pos_ and gives its size.
    using Size = Result<std::size_t, XlsReadError>;

    Size token();
    Size string_constant();
    Size attribute();
    Size function_call(std::size_t iftab, std::optional<std::size_t> argc);
    Size reference(std::uint8_t token);
    Size reference_3d(std::uint8_t token);
    std::string_view sheet_text(std::uint16_t ixti) const noexcept;

    // Cannot wrap: a step returns a size only after has() confirmed it, or 1 for the token byte
    // itself, so pos_ stays within the tokens.
    std::size_t left() const noexcept { return tokens_.size() - pos_; }
    bool has(std::size_t size) const noexcept { return left() >= size; }
    // A token of `size` bytes cut short by the end of the tokens.
    Failure<XlsReadError> short_token(std::size_t size, std::string_view typ) const {
        // The token byte is left out of both numbers. An integer token of 3 bytes with only 2 left
        // is reported as expected 2, found 1.
        return fail(XlsReadError(XlsReadError::Len{size - 1, left() - 1, typ}));
    }
    const std::uint8_t* at(std::size_t offset) const noexcept { return tokens_.data() + pos_ + offset; }

    std::span<const std::uint8_t> tokens_;
    std::span<const SheetInfo> sheets_;
    std::span<const DefinedName> names_;
    std::span<const Xti> extern_sheets_;
    platform::TextEncoding encoding_;
    bool biff8_;
    std::size_t pos_ = 0;
    FormulaTextBuilder out_;
};

Failure<XlsReadError> stack_len() { return fail(XlsReadError(XlsReadError::StackLen{})); }

Decoder::Size Decoder::token() {
    const std::uint8_t code = tokens_[pos_];
    // Looks at the full code, before the class variants are folded together below.
    if (const auto op = binary_operator_text(code)) {
        // A binary operator needs both of its operands: with only the right
        // one there, the text would come out as a malformed prefix of
        // whatever follows.
        if (!out_.join_binary(*op)) return stack_len();
        return 1;
    }
    // An operand token has reference, value and array variants that differ only in their class
    // bits. Folding them lets one case serve all three; where the variant matters, the raw code
    // has to be tested, as name_x does.
    switch (ptg::reference_class(code)) {
        case ptg::exp:  // PtgExp: a cell of a shared or array formula
            if (!has(5)) return short_token(5, "PtgExp");
            platform::log_debug(log_target, "ignoring PtgExp array/shared formula");
            // The empty text keeps the stack balanced, so a formula made of this token alone
            // decodes to an empty string and not to an error.
            out_.push({});
            return 5;
        case ptg::uplus:
            if (!out_.prepend("+")) return stack_len();
            return 1;
        case ptg::uminus:
            if (!out_.prepend("-")) return stack_len();
            return 1;
        case ptg::percent:
            // A postfix operator with nothing before it would attach to the
            // next operand: a malformed stream, not a formula.
            if (!out_.append("%")) return stack_len();
            return 1;
        case ptg::paren:
            if (!out_.wrap("(", ")")) return stack_len();
            return 1;
        // An omitted argument still takes a stack entry; without it the call would take one text
        // too many from what lies below.
        case ptg::miss_arg: out_.push({}); return 1;
        case ptg::str: return string_constant();
        case ptg::extend:  // an extended token, passed over
            if (!has(6)) return short_token(6, "PtgExtended");
            return 6;
        case ptg::attr: return attribute();
        case ptg::err: {
            if (!has(2)) return short_token(2, "PtgErr");
            const auto text = error_literal_text(*at(1));
            if (!text) return fail(XlsReadError(XlsReadError::Unrecognized{"BErr", *at(1)}));
            out_.push(*text);
            return 2;
        }
        case ptg::boolean:
            if (!has(2)) return short_token(2, "PtgBool");
            out_.push(*at(1) != 0 ? "TRUE" : "FALSE");
            return 2;
        case ptg::integer: {
            if (!has(3)) return short_token(3, "PtgInt");
            const std::uint64_t v = le16(at(1));
            out_.push_with([&](std::string& s) { platform::append_decimal(s, v); });
            return 3;
        }
        case ptg::number: {
            if (!has(9)) return short_token(9, "PtgNum");
            const double v = number_at(at(1));
            out_.push_with([&](std::string& s) { platform::append_shortest_decimal(s, v); });
            return 9;
        }
        case ptg::array:
            if (!has(8)) return short_token(8, "PtgArray");
            // The constant's values are not part of these 8 bytes and are not read, so a fixed
            // placeholder takes their place.
            out_.push("{PtgArray}");
            return 8;
        case ptg::func:
            if (!has(3)) return short_token(3, "PtgFunc");
            // The size returned by function_call is not used; LV_TRY is here to pass a failure on.
            LV_TRY(function_call(le16(at(1)), std::nullopt));
            return 3;
        case ptg::func_var:
            if (!has(4)) return short_token(4, "PtgFuncVar");
            // The argument count comes first, at offset 1, and the function index follows at
            // offset 2.
            LV_TRY(function_call(le16(at(2)), *at(1)));
            return 4;
        case ptg::name: {
            if (!has(5)) return short_token(5, "PtgName");
            const std::uint32_t index = le32(at(1));
            // Index 1 is names_[0]. Zero is tested first because index - 1 would wrap, and an
            // index past the table gives #REF! without failing the formula.
            out_.push(index == 0 || index > names_.size() ? std::string_view("#REF!")
                                                          : std::string_view(names_[index - 1].name));
            return 5;
        }
        case ptg::ref:
        case ptg::area: return reference(ptg::reference_class(code));
        case ptg::ref_err:
        case ptg::area_err: {
            const bool area = ptg::reference_class(code) == ptg::area_err;
            // The sizes match those in reference(), so a deleted reference takes up as many bytes
            // as a live one.
            const std::size_t size = biff8_ ? (area ? 9 : 5) : (area ? 7 : 4);
            if (!has(size)) return short_token(size, area ? "PtgAreaErr" : "PtgRefErr");
            out_.push("#REF!");
            return size;
        }
        case ptg::name_x:
            // Leaves the switch and ends as an unrecognised token, like the default case.
            if (code == 0x79) break;  // the array class of this token is not read
            if (!has(7)) return short_token(7, "PtgNameX");
            out_.push("[PtgNameX]");
            return 7;
        case ptg::ref_3d:
        case ptg::area_3d:
        case ptg::ref_err_3d:
        // Passes the folded class, not the raw code, because reference_3d computes an array index
        // from it.
        case ptg::area_err_3d: return reference_3d(ptg::reference_class(code));
        default: break;
    }
    return fail(XlsReadError(XlsReadError::Unrecognized{"ptg", code}));
}

Decoder::Size Decoder::string_constant() {
    if (!has(2)) return fail(XlsReadError(XlsReadError::Len{1, 0, "PtgStr"}));
    const std::size_t cch = *at(1);
    std::size_t text_at = 2;
    std::size_t text_bytes = cch;
    // Its presence also tells decode_biff_text which kind of string it gets: a value selects 8-bit
    // or 16-bit characters.
    std::optional<bool> high_byte;  // absent before BIFF8: bytes in the workbook encoding
    if (biff8_) {
        // The flags byte is required even when the character count is 0.
        if (!has(3)) return fail(XlsReadError(XlsReadError::Len{1, 0, "XLUnicodeStringNoCch"}));
        high_byte = (*at(2) & 0x01) != 0;
        text_at = 3;
        // Three 16-bit characters take 6 bytes, and with the token, count and flags bytes the
        // whole token is 9 bytes long.
        text_bytes = *high_byte ? 2 * cch : cch;
        if (!has(text_at + text_bytes))
            return fail(XlsReadError(XlsReadError::Len{text_bytes + 1, left() - 2, "XLUnicodeStringNoCch"}));
    } else if (!has(text_at + text_bytes)) {
        return fail(XlsReadError(XlsReadError::Len{cch + 1, left() - 1, "PtgStr"}));
    }
    // The bytes were checked above, so the text that is decoded here lies wholly inside the
    // tokens.
    out_.push_with([&](std::string& s) {
        s.push_back('"');
        decode_biff_text(encoding_, {at(text_at), text_bytes}, cch, s, high_byte);
        s.push_back('"');
    });
    return text_at + text_bytes;
}

Decoder::Size Decoder::attribute() {
    if (!has(4)) return short_token(4, "PtgAttr");
    const std::uint8_t type = *at(1);
    switch (type) {
        // None of these shows in the formula text, so the 4 bytes are passed over and the stack
        // stays as it is.
        case 0x01:
        case 0x02:
        case 0x08:
        case 0x20:
        case 0x21: return 4;
        case 0x04: {  // choose: a jump table of count + 1 offsets follows
            // The 4-byte head is followed by count + 1 offsets of 2 bytes: a count of 3 gives 4 +
            // 8 = 12, the same as 2 * 3 + 6. Skipping only the head would make the offsets read as
            // tokens.
            const std::size_t size = 2 * std::size_t{le16(at(2))} + 6;
            if (!has(size)) return short_token(size, "PtgAttr");
            return size;
        }
        case 0x10:  // the sum of one argument
            if (!out_.wrap("SUM(", ")")) return stack_len();
            return 4;
        case 0x40:
        case 0x41: {
            // Whitespace needs a text to stand in front of, and the result of prepend_repeated is
            // not looked at, so the depth is tested first.
            if (out_.depth() < 1) return stack_len();
            const std::uint8_t space_type = *at(2);
            if (space_type > 6)
                return fail(XlsReadError(XlsReadError::Unrecognized{"PtgAttrSpaceType", space_type}));
            // Even types are spaces and odd ones carriage returns. Type 1 with a count of 2 puts
            // two carriage returns before the topmost text.
            out_.prepend_repeated(space_type % 2 == 0 ? ' ' : '\r', *at(3));
            return 4;
        }
        default: return fail(XlsReadError(XlsReadError::Etpg{type}));
    }
}

// argc absent: the function's fixed count, as the table gives it.
Decoder::Size Decoder::function_call(std::size_t iftab, std::optional<std::size_t> argc) {
    const FormulaFunction* f = formula_function(iftab);
    if (!f) return fail(XlsReadError(XlsReadError::IfTab{iftab}));
    // Joins the topmost argument texts into one call text; a stack with fewer texts than arguments
    // is an error.
    if (!out_.call(f->name, argc.value_or(f->argument_count))) return stack_len();
    // The callers know the token's size and return it themselves.
    return 0;
}

Decoder::Size Decoder::reference(std::uint8_t token) {
    const bool area = token == ptg::area;
    // BIFF8 has 2-byte rows and columns: 1 + 2 + 2 = 5 for a cell and 1 + 4 * 2 = 9 for an area.
    // Older columns take one byte, which gives 4 and 7.
    const std::size_t size = biff8_ ? (area ? 9 : 5) : (area ? 7 : 4);
    if (!has(size)) return short_token(size, area ? "PtgArea" : "PtgRef");
    if (biff8_) {
        if (area) {
            // Both rows come first, at 1 and 3, and then both columns, at 5 and 7. The relative
            // flags travel in the column fields.
            const FormulaCell first = cell_from_column_field(le16(at(1)), le16(at(5)));
            const FormulaCell last = cell_from_column_field(le16(at(3)), le16(at(7)));
            out_.push_with([&](std::string& s) { append_area_reference(s, first, last); });
        } else {
            const FormulaCell cell = cell_from_column_field(le16(at(1)), le16(at(3)));
            out_.push_with([&](std::string& s) { append_cell_reference(s, cell); });
        }
    } else if (area) {
        // The older areas are written absolute.
        const FormulaCell first{le16(at(1)) & 0x3FFFu, *at(5), false, false};
        const FormulaCell last{le16(at(3)) & 0x3FFFu, *at(6), false, false};
        out_.push_with([&](std::string& s) { append_area_reference(s, first, last); });
    } else {
        // The older layout keeps the relative flags in the row field.
        const std::uint16_t row_field = le16(at(1));
        // A row field of 0xC004 is row 4 with both relative flags set; the low 14 bits hold the
        // row.
        const FormulaCell cell{row_field & 0x3FFFu, *at(3), (row_field & 0x8000) != 0,
                               (row_field & 0x4000) != 0};
        out_.push_with([&](std::string& s) { append_cell_reference(s, cell); });
    }
    return size;
}

// Goes through two tables: the index picks an external-sheet entry, and its itabFirst picks the
// sheet. Either one out of range gives #REF. The view points into the sheet list.
std::string_view Decoder::sheet_text(std::uint16_t ixti) const noexcept {
    if (ixti >= extern_sheets_.size()) return "#REF";
    const std::size_t sheet = extern_sheets_[ixti].itabFirst;
    if (sheet >= sheets_.size()) return "#REF";
    return sheets_[sheet].name;
}

Decoder::Size Decoder::reference_3d(std::uint8_t token) {
    static constexpr std::string_view typ[] = {"PtgRef3d", "PtgArea3d", "PtgRefErr3d", "PtgAreaErr3d"};
    const bool area = token == ptg::area_3d || token == ptg::area_err_3d;
    const std::size_t size = area ? 11 : 7;
    // The names are indexed by distance from ref_3d, so the four token classes must stay
    // consecutive and in the order of the array.
    if (!has(size)) return short_token(size, typ[token - ptg::ref_3d]);
    const std::string_view sheet = sheet_text(le16(at(1)));
    out_.push_with([&](std::string& s) {
        s.append(sheet);
        s.push_back('!');
        if (token == ptg::ref_3d) {
            append_cell_reference(s, cell_from_column_field(le16(at(3)), le16(at(5))));
        } else if (token == ptg::area_3d) {
            // 3-D areas are written absolute.
            append_area_reference(s, FormulaCell{le16(at(3)), le16(at(7)) & 0x3FFFu, false, false},
                                  FormulaCell{le16(at(5)), le16(at(9)) & 0x3FFFu, false, false});
        } else {
            // The sheet is still named, so a deleted cell on Sheet1 reads Sheet1!#REF!.
            s.append("#REF!");
        }
    });
    return size;
}

}  // namespace

Result<std::string, XlsReadError> decode_biff8_formula(std::span<const std::uint8_t> data,
                                                       std::span<const SheetInfo> sheets,
                                                       std::span<const DefinedName> names,
                                                       std::span<const Xti> extern_sheets,
                                                       platform::TextEncoding encoding, BiffVersion version) {
    // The record may end before the token count or before the tokens it
    // announces.
    if (data.size() < 2) return fail(XlsReadError::Len{2, data.size(), "Formula"});
    const std::size_t cce = le16(data.data());
    // A formula without tokens has no text to give and is reported like an empty stack.
    if (cce == 0) return fail(XlsReadError::InvalidFormula{0});
    // The size is at least 2 here, so the subtraction cannot wrap. A count of 5 in 6 bytes of data
    // fails as expected 7, found 6.
    if (cce > data.size() - 2) return fail(XlsReadError::Len{2 + cce, data.size(), "Formula"});
    return Decoder(data.subspan(2, cce), sheets, names, extern_sheets, encoding, version).run();
}

}  // namespace lorvane::xls
