/*
 * Turns the postfix tokens of a formula into infix text. The run loop decodes one token at a time;
 * each handler checks that its bytes lie inside the current stream, pushes a text or combines
 * those on top of the builder's stack, and gives the size by which the loop advances. A stack of
 * frames bounds nested streams, in bytes and in operands, so that one loop decodes them all. A
 * finished stream must leave exactly one operand, which is the formula's text or an operand of the
 * stream around it.
 */
#include "xlsb/formula.hpp"

#include <optional>
#include <string_view>

#include "core/formula_text.hpp"
#include "core/function_table.hpp"
#include "platform/little_endian.hpp"
#include "platform/log.hpp"
#include "platform/numbers.hpp"
#include "platform/text_encoding.hpp"
#include "platform/text_format.hpp"

namespace lorvane::xlsb {

namespace {

using platform::le16;
using platform::le32;

constexpr std::string_view log_target = "lorvane::xlsb";

// Serves both for an operator that finds too few operands and for a stream that ends with other
// than one.
Failure<XlsbReadError> stack_len() { return fail(XlsbReadError(XlsbReadError::StackLen{})); }

// Holds only views of its three inputs, so they must outlive it. It decodes one formula: nothing
// resets the position or the stack for a second run.
class Decoder {
public:
    Decoder(std::span<const std::uint8_t> tokens, std::span<const std::string> extern_sheets,
            std::span<const DefinedName> names)
        : tokens_(tokens), extern_sheets_(extern_sheets), names_(names), out_(tokens.size()) {
        // The outermost frame covers all the tokens from an empty stack. It stays in place while
        // decoding runs, so frames_.back() is always valid.
        frames_.push_back(Frame{tokens.size(), 0});
    }

    Result<std::string, XlsbReadError> run();

private:
    using Size = Result<std::size_t, XlsbReadError>;

    // The token stream being read: the whole formula, or the nested stream
    // of a PtgMemFunc, which is decoded as a formula of its own that leaves
    // exactly one operand above the operands of the streams around it.
    struct Frame {
        std::size_t end;  // where its bytes end
        std::size_t base;  // the stack depth when it began
    };

    // Decodes the token at pos_ and gives its size.
    Size token();
    Size attribute();
    // Gives 0, not the token's size: the two calling tokens differ in length and return their own.
    Size function_call(std::size_t iftab, std::optional<std::size_t> argc);
    Size nested_stream();
    Size reference_3d(std::uint8_t token);
    std::string_view sheet_text(std::uint16_t ixti) const noexcept {
        // The fallback has no "!" because reference_3d adds one after any sheet text.
        return ixti < extern_sheets_.size() ? std::string_view(extern_sheets_[ixti]) : "#REF";
    }

    // Cannot wrap: a token is accepted only if it fits before the end, and a nested stream only if
    // it fits in the one around it, so pos_ never passes the end.
    std::size_t left() const noexcept { return frames_.back().end - pos_; }
    bool has(std::size_t size) const noexcept { return left() >= size; }
    // The operands of the current stream.
    std::size_t operands() const noexcept { return out_.depth() - frames_.back().base; }
    // A token cut short by the end of its stream.
    Failure<XlsbReadError> short_token(std::string_view typ) const {
        // The count includes the token's own first byte: an integer token cut after one byte of
        // its value reports 2.
        return fail(XlsbReadError(XlsbReadError::Unrecognized{typ, platform::format("{}", left())}));
    }
    // Offset 0 is the token code, so fields start at 1. Call has() for the whole field first;
    // nothing is checked here.
    const std::uint8_t* at(std::size_t offset) const noexcept { return tokens_.data() + pos_ + offset; }

