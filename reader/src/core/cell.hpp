#pragma once
// Cell values.  CellData is the owned value every reader hands out;
// CellDataRef is what the XLSX and XLSB cell readers produce while their
// shared-strings table is alive: the same values plus SharedText, a
// borrowed reference to a table entry.
//
// Both are 16-byte value classes with private storage: 8 payload bytes, the
// tag, the serial-date flags and, for a text taken from a shared-strings
// table, its place in the table.  Nothing but a non-empty text allocates, and
// a text is a SharedString, so copying a text cell shares its storage and
// making a SharedText owned costs one reference, not a copy.

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/range.hpp"
#include "core/serial_date.hpp"
#include "core/shared_string.hpp"
#include "platform/result.hpp"

namespace lorvane {

enum class CellErrorValue : std::uint8_t {
    DivisionByZero = 0,    // "#DIV/0!"
    NotAvailable = 1,      // "#N/A"
    BadName = 2,           // "#NAME?"
    NullIntersection = 3,  // "#NULL!"
    BadNumber = 4,         // "#NUM!"
    BadReference = 5,      // "#REF!"
    BadValue = 6,          // "#VALUE!"
    GettingData = 7,       // "#DATA!"
};

// The display text of an error value.
std::string_view cell_error_text(CellErrorValue value) noexcept;

// The variants of CellData, in tag order.
enum class CellDataTag : std::uint8_t {
    Int,             // 64-bit signed integer
    Float,           // double
    Text,            // owned UTF-8 text
    Bool,
    SerialDateTime,  // a number that a date, time or duration format governs
    DateTimeText,    // ISO 8601 date, time or date-time text
    DurationText,    // ISO 8601 duration text, "PT%HH%MM%S%.fS"
    Error,           // a CellErrorValue
    Empty,           // no value: the filler of ranges
};

// The variants of CellDataRef, in tag order: CellData's plus SharedText.
enum class CellDataRefTag : std::uint8_t {
    Int,
    Float,
    Text,
    SharedText,  // borrowed from the workbook's shared-strings table
    Bool,
    SerialDateTime,
    DateTimeText,
    DurationText,
    Error,
    Empty,
};

namespace detail {

[[noreturn]] void wrong_cell_tag();

// The storage of both value types.
class CellStorage {
public:
    explicit CellStorage(std::uint8_t tag) noexcept : tag_(tag) {}

    template <class T>
    static CellStorage scalar(std::uint8_t tag, T v) noexcept {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= PAYLOAD);
        CellStorage s(tag);
        std::memcpy(s.payload_, &v, sizeof v);
        return s;
    }
    static CellStorage text(std::uint8_t tag, SharedString&& v) noexcept {
        CellStorage s(tag);
        new (s.payload_) SharedString(std::move(v));
        s.owns_text_ = true;
        return s;
    }
    static CellStorage table_text(std::uint8_t tag, SharedString&& v, std::uint32_t slot) noexcept {
        CellStorage s = text(tag, std::move(v));
        s.slot_ = slot;
        return s;
    }
    static CellStorage serial(std::uint8_t tag, const ExcelSerialDate& v) noexcept {
        CellStorage s = scalar(tag, v.value);
        s.kind_ = v.kind;
        s.is_1904_ = v.is_1904;
        return s;
    }

    CellStorage(const CellStorage& o) noexcept { copy_from(o); }
    CellStorage(CellStorage&& o) noexcept { move_from(o); }
    CellStorage& operator=(const CellStorage& o) noexcept {
        if (this != &o) {
            reset();
            copy_from(o);
        }
        return *this;
    }
    CellStorage& operator=(CellStorage&& o) noexcept {
        if (this != &o) {
            reset();
            move_from(o);
        }
        return *this;
    }
    ~CellStorage() { reset(); }

    std::uint8_t tag() const noexcept { return tag_; }
    bool owns_text() const noexcept { return owns_text_; }

    template <class T>
    T get() const noexcept {
        T v;
        std::memcpy(&v, payload_, sizeof v);
        return v;
    }
    const SharedString& text() const noexcept {
        return *std::launder(reinterpret_cast<const SharedString*>(payload_));
    }
    SharedString& text() noexcept { return *std::launder(reinterpret_cast<SharedString*>(payload_)); }
    ExcelSerialDate serial() const noexcept { return {get<double>(), kind_, is_1904_}; }
    std::uint32_t slot() const noexcept { return slot_; }

private:
    static constexpr std::size_t PAYLOAD = 8;
    static_assert(sizeof(SharedString) <= PAYLOAD && alignof(SharedString) <= 8);

