#pragma once
// The styles part: one number-format kind and one CellStyle per cell format
// (an xf of cellXfs), index = a cell's "s" attribute.  The kinds are what
// turns numbers into dates; the styles are kept for completeness.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.hpp"
#include "xlsx/error.hpp"
#include "xlsx/style_parser.hpp"

namespace lorvane::xlsx {

struct XlsxReader;

struct NumberFormat {
    std::string format_code;                 // custom code, else built-in text, else "General"
    std::optional<std::uint32_t> format_id;  // the numFmtId value

    friend bool operator==(const NumberFormat&, const NumberFormat&) = default;
};

// An optional record that many cell formats name, held once: every style
// that names a font (fill, border, number format) shares that one record,
// texts included, so a style costs the same whatever its records hold (a
// megabyte font name named by a thousand cell formats is kept once, not a
// thousand times).  Read like an optional; equal when both are absent or
// both hold equal records.
template <class T>
class SharedRecord {
public:
    SharedRecord() noexcept = default;
    SharedRecord(std::nullopt_t) noexcept {}
    SharedRecord(T record) : record_(std::make_shared<const T>(std::move(record))) {}

    bool has_value() const noexcept { return record_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    const T& operator*() const noexcept { return *record_; }
    const T* operator->() const noexcept { return record_.get(); }

    friend bool operator==(const SharedRecord& a, const SharedRecord& b) {
        if (a.record_ == b.record_) return true;
        return a && b && *a == *b;
    }
    friend bool operator==(const SharedRecord& a, const T& b) { return a && *a == b; }
    friend bool operator==(const SharedRecord& a, const std::optional<T>& b) {
        return a ? b && *a == *b : !b;
    }
    friend bool operator==(const SharedRecord& a, std::nullopt_t) noexcept { return !a; }

private:
    std::shared_ptr<const T> record_;
};

struct CellStyle {
    SharedRecord<Font> font;
    SharedRecord<NumberFormat> number_format;
    SharedRecord<Border> border;
    std::optional<Alignment> alignment;
    std::optional<Protection> protection;
    SharedRecord<Fill> fill;

    friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// The text of built-in format 0 to 49; absent for 5-8, 23-36 and above 49.
std::optional<std::string_view> builtin_number_format(std::uint32_t id) noexcept;

// The custom code when there is one, else a copy of the built-in text.
std::optional<std::string> number_format_for_id(std::optional<std::string> custom, std::uint32_t id);

// "General".
std::string general_number_format();

void set_font(CellStyle& style, SharedRecord<Font> font);
void set_number_format(CellStyle& style, SharedRecord<NumberFormat> format);

// Reads the theme colours, then the styles part into reader.formats and
// reader.styles (both left empty when the part is absent).  An unreadable
// theme is logged and replaced by the default colours.
Result<void, XlsxReadError> load_styles(XlsxReader& reader);

}  // namespace lorvane::xlsx
