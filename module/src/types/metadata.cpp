/*
 * Builds the Python classes for a sheet's metadata and for its two enumerations, sheet type and
 * visibility. Both enumerations come from one set of templates, with EnumSpec supplying the class
 * name and member names. A metadata object stores plain C++ values; its getters turn them into the
 * shared member objects held by enum_class, and its constructor turns member arguments back into
 * values. Classes are made on first use and kept in once-only cells, which the type_object
 * specialisations at the end read.
 */
#include "types/metadata.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "binding/once.hpp"
#include "binding/ref.hpp"
#include "platform/fault.hpp"
#include "platform/text_format.hpp"

namespace lorvane::module {

namespace {

// ---- the two enumerations ------------------------------------------------

template <class E>
struct EnumSpec;

template <>
struct EnumSpec<SheetTypeEnum> {
    using Value = SheetType;
    static constexpr const char* class_name = "SheetTypeEnum";
    // The position is the value: enum_class makes ChartSheet from index 3, so the order here must
    // follow the values of SheetType.
    static constexpr std::array<const char*, 5> members = {"WorkSheet", "DialogSheet",
                                                           "MacroSheet", "ChartSheet", "Vba"};
};

template <>
struct EnumSpec<SheetVisibleEnum> {
    using Value = SheetVisible;
    static constexpr const char* class_name = "SheetVisibleEnum";
    // Position is value here too: Visible is 0, Hidden 1 and VeryHidden 2.
    static constexpr std::array<const char*, 3> members = {"Visible", "Hidden", "VeryHidden"};
};

template <class E>
using ValueOf = typename EnumSpec<E>::Value;

// Bounds check for every lookup by value in the member tables. A negative value becomes a huge
// size_t, so the single comparison catches both ends of the range.
template <class E>
std::size_t member_index(ValueOf<E> value) {
    const auto index = static_cast<std::size_t>(value);
    if (index >= EnumSpec<E>::members.size()) throw InternalFault("invalid enumeration value");
    return index;
}

template <class E>
const char* member_name(ValueOf<E> value) {
    return EnumSpec<E>::members[member_index<E>(value)];
}

PyObject* as_bool(bool value) { return py::new_ref(value ? Py_True : Py_False); }

// Returned, not raised: Python then tries the other operand's comparison. If that declines too, ==
// and != fall back to identity, while an ordering such as < raises TypeError.
PyObject* not_implemented() { return py::new_ref(Py_NotImplemented); }

template <class E>
PyObject* enum_repr(const E& self) {
    return PyUnicode_FromFormat("%s.%s", EnumSpec<E>::class_name, member_name<E>(self.value));
}

template <class E>
PyObject* enum_int(const E& self) {
    return PyLong_FromLong(static_cast<long>(self.value));
}

// Equal to a member of the same enumeration with the same value, or to an
// integer (int, bool, or anything with __index__) of that value.  Not
// defining __index__ itself keeps a SheetTypeEnum from ever equalling a
// SheetVisibleEnum.  Only == and != are answered.
template <class E>
PyObject* enum_richcompare(const E& self, PyObject* other, int op) {
    if (op != Py_EQ && op != Py_NE) return not_implemented();
    long long other_value = 0;
    // Members define no __index__, so a member of the same class has to be recognised before the
    // integer test, which would turn it away.
    if (py::Instance<E>* same = py::downcast<E>(other)) {
        other_value = static_cast<long long>(same->payload().value);
    } else if (PyLong_Check(other) || PyIndex_Check(other)) {
        py::Ref index = py::Ref::steal(PyNumber_Index(other));
        if (index) other_value = PyLong_AsLongLong(index.get());
        // PyLong_AsLongLong returns -1 both for a real -1 and for a failure, so the pending
        // exception decides. A real -1 goes on to the comparison below, while 2**63 overflows and
        // is answered with NotImplemented. The exception must be cleared first, since a result may
        // not be returned with one still set.
        if (!index || (other_value == -1 && PyErr_Occurred())) {
            PyErr_Clear();  // not a signed 64-bit integer: not comparable
            return not_implemented();
        }
    } else {
        return not_implemented();
    }
    const bool equal = static_cast<long long>(self.value) == other_value;
    return as_bool(op == Py_EQ ? equal : !equal);
}

// The class and one object per value, each an owned reference. The member at index i wraps the
// value i, which member_object relies on.
template <class E>
struct EnumClass {
    py::Ref type;
    std::array<py::Ref, EnumSpec<E>::members.size()> members;
};

// The size 6 counts the closing {0, nullptr} entry and has to grow with any slot added. The hash
// slot makes members unhashable, so using one as a dictionary key or in a set raises TypeError.
template <class E>
PyType_Slot enum_slots[6] = {
    {Py_tp_dealloc, py::slot(&py::dealloc<E>)},
    {Py_tp_repr, py::slot(&py::unary<E, py::Access::Shared, enum_repr<E>>)},
    {Py_nb_int, py::slot(&py::unary<E, py::Access::Shared, enum_int<E>>)},
    {Py_tp_richcompare, py::slot(&py::richcompare<E, enum_richcompare<E>>)},
    {Py_tp_hash, py::slot(&PyObject_HashNotImplemented)},
    {0, nullptr},
};

template <class E>
PyType_Spec enum_spec = py::type_spec<E>(EnumSpec<E>::class_name, enum_slots<E>);

template <class E>
constinit py::OnceCell<EnumClass<E>> enum_cell;

// The class and its members are made as one value, so a thread that loses
// the race to create them never mixes its members with the winner's class.
// nullptr with an exception set.
template <class E>
const EnumClass<E>* enum_class() {
    const EnumClass<E>* ready = enum_cell<E>.get_or_init([]() -> std::optional<EnumClass<E>> {
        EnumClass<E> made;
        made.type = py::Ref::steal(py::create_type(enum_spec<E>, py::Construct::NotFromPython));
        if (!made.type) return std::nullopt;
        auto* type = reinterpret_cast<PyTypeObject*>(made.type.get());
        for (std::size_t i = 0; i < made.members.size(); ++i) {
            // The new class is passed explicitly because type_object<E> would call enum_class
            // again while this cell is still being filled.
            made.members[i] = py::Ref::steal(
                py::create_instance_of<E>(type, E{static_cast<ValueOf<E>>(i)}));
            // The member is tested first, so a null one never reaches add_class_attribute.
            // Returning early drops the references collected so far, and no half-filled class is
            // handed on.
            if (!made.members[i] ||
                !py::add_class_attribute(type, EnumSpec<E>::members[i], made.members[i].get()))
                return std::nullopt;
        }
        return made;
    });
    return ready;
}

// A new reference to the one shared member, so reading typ twice gives the same object and
// comparing with `is` works. A null class means its creation failed, and that exception is passed
// on.
template <class E>
PyObject* member_object(ValueOf<E> value) {
    const EnumClass<E>* cls = enum_class<E>();
    if (cls == nullptr) return nullptr;
    return cls->members[member_index<E>(value)].new_ref();
}

// An argument that must be a member of enumeration E (an int is refused).
template <class E>
struct MemberArg {
    using type = ValueOf<E>;
    // Copies out the plain value, so the metadata keeps no reference to the member object; out is
    // left untouched when the argument is refused.
    static bool convert(PyObject* arg, const py::ArgContext& ctx, type& out) {
        py::Instance<E>* member = py::downcast<E>(arg);
        if (member == nullptr) return py::argument_type_error(ctx, EnumSpec<E>::class_name, arg);
        out = member->payload().value;
        return true;
    }
};

// ---- SheetMetadata -------------------------------------------------------

constexpr py::Signature metadata_signature{"SheetMetadata.__new__", {"name", "typ", "visible"}, 3};

// The parameters follow the order of metadata_signature and of the converters listed in
// metadata_slots; all three must change together. The name arrives as a view and is copied into
// the object's own string.
PyObject* metadata_new(PyTypeObject* type, std::string_view name, SheetType typ,
                       SheetVisible visible) {
    return py::create_instance_of<SheetMetadata>(type, SheetMetadata{std::string(name), typ, visible});
}

PyObject* metadata_name(const SheetMetadata& self) { return py::str_from_utf8(self.name); }

PyObject* metadata_typ(const SheetMetadata& self) {
    return member_object<SheetTypeEnum>(self.typ);
}

PyObject* metadata_visible(const SheetMetadata& self) {
    return member_object<SheetVisibleEnum>(self.visible);
}

// For a sheet Data with typ 0 and visible 1 this gives SheetMetadata(name='Data',
// typ=SheetTypeEnum.WorkSheet, visible=SheetVisibleEnum.Hidden).
PyObject* metadata_repr(const SheetMetadata& self) {
    return py::str_from_utf8(platform::format(
        "SheetMetadata(name='{}', typ=SheetTypeEnum.{}, visible=SheetVisibleEnum.{})", self.name,
        member_name<SheetTypeEnum>(self.typ), member_name<SheetVisibleEnum>(self.visible)));
}

PyObject* metadata_richcompare(const SheetMetadata& self, PyObject* other, int op) {
    py::Instance<SheetMetadata>* that = py::downcast<SheetMetadata>(other);
    if (that == nullptr) return not_implemented();
    py::Borrow borrow;
    // The other object's payload may be read only under a borrow of its own, so this comes before
    // payload(). If the borrow is refused, the comparison is declined instead of raising an error.
    if (!borrow.try_acquire(that->borrow, py::Access::Shared)) return not_implemented();
    if (op != Py_EQ && op != Py_NE) return not_implemented();
    const SheetMetadata& rhs = that->payload();
    const bool equal = self.name == rhs.name && self.typ == rhs.typ && self.visible == rhs.visible;
    return as_bool(op == Py_EQ ? equal : !equal);
}

PyGetSetDef metadata_getset[] = {
    py::getter_entry("name", &py::getter<SheetMetadata, py::Access::Shared, metadata_name>, nullptr),
    py::getter_entry("typ", &py::getter<SheetMetadata, py::Access::Shared, metadata_typ>, nullptr),
    py::getter_entry("visible", &py::getter<SheetMetadata, py::Access::Shared, metadata_visible>,
                     nullptr),
    {},
};

// Python takes the first line of the doc text, up to the -- marker, as the constructor's text
// signature, so its layout matters. As with the enumerations, equality is defined and hashing is
// refused.
PyType_Slot metadata_slots[] = {
    {Py_tp_dealloc, py::slot(&py::dealloc<SheetMetadata>)},
    {Py_tp_new, py::slot(&py::constructor<metadata_signature, metadata_new, py::arg::Str,
                                          MemberArg<SheetTypeEnum>, MemberArg<SheetVisibleEnum>>)},
    {Py_tp_doc, const_cast<char*>("SheetMetadata(name, typ, visible)\n--\n\n")},
    {Py_tp_getset, metadata_getset},
    {Py_tp_repr, py::slot(&py::unary<SheetMetadata, py::Access::Shared, metadata_repr>)},
    {Py_tp_richcompare, py::slot(&py::richcompare<SheetMetadata, metadata_richcompare>)},
    {Py_tp_hash, py::slot(&PyObject_HashNotImplemented)},
    {0, nullptr},
};

PyType_Spec metadata_spec = py::type_spec<SheetMetadata>("SheetMetadata", metadata_slots);

constinit py::OnceObject metadata_type;

}  // namespace

PyObject* sheet_type_to_python(SheetType value) { return member_object<SheetTypeEnum>(value); }

PyObject* sheet_visible_to_python(SheetVisible value) {
    return member_object<SheetVisibleEnum>(value);
}

// Takes the name by value and moves it into the object, so a caller that gives up its string pays
// for no copy.
PyObject* new_sheet_metadata(std::string name, SheetType typ, SheetVisible visible) {
    return py::create_instance<SheetMetadata>(SheetMetadata{std::move(name), typ, visible});
}

}  // namespace lorvane::module

namespace lorvane::py {

// Creates the class on the first request and returns the stored one afterwards. Unlike the
// enumerations, it is created with Construct::FromPython, to go with the constructor in its slots.
template <>
PyTypeObject* type_object<module::SheetMetadata>() {
    return reinterpret_cast<PyTypeObject*>(module::metadata_type.get_or_init(
        [] { return create_type(module::metadata_spec, Construct::FromPython); }));
}

// The pointer is borrowed from the enumeration's cell, which keeps the reference. Asking for the
// class also creates all its members, and null means that failed with an exception set.
template <>
PyTypeObject* type_object<module::SheetTypeEnum>() {
    const auto* cls = module::enum_class<module::SheetTypeEnum>();
    return cls != nullptr ? reinterpret_cast<PyTypeObject*>(cls->type.get()) : nullptr;
}

template <>
PyTypeObject* type_object<module::SheetVisibleEnum>() {
    const auto* cls = module::enum_class<module::SheetVisibleEnum>();
    return cls != nullptr ? reinterpret_cast<PyTypeObject*>(cls->type.get()) : nullptr;
}

}  // namespace lorvane::py
