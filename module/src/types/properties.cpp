/*
 * Turns the library's document properties into a plain C++ record and shows that record to Python
 * through getters, a repr and equality. The work has two stages: properties_from_library moves the
 * texts, parses the two times and sorts the custom properties without Python, and the getters
 * later build Python objects from the stored record on each read. One table of member pointers
 * drives both the getters and the repr, so they agree on names and order. The class object is made
 * on first request and shared from then on.
 */
#include "types/properties.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>

#include "binding/datetime.hpp"
#include "binding/once.hpp"
#include "binding/ref.hpp"
#include "core/text_utils.hpp"
#include "types/cell.hpp"

namespace lorvane::module {

namespace {

using WP = WorkbookProperties;

// ---- the Python values of the fields -------------------------------------

PyObject* optional_text(const std::optional<std::string>& text) {
    return text ? py::str_from_utf8(*text) : py::new_ref(Py_None);
}

// An absent time becomes None, a naive one a datetime without tzinfo, and one with an offset an
// aware datetime that keeps its local clock reading.
PyObject* optional_timestamp(const std::optional<PropertyTimestamp>& stamp) {
    if (!stamp) return py::new_ref(Py_None);
    const PyDateTime_CAPI* api = py::datetime_api();
    if (api == nullptr) return nullptr;
    if (stamp->kind == PropertyTimestamp::Kind::Naive) return python_datetime(api, stamp->local, Py_None);
    py::Ref zone;
    if (stamp->offset_seconds == 0) {
        // The UTC object belongs to the datetime module, so it is borrowed, not stolen.
        zone = py::Ref::borrow(api->TimeZone_UTC);
    } else {
        // The fourth argument asks for normalisation, which a negative offset needs: -18000
        // seconds becomes -1 day plus 68400 seconds, the form a timedelta stores.
        py::Ref offset = py::Ref::steal(api->Delta_FromDelta(0, stamp->offset_seconds, 0, 1, api->DeltaType));
        if (!offset) return nullptr;
        zone = py::Ref::steal(api->TimeZone_FromTimeZone(offset.get(), nullptr));
    }
    // Python accepts only offsets strictly between -24 and 24 hours; for others the timezone call
    // raises ValueError, which passes to the caller here.
    if (!zone) return nullptr;
    return python_datetime(api, stamp->local, zone.get());
}

// Builds a new dict on each call, so changes a caller makes to it never reach the record.
// Insertion follows the vector, which gives the dict its order by name.
PyObject* custom_dict(const WP& self) {
    py::Ref dict = py::Ref::steal(PyDict_New());
    if (!dict) return nullptr;
    for (const auto& [name, value] : self.custom_properties) {
        py::Ref key = py::Ref::steal(py::str_from_utf8(name));
        // The value is converted only once the key exists, so no Python call runs with an
        // exception pending and one test covers both failures.
        py::Ref text = py::Ref::steal(key ? py::str_from_utf8(value) : nullptr);
        if (!text || PyDict_SetItem(dict.get(), key.get(), text.get()) < 0) return nullptr;
    }
    return dict.release();
}

// The seventeen optional fields in their order; each is a text or a time.
struct Field {
    const char* name;
    // Exactly one of the two member pointers is set in each row. field_value tests only this one
    // and follows stamp when it is null.
    std::optional<std::string> WP::*text;
    std::optional<PropertyTimestamp> WP::*stamp;
};

// The position of a row is the index its getter is built with, and the row order is the order of
// the repr.
constexpr Field fields[] = {
    {"creator", &WP::creator, nullptr},
    {"last_modified_by", &WP::last_modified_by, nullptr},
    {"created", nullptr, &WP::created},
    {"modified", nullptr, &WP::modified},
    {"title", &WP::title, nullptr},
    {"subject", &WP::subject, nullptr},
    {"description", &WP::description, nullptr},
    {"keywords", &WP::keywords, nullptr},
    {"category", &WP::category, nullptr},
    {"content_status", &WP::content_status, nullptr},
    {"revision", &WP::revision, nullptr},
    {"version", &WP::version, nullptr},
    {"application", &WP::application, nullptr},
    {"app_version", &WP::app_version, nullptr},
    {"company", &WP::company, nullptr},
    {"template", &WP::template_, nullptr},
    {"manager", &WP::manager, nullptr},
};

PyObject* field_value(const WP& self, const Field& field) {
    return field.text != nullptr ? optional_text(self.*field.text) : optional_timestamp(self.*field.stamp);
}

// A getter receives only the payload, so the field index is fixed at compile time and each row
// gets its own function; index 5 reads subject.
template <std::size_t I>
PyObject* field_getter(const WP& self) {
    return field_value(self, fields[I]);
}

PyObject* custom_getter(const WP& self) { return custom_dict(self); }

// Lists only the fields that are present, as in WorkbookProperties(title='Budget', revision='2').
// An empty text is present and shows as ''; a record without values gives WorkbookProperties().
PyObject* properties_repr(const WP& self) {
    py::Ref items = py::Ref::steal(PyList_New(0));
    if (!items) return nullptr;
    // Returns false with an exception set. The format must take a C string first and an object
    // second.
    auto add = [&](const char* format, const char* name, PyObject* value) {
        py::Ref item = py::Ref::steal(PyUnicode_FromFormat(format, name, value));
        return item && PyList_Append(items.get(), item.get()) == 0;
    };
    for (const Field& field : fields) {
        py::Ref value = py::Ref::steal(field_value(self, field));
        if (!value) return nullptr;
        if (value.get() != Py_None && !add("%s=%R", field.name, value.get())) return nullptr;
    }
    if (!self.custom_properties.empty()) {
        py::Ref dict = py::Ref::steal(custom_dict(self));
        if (!dict || !add("%s=%S", "custom_properties", dict.get())) return nullptr;
    }
    py::Ref separator = py::Ref::steal(PyUnicode_FromString(", "));
    py::Ref joined = py::Ref::steal(separator ? PyUnicode_Join(separator.get(), items.get()) : nullptr);
    if (!joined) return nullptr;
    return PyUnicode_FromFormat("WorkbookProperties(%U)", joined.get());
}

// Supports == and != only. NotImplemented lets Python try the other operand, and makes < and its
// kin end in a TypeError.
PyObject* properties_richcompare(const WP& self, PyObject* other, int op) {
    py::Instance<WP>* that = py::downcast<WP>(other);
    if (that == nullptr) return py::new_ref(Py_NotImplemented);
    py::Borrow borrow;
    // The other object's payload is read only under a shared borrow; if that is refused, the
    // answer is NotImplemented, not an error.
    if (!borrow.try_acquire(that->borrow, py::Access::Shared) || (op != Py_EQ && op != Py_NE))
        return py::new_ref(Py_NotImplemented);
    const bool equal = self == that->payload();
    // For != with unequal records both sides are false, so the result is True.
    return py::new_ref(equal == (op == Py_EQ) ? Py_True : Py_False);
}

template <std::size_t... I>
constexpr auto field_getters(std::index_sequence<I...>) {
    // Two entries beyond the fields: custom_properties and the empty one that ends the table for
    // CPython.
    return std::array<PyGetSetDef, sizeof...(I) + 2>{
        py::getter_entry(fields[I].name, &py::getter<WP, py::Access::Shared, field_getter<I>>, nullptr)...,
        py::getter_entry("custom_properties", &py::getter<WP, py::Access::Shared, custom_getter>, nullptr),
        {},
    };
}

// Not const, because the slot takes a plain void pointer, and static, because the class keeps
// pointing into it.
auto properties_getset = field_getters(std::make_index_sequence<std::size(fields)>{});

PyType_Slot properties_slots[] = {
    {Py_tp_dealloc, py::slot(&py::dealloc<WP>)},
    {Py_tp_doc, const_cast<char*>("Document properties of a workbook, such as the creator, title and company.")},
    {Py_tp_getset, properties_getset.data()},
    {Py_tp_repr, py::slot(&py::unary<WP, py::Access::Shared, properties_repr>)},
    {Py_tp_richcompare, py::slot(&py::richcompare<WP, properties_richcompare>)},
    {Py_tp_hash, py::slot(&PyObject_HashNotImplemented)},
    {0, nullptr},
};

PyType_Spec properties_spec = py::type_spec<WP>("WorkbookProperties", properties_slots);

constinit py::OnceObject properties_type;

bool python_year(std::int32_t year) noexcept { return year >= 1 && year <= 9999; }

}  // namespace

bool operator==(const PropertyTimestamp& a, const PropertyTimestamp& b) noexcept {
    if (a.kind != b.kind) return false;
    if (a.kind == PropertyTimestamp::Kind::Naive) return a.local == b.local;
    const platform::OffsetDateTime x{a.local, a.offset_seconds};
    const platform::OffsetDateTime y{b.local, b.offset_seconds};
    // Offsets are whole seconds and leave the fraction alone, so local nanoseconds compare
    // directly: 12:00:00.5+02:00 equals 10:00:00.5Z.
    return x.utc_unix_seconds() == y.utc_unix_seconds() &&
           a.local.time().nanosecond() == b.local.time().nanosecond();
}

std::optional<PropertyTimestamp> parse_property_timestamp(std::string_view text) noexcept {
    const std::string_view trimmed = trim_white_space(text);
    PropertyTimestamp stamp;
    if (const auto offset = platform::parse_rfc3339(trimmed)) {
        stamp = PropertyTimestamp{PropertyTimestamp::Kind::WithOffset, offset->local, offset->offset_seconds};
    } else if (const auto naive = platform::parse_naive_datetime(trimmed)) {
        stamp = PropertyTimestamp{PropertyTimestamp::Kind::Naive, *naive, 0};
    } else {
        return std::nullopt;
    }
    // Python's datetime has no years outside this range. Dropping them here makes the attribute
    // None.
    if (!python_year(stamp.local.date().year())) return std::nullopt;
    return stamp;
}

WorkbookProperties properties_from_library(DocumentProperties&& record) {
    auto stamp = [](const std::optional<std::string>& text) {
        return text ? parse_property_timestamp(*text) : std::nullopt;
    };
    // Initialised by position, so this order must match the member declarations; two swapped texts
    // would still compile.
    WorkbookProperties out{
        std::move(record.creator),     std::move(record.last_modified_by),
        stamp(record.created),         stamp(record.modified),
        std::move(record.title),       std::move(record.subject),
        std::move(record.description), std::move(record.keywords),
        std::move(record.category),    std::move(record.content_status),
        std::move(record.revision),    std::move(record.version),
        std::move(record.application), std::move(record.app_version),
        std::move(record.company),     std::move(record.template_),
        std::move(record.manager),     {},
    };
    out.custom_properties.reserve(record.custom_properties.size());
    for (auto& [name, value] : record.custom_properties) out.custom_properties.emplace_back(name, std::move(value));
    // Bytes decide, so "Zeta" comes before "alpha". Equality compares the vectors element by
    // element and therefore relies on this order too.
    std::sort(out.custom_properties.begin(), out.custom_properties.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

PyObject* new_workbook_properties(WorkbookProperties&& properties) {
    return py::create_instance<WorkbookProperties>(std::move(properties));
}

}  // namespace lorvane::module

namespace lorvane::py {

template <>
PyTypeObject* type_object<module::WorkbookProperties>() {
    return reinterpret_cast<PyTypeObject*>(module::properties_type.get_or_init(
        [] { return create_type(module::properties_spec, Construct::NotFromPython); }));
}

}  // namespace lorvane::py