    void reset() noexcept {
        if (owns_text_) text().~SharedString();
        owns_text_ = false;
    }
    void copy_from(const CellStorage& o) noexcept {
        copy_flags(o);
        if (o.owns_text_)
            new (payload_) SharedString(o.text());
        else
            std::memcpy(payload_, o.payload_, PAYLOAD);
    }
    // A moved-from text keeps its tag and holds the empty text.
    void move_from(CellStorage& o) noexcept {
        copy_flags(o);
        if (o.owns_text_)
            new (payload_) SharedString(std::move(o.text()));
        else
            std::memcpy(payload_, o.payload_, PAYLOAD);
    }
    void copy_flags(const CellStorage& o) noexcept {
        tag_ = o.tag_;
        owns_text_ = o.owns_text_;
        kind_ = o.kind_;
        is_1904_ = o.is_1904_;
        slot_ = o.slot_;
    }

    alignas(8) unsigned char payload_[PAYLOAD] = {};
    std::uint8_t tag_ = 0;
    bool owns_text_ = false;
    SerialDateKind kind_ = SerialDateKind::DateTime;
    bool is_1904_ = false;
    std::uint32_t slot_ = 0;  // a table text's index in its table plus one; 0: none
};

// What CellData and CellDataRef have in common; Self is the value type.
template <class Self, class TagT>
class CellValue {
public:
    using Tag = TagT;

    // Empty.
    CellValue() noexcept : s_(raw(Tag::Empty)) {}

    static Self integer(std::int64_t v) noexcept { return make(CellStorage::scalar(raw(Tag::Int), v)); }
    static Self floating(double v) noexcept { return make(CellStorage::scalar(raw(Tag::Float), v)); }
    static Self boolean(bool v) noexcept { return make(CellStorage::scalar(raw(Tag::Bool), v)); }
    static Self error(CellErrorValue v) noexcept {
        return make(CellStorage::scalar(raw(Tag::Error), v));
    }
    static Self serial_date(const ExcelSerialDate& v) noexcept {
        return make(CellStorage::serial(raw(Tag::SerialDateTime), v));
    }
    static Self empty() noexcept { return Self(); }
    // Texts: a view is copied into new storage; a SharedString is shared.
    static Self text(std::string_view v) { return text(SharedString(v)); }
    static Self text(SharedString v) noexcept { return make_text(Tag::Text, std::move(v)); }
    static Self datetime_text(std::string_view v) { return datetime_text(SharedString(v)); }
    static Self datetime_text(SharedString v) noexcept {
        return make_text(Tag::DateTimeText, std::move(v));
    }
    static Self duration_text(std::string_view v) { return duration_text(SharedString(v)); }
    static Self duration_text(SharedString v) noexcept {
        return make_text(Tag::DurationText, std::move(v));
    }

    Tag tag() const noexcept { return static_cast<Tag>(s_.tag()); }
    bool is_empty() const noexcept { return tag() == Tag::Empty; }

    // Accessors of one variant's payload; asking the wrong variant is a
    // caller's bug (InternalFault).
    std::int64_t as_int() const { return checked(Tag::Int).template get<std::int64_t>(); }
    double as_float() const { return checked(Tag::Float).template get<double>(); }
    bool as_bool() const { return checked(Tag::Bool).template get<bool>(); }
    CellErrorValue as_error() const { return checked(Tag::Error).template get<CellErrorValue>(); }
    ExcelSerialDate as_serial_date() const { return checked(Tag::SerialDateTime).serial(); }
    // Text, DateTimeText, DurationText (and SharedText of CellDataRef).
    const SharedString& as_text() const {
        if constexpr (BORROWS) {
            if (tag() == Tag::SharedText) return *s_.template get<const SharedString*>();
        }
        if (!s_.owns_text()) wrong_cell_tag();
        return s_.text();
    }
    // For a Text taken from a shared-strings table (to_owned_cell_value with
    // the table): its index in the table plus one; 0 for every other value.
    // PERF: lets a consumer that converts each distinct text once keep them
    // in a plain array instead of a hash map.
    std::uint32_t table_slot() const noexcept { return s_.slot(); }
    // Moves an owned text out, leaving the empty text in its place.
    SharedString take_text() {
        if (!s_.owns_text()) wrong_cell_tag();
        return std::move(s_.text());
    }