    std::span<const std::uint8_t> tokens_;
    std::span<const std::string> extern_sheets_;
    std::span<const DefinedName> names_;
    std::size_t pos_ = 0;
    FormulaTextBuilder out_;
    detail::InlineVector<Frame, 4> frames_;
};

Result<std::string, XlsbReadError> Decoder::run() {
    // Without this, the loop would meet the end at once with no operand and fail.
    if (tokens_.empty()) return std::string();
    const std::size_t max_text = max_formula_text_size(tokens_.size());
    for (;;) {
        // For integer 2, integer 3 and an addition (3 + 3 + 1 bytes), pos_ goes 0, 3, 6, 7; two
        // operands are pushed and joined into one, and the stream ends properly.
        if (pos_ == frames_.back().end) {
            if (operands() != 1) return stack_len();
            if (frames_.size() == 1) break;
            // The one operand left stays on the stack and now counts for the outer stream. The end
            // test is then repeated before any token is read, since the outer stream may end at
            // the same byte.
            frames_.pop_back();
            continue;
        }
        pos_ += LV_TRY(token());
        // Tested after each token, so repeated references stop soon after the limit. Ten token
        // bytes allow 1024 + 2560 = 3584.
        if (out_.text_size() > max_text)
            return fail(XlsbReadError(
                XlsbReadError::Unrecognized{"formula text length", platform::format("{}", out_.text_size())}));
    }
    return out_.take_text();
}

Decoder::Size Decoder::token() {
    // Needs no length check: run() calls this only while pos_ is before the end of the stream.
    const std::uint8_t code = tokens_[pos_];
    if (const auto op = binary_operator_text(code)) {
        // Counts the current stream's operands alone, so an operator in a nested stream cannot
        // consume those of the stream around it.
        if (operands() < 2) return stack_len();
        out_.join_binary(*op);
        return 1;
    }
    switch (ptg::reference_class(code)) {
        case ptg::exp:  // PtgExp: a cell of a shared or array formula
            if (!has(5)) return short_token("PtgExp length");
            platform::log_debug(log_target, "ignoring PtgExp array/shared formula");
            // The empty operand stands for the text that is not available. Without it, a later
            // operator or the final count would find the stack one short.
            out_.push({});
            return 5;
        case ptg::uplus:
        case ptg::uminus:
        case ptg::paren:
            if (operands() < 1) return stack_len();
            if (code == ptg::paren)
                out_.wrap("(", ")");
            else
                out_.prepend(code == ptg::uplus ? "+" : "-");
            return 1;
        case ptg::percent:
            // A postfix operator with nothing before it would attach to the
            // next operand: a malformed stream, not a formula.
            if (operands() < 1) return stack_len();
            out_.append("%");
            return 1;
        // An omitted argument still takes a place on the stack, so a call with three arguments and
        // the middle one left out finds three operands.
        case ptg::miss_arg: out_.push({}); return 1;
        case ptg::str: {
            if (!has(3)) return short_token("PtgStr length");
            // The count is in 16-bit units: 3 units make 6 bytes of text and a token of 9. The
            // length field must be checked before it is read, the text after.
            const std::size_t text_bytes = 2 * std::size_t{le16(at(1))};
            if (!has(3 + text_bytes)) return short_token("PtgStr length");
            out_.push_with([&](std::string& s) {
                s.push_back('"');
                platform::decode_with_bom_sniffing_append(platform::UTF_16LE, {at(3), text_bytes}, s);
                s.push_back('"');
            });
            return 3 + text_bytes;
        }
        case ptg::extend: {
            if (!has(2)) return short_token("PtgExtend length");
            const std::uint8_t etpg = *at(1);
            if (etpg != 0x19 && etpg != 0x1D) return fail(XlsbReadError(XlsbReadError::Etpg{etpg}));
            // The two accepted kinds differ in length, so the kind byte is checked and read first,
            // then the whole token is checked.
            const std::size_t size = etpg == 0x19 ? 14 : 6;
            if (!has(size)) return short_token("PtgExtend length");
            out_.push({});
            return size;
        }
        case ptg::attr: return attribute();
        case ptg::err: {
            if (!has(2)) return short_token("PtgErr length");
            const auto text = error_literal_text(*at(1));
            if (!text) return fail(XlsbReadError(XlsbReadError::UnsupportedErrorCode{*at(1)}));
            out_.push(*text);
            return 2;
        }
        case ptg::boolean:
            if (!has(2)) return short_token("PtgBool length");
            out_.push(*at(1) != 0 ? "TRUE" : "FALSE");
            return 2;
        case ptg::integer: {
            if (!has(3)) return short_token("PtgInt length");
            const std::uint64_t v = le16(at(1));
            out_.push_with([&](std::string& s) { platform::append_decimal(s, v); });
            return 3;
        }
        case ptg::number: {
            if (!has(9)) return short_token("PtgNum length");
            const double v = number_at(at(1));
            out_.push_with([&](std::string& s) { platform::append_shortest_decimal(s, v); });
            return 9;
        }
        case ptg::array:  // the values are not among the tokens
            if (!has(15)) return short_token("PtgArray length");
            out_.push({});
            return 15;
        case ptg::func:
            if (!has(3)) return short_token("PtgFunc length");
            // Only a failure matters here; the value returned on success is always 0.
            LV_TRY(function_call(le16(at(1)), std::nullopt));
            return 3;
        case ptg::func_var:
            if (!has(4)) return short_token("PtgFuncVar length");
            // The argument count is the byte before the function index, which is why the index is
            // read at offset 2.
            LV_TRY(function_call(le16(at(2)), *at(1)));
            return 4;
        case ptg::name: {
            if (!has(5)) return short_token("PtgName length");
            const std::uint32_t index = le32(at(1));
            // Zero is tested first because index - 1 would wrap around. With three names, 1 to 3
            // are valid and 3 selects names_[2].
            out_.push(index == 0 || index > names_.size() ? std::string_view()
                                                          : std::string_view(names_[index - 1].name));
            return 5;
        }
        case ptg::ref: {
            if (!has(7)) return short_token("PtgRef length");
            const FormulaCell cell = cell_from_column_field(le32(at(1)), le16(at(5)));
            out_.push_with([&](std::string& s) { append_cell_reference(s, cell); });
            return 7;
        }
        case ptg::area: {
            if (!has(13)) return short_token("PtgArea length");
            // Both rows come before both columns, so a corner's fields are not adjacent: the first
            // corner is at 1 and 9, the last at 5 and 11.
            const FormulaCell first = cell_from_column_field(le32(at(1)), le16(at(9)));
            const FormulaCell last = cell_from_column_field(le32(at(5)), le16(at(11)));
            out_.push_with([&](std::string& s) { append_area_reference(s, first, last); });
            return 13;
        }
        case ptg::mem_func: return nested_stream();
        case ptg::ref_err:
            if (!has(7)) return short_token("PtgRefErr length");
            out_.push("#REF!");
            return 7;
        case ptg::area_err:
            if (!has(13)) return short_token("PtgAreaErr length");
            out_.push("#REF!");
            return 13;
        case ptg::name_x:
            if (!has(7)) return short_token("PtgNameX length");
            // A fixed text: neither the sheet index nor the name index in the token is looked up.
            out_.push("EXTERNAL_WB_NAME");
            return 7;
        case ptg::ref_3d:
        case ptg::area_3d:
        case ptg::ref_err_3d:
        case ptg::area_err_3d: return reference_3d(ptg::reference_class(code));
        default: break;
    }
    // Reports the byte as it stood in the stream, not the class the switch worked on.
    return fail(XlsbReadError(XlsbReadError::UnsupportedPtg{code}));
}

// Attributes add no operand. Apart from the one-argument sum, which rewrites the top operand in
// place, they are only stepped over.
Decoder::Size Decoder::attribute() {
    if (!has(4)) return short_token("PtgAttr length");
    const std::uint8_t type = *at(1);
    switch (type) {
        // Spaces and line breaks (0x40, 0x41) are not reproduced.
        case 0x01:
        case 0x02:
        case 0x08:
        case 0x20:
        case 0x21:
        case 0x40:
        case 0x41:
        case 0x80: return 4;
        case 0x04: {  // choose: a jump table of count + 1 offsets follows
            // A count of 3 means 4 offsets, so the token takes 4 + 2 * 4 = 12 bytes. Stepping over
            // just 4 would decode the offsets as tokens.
            const std::size_t size = 4 + 2 * (std::size_t{le16(at(2))} + 1);
            if (!has(size)) return short_token("PtgAttr length");
            return size;
        }
        case 0x10:  // the sum of one argument
            if (operands() < 1) return stack_len();
            out_.wrap("SUM(", ")");
            return 4;
        default: return fail(XlsbReadError(XlsbReadError::Etpg{type}));
    }
}

// argc absent: the function's fixed count, as the table gives it.
Decoder::Size Decoder::function_call(std::size_t iftab, std::optional<std::size_t> argc) {
    const FormulaFunction* f = formula_function(iftab);
    if (!f) return fail(XlsbReadError(XlsbReadError::IfTab{iftab}));
    const std::size_t count = argc.value_or(f->argument_count);
    // Checked before the builder takes the arguments, so a call cannot reach below its own stream.
    // A count of zero passes even on an empty stack.
    if (count > operands()) return stack_len();
    out_.call(f->name, count);
    return 0;
}

Decoder::Size Decoder::nested_stream() {
    if (!has(3)) return short_token("PtgMemFunc length");
    const std::size_t size = le16(at(1));
    if (!has(3 + size)) return short_token("PtgMemFunc length");
    if (size == 0) {
        // A frame of no bytes would end at once without an operand and fail the count, so the
        // operand is pushed here and no frame is opened.
        out_.push({});  // an empty stream is the empty text
    } else {
        // Its tokens follow at once: read on into them, and check what they
        // left when their end is reached.
        frames_.push_back(Frame{pos_ + 3 + size, out_.depth()});
    }
    return 3;
}

// Expects the class from ptg::reference_class, not the raw byte, since it is compared with the
// class constants and used as an index.
Decoder::Size Decoder::reference_3d(std::uint8_t token) {
    // In the order of the token codes: the lookup subtracts ptg::ref_3d, so the four codes must
    // stay consecutive and the texts in step with them.
    static constexpr std::string_view typ[] = {"PtgRef3d length", "PtgArea3d length", "PtgRefErr3d length",
                                               "PtgAreaErr3d length"};
    const bool area = token == ptg::area_3d || token == ptg::area_err_3d;
    // Two bytes more than the same token without a sheet (7 and 13): the sheet index comes first
    // and moves the other fields up by two.
    const std::size_t size = area ? 15 : 9;
    if (!has(size)) return short_token(typ[token - ptg::ref_3d]);
    const std::string_view sheet = sheet_text(le16(at(1)));
    out_.push_with([&](std::string& s) {
        s.append(sheet);
        s.push_back('!');
        if (token == ptg::ref_3d)
            append_cell_reference(s, cell_from_column_field(le32(at(3)), le16(at(7))));
        else if (token == ptg::area_3d)
            append_area_reference(s, cell_from_column_field(le32(at(3)), le16(at(11))),
                                  cell_from_column_field(le32(at(7)), le16(at(13))));
        else
            s.append("#REF!");
    });
    return size;
}

}  // namespace

Result<std::string, XlsbReadError> decode_biff12_formula(std::span<const std::uint8_t> tokens,
                                                          std::span<const std::string> extern_sheets,
                                                          std::span<const DefinedName> names) {
    return Decoder(tokens, extern_sheets, names).run();
}

}  // namespace lorvane::xlsb
