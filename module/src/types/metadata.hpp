#pragma once
// SheetMetadata (one sheet's name, type and visibility) and the two
// enumerations SheetTypeEnum and SheetVisibleEnum.
//
// SheetType and SheetVisible are the module's own one-byte mirrors of the
// library's SheetKind and SheetVisibility (same members, same order, values
// 0 upward); the workbook layer maps one to the other.  Each enumeration
// member exists as exactly one Python object per process, created together
// with its class and kept as a class attribute; every use returns it.

#include <cstdint>
#include <string>

#include "binding/classes.hpp"
#include "binding/python.hpp"

namespace lorvane::module {

enum class SheetType : std::uint8_t { WorkSheet, DialogSheet, MacroSheet, ChartSheet, Vba };
enum class SheetVisible : std::uint8_t { Visible, Hidden, VeryHidden };

// Payloads of the three classes.
struct SheetMetadata {
    std::string name;
    SheetType typ;
    SheetVisible visible;
};
struct SheetTypeEnum {
    SheetType value;
};
struct SheetVisibleEnum {
    SheetVisible value;
};

// The member object of a value (a new reference); nullptr with an exception
// set when the class cannot be created.
PyObject* sheet_type_to_python(SheetType value);
PyObject* sheet_visible_to_python(SheetVisible value);

// A new SheetMetadata object.
PyObject* new_sheet_metadata(std::string name, SheetType typ, SheetVisible visible);

}  // namespace lorvane::module

namespace lorvane::py {
template <>
PyTypeObject* type_object<module::SheetMetadata>();
template <>
PyTypeObject* type_object<module::SheetTypeEnum>();
template <>
PyTypeObject* type_object<module::SheetVisibleEnum>();
}  // namespace lorvane::py