    friend bool operator==(const Self& a, const Self& b) noexcept {
        if (a.tag() != b.tag()) return false;
        switch (a.tag()) {
            case Tag::Int: return a.as_int() == b.as_int();
            case Tag::Float: return a.as_float() == b.as_float();
            case Tag::Bool: return a.as_bool() == b.as_bool();
            case Tag::Error: return a.as_error() == b.as_error();
            case Tag::SerialDateTime: return a.as_serial_date() == b.as_serial_date();
            case Tag::Empty: return true;
            default: return a.as_text() == b.as_text();
        }
    }

    // A Text that shows entry `index` of a shared-strings table (sharing its
    // storage); an index past 2^32 - 2 is not recorded.
    static Self table_text(SharedString v, std::size_t index) noexcept {
        const std::uint32_t slot = index < UINT32_MAX ? static_cast<std::uint32_t>(index + 1) : 0;
        return make(CellStorage::table_text(raw(Tag::Text), std::move(v), slot));
    }

protected:
    static constexpr bool BORROWS = std::is_same_v<TagT, CellDataRefTag>;

    explicit CellValue(CellStorage s) noexcept : s_(std::move(s)) {}

    static constexpr std::uint8_t raw(Tag t) noexcept { return static_cast<std::uint8_t>(t); }
    static Self make(CellStorage s) noexcept { return Self(std::move(s)); }
    static Self make_text(Tag t, SharedString&& v) noexcept {
        return make(CellStorage::text(raw(t), std::move(v)));
    }
    const CellStorage& checked(Tag t) const {
        if (tag() != t) wrong_cell_tag();
        return s_;
    }

    CellStorage s_;
};

}  // namespace detail

// The owned cell value.  Named constructors: integer, floating, text,
// boolean, serial_date, datetime_text, duration_text, error, empty (also the
// default).
class CellData : public detail::CellValue<CellData, CellDataTag> {
public:
    CellData() noexcept = default;

private:
    friend class detail::CellValue<CellData, CellDataTag>;
    explicit CellData(detail::CellStorage s) noexcept : CellValue(std::move(s)) {}
};

// The borrowed cell value: must not outlive the shared-strings table that a
// SharedText points into, and the table must not grow or shrink meanwhile
// (a SharedText points at the table's entry itself).
class CellDataRef : public detail::CellValue<CellDataRef, CellDataRefTag> {
public:
    CellDataRef() noexcept = default;

    // Borrows a table entry: no copy, no reference taken.
    static CellDataRef shared_text(const SharedString& entry) noexcept {
        return make(detail::CellStorage::scalar(raw(Tag::SharedText), &entry));
    }
    static CellDataRef shared_text(const SharedString&&) = delete;

private:
    friend class detail::CellValue<CellDataRef, CellDataRefTag>;
    explicit CellDataRef(detail::CellStorage s) noexcept : CellValue(std::move(s)) {}
};

static_assert(sizeof(CellData) <= 16 && sizeof(CellDataRef) <= 16,
              "a cell value is at most 16 bytes");
static_assert(std::is_nothrow_move_constructible_v<CellData> &&
              std::is_nothrow_move_constructible_v<CellDataRef>);

// The number a cell holds: Int, Float, Bool (1 or 0), or a Text that is a
// decimal floating-point number as a whole; none for every other variant (a
// serial date is not a number here).
std::optional<double> cell_as_float(const CellData& cell) noexcept;

inline bool cell_is_empty(const CellData& cell) noexcept { return cell.is_empty(); }

// The owned value: SharedText becomes a Text that holds its own reference to
// the string (independent of the table from then on); every other variant
// moves over with its payload.
CellData to_owned_cell_value(CellDataRef&& cell) noexcept;
// The same, for a value whose SharedText borrows from `table`: the owned
// text also records which entry it shows (CellData::table_slot).
CellData to_owned_cell_value(CellDataRef&& cell, const SharedStrings& table) noexcept;

// A whole range made owned, keeping its corners.
Result<CellRange<CellData>, RangeError> to_owned_range(CellRange<CellDataRef>&& range);

}  // namespace lorvane
