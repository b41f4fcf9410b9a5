#include "error_report.hpp"

#include <type_traits>
#include <variant>

namespace lorvane {

namespace {

// Every format reader's error has Io, Password and WorksheetNotFound; those
// that read ZIP packages and XML add Zip, Xml and XmlAttribute; the one with
// tables adds TableNotFound, and the one whose parts may end inside an
// element names the expected end tag in XmlEof.
template <class E>
ErrorReport report_reader_error(const E& error) {
    using C = ErrorCategory;
    if (const auto* v = error.template get<typename E::Io>()) return {C::Io, v->error.message()};
    if (const auto* v = error.template get<typename E::WorksheetNotFound>()) return {C::WorksheetNotFound, v->name};
    if (error.template get<typename E::Password>() != nullptr) return {C::Password, error.message()};
    if constexpr (requires { typename E::Zip; }) {
        if (const auto* v = error.template get<typename E::Zip>()) return {C::Zip, v->error.message()};
    }
    if constexpr (requires { typename E::Xml; }) {
        if (const auto* v = error.template get<typename E::Xml>()) return {C::Xml, v->error.message()};
    }
    if constexpr (requires { typename E::XmlAttribute; }) {
        if (const auto* v = error.template get<typename E::XmlAttribute>()) return {C::Xml, v->error.message()};
    }
    if constexpr (requires { typename E::XmlEof; }) {
        if (const auto* v = error.template get<typename E::XmlEof>()) return {C::Xml, std::string(v->name)};
    }
    if constexpr (requires { typename E::TableNotFound; }) {
        if (const auto* v = error.template get<typename E::TableNotFound>()) return {C::TableNotFound, v->name};
    }
    return {C::Other, error.message()};
}

}  // namespace

ErrorReport report_error(const WorkbookError& error) {
    return std::visit(
        [&](const auto& v) -> ErrorReport {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, WorkbookError::Io>)
                return {ErrorCategory::Io, v.error.message()};
            else if constexpr (requires { typename std::decay_t<decltype(v.error)>::WorksheetNotFound; })
                return report_reader_error(v.error);  // a format reader's error
            else  // Vba, Deserialize, Message: the whole text
                return {ErrorCategory::Other, error.message()};
        },
        error.payload());
}

}  // namespace lorvane
