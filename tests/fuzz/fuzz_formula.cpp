// Both binary formula decoders on arbitrary token bytes, and the operand
// stack they share against a plain model of it.  The first byte picks the
// road:
//   0: the BIFF decoder, the second byte choosing the version and encoding
//      and whether the token count is taken from the input or made to fit;
//   1: the BIFF12 decoder, which must also give the same text for the tokens
//      wrapped in a nested stream;
//   2: the operand stack, driven by the bytes as operations, against a model
//      that keeps every operand as contiguous text.
// Every result must be well-formed UTF-8 and within the decoders' bounds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/formula_text.hpp"
#include "platform/utf8.hpp"
#include "xls/formula.hpp"
#include "xlsb/formula.hpp"

namespace {

using namespace lorvane;

const std::vector<SheetInfo> sheets = {{"Sheet1"}, {"Data"}, {"\xC3\xA9t\xC3\xA9"}};
const std::vector<DefinedName> names = {{"Alpha", ""}, {"Beta", ""}, {std::string(255, 'N'), ""}};
const std::vector<xls::Xti> xtis = {{0, 1, 1}, {0, 0, 0}, {0, 9, 9}, {0, 2, 2}};
const std::vector<std::string> extern_sheets = {"Data", "#ThisWorkbook", std::string(300, 'S')};

[[noreturn]] void finding() { __builtin_trap(); }

void biff8(std::span<const std::uint8_t> in) {
    if (in.empty()) return;
    const std::uint8_t pick = in[0];
    in = in.subspan(1);
    static constexpr xls::BiffVersion versions[] = {xls::BiffVersion::Biff8, xls::BiffVersion::Biff5,
                                                    xls::BiffVersion::Biff2, xls::BiffVersion::Biff8};
    static constexpr platform::TextEncoding encodings[] = {
        platform::UTF_16LE, platform::WINDOWS_1252, platform::TextEncoding(platform::EncodingKind::ShiftJis),
        platform::UTF_8};
    std::vector<std::uint8_t> data;
    if (pick & 0x10) {
        // The count made to fit, so that the tokens themselves are read.
        const std::size_t n = std::min<std::size_t>(in.size(), 0xFFFF);
        data.push_back(static_cast<std::uint8_t>(n));
        data.push_back(static_cast<std::uint8_t>(n >> 8));
    }
    data.insert(data.end(), in.begin(), in.end());
    const auto r = xls::decode_biff8_formula(data, sheets, names, xtis, encodings[(pick >> 2) & 3],
                                             versions[pick & 3]);
    if (r) {
        if (!platform::is_valid_utf8(*r)) finding();
    } else {
        (void)r.error().debug_string();
        (void)r.error().message();
    }
}

void biff12(std::span<const std::uint8_t> in) {
    const auto r = xlsb::decode_biff12_formula(in, extern_sheets, names);
    if (!r) {
        (void)r.error().message();
        return;
    }
    if (!platform::is_valid_utf8(*r) || r->size() > xlsb::max_formula_text_size(in.size())) finding();
    // A nested stream is decoded as a formula of its own: wrapped in one,
    // the same tokens give the same text.
    if (in.empty() || in.size() > 0xFFFF - 3) return;
    std::vector<std::uint8_t> nested = {0x29, static_cast<std::uint8_t>(in.size()),
                                        static_cast<std::uint8_t>(in.size() >> 8)};
    nested.insert(nested.end(), in.begin(), in.end());
    const auto wrapped = xlsb::decode_biff12_formula(nested, extern_sheets, names);
    if (!wrapped || *wrapped != *r) finding();
}

// The operand stack as contiguous texts and start offsets.
struct Model {
    std::string text;
    std::vector<std::size_t> starts;

    void push(std::string_view t) {
        starts.push_back(text.size());
        text.append(t);
    }
    bool join(std::string_view op) {
        if (starts.size() < 2) return false;
        const std::size_t right = starts.back();
        starts.pop_back();
        text.insert(right, op);
        return true;
    }
    bool prepend(std::string_view t) {
        if (starts.empty()) return false;
        text.insert(starts.back(), t);
        return true;
    }
    bool append(std::string_view t) {
        if (starts.empty()) return false;
        text.append(t);
        return true;
    }
    bool call(std::string_view name, std::size_t argc) {
        if (argc == 0) {
            push(std::string(name) + "()");
            return true;
        }
        if (starts.size() < argc) return false;
        const std::size_t first = starts.size() - argc;
        std::string joined(name);
        joined.push_back('(');
        for (std::size_t i = first; i < starts.size(); ++i) {
            const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
            if (i != first) joined.push_back(',');
            joined.append(text, starts[i], end - starts[i]);
        }
        joined.push_back(')');
        text.resize(starts[first]);
        text.append(joined);
        starts.resize(first + 1);
        return true;
    }
};

void operand_stack(std::span<const std::uint8_t> in) {
    FormulaTextBuilder builder(in.size());
    Model model;
    static constexpr std::string_view words[] = {"", "a", "bc", "SUM(", ")", "#REF!", "Sheet 1!"};
    for (std::size_t i = 0; i + 1 < in.size(); i += 2) {
        const std::uint8_t op = in[i] % 8;
        const std::uint8_t arg = in[i + 1];
        const std::string_view word = words[arg % std::size(words)];
        bool a = true, b = true;
        switch (op) {
            case 0:
            case 1:
                builder.push(word);
                model.push(word);
                break;
            case 2:
                a = builder.join_binary(word);
                b = model.join(word);
                break;
            case 3:
                a = builder.prepend(word);
                b = model.prepend(word);
                break;
            case 4:
                a = builder.append(word);
                b = model.append(word);
                break;
            case 5:
                a = builder.wrap("(", word);
                b = model.starts.empty() ? false : (model.prepend("("), model.append(word));
                break;
            case 6: {
                const std::size_t count = arg % 4;
                a = builder.prepend_repeated(' ', count);
                b = model.prepend(std::string(count, ' '));
                break;
            }
            case 7:
                a = builder.call(word, arg % 5);
                b = model.call(word, arg % 5);
                break;
        }
        if (a != b || builder.depth() != model.starts.size() || builder.text_size() != model.text.size())
            finding();
    }
    if (builder.take_text() != model.text) finding();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::uint8_t> in(data + 1, size - 1);
    switch (data[0] % 3) {
        case 0: biff8(in); break;
        case 1: biff12(in); break;
        default: operand_stack(in); break;
    }
    return 0;
}
