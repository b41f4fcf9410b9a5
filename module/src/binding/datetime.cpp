#include "binding/datetime.hpp"

#include "binding/once.hpp"

namespace lorvane::py {

namespace {
constinit OnceCell<const PyDateTime_CAPI*> api_cell;
}

const PyDateTime_CAPI* datetime_api() {
    const auto* const* api = api_cell.get_or_init([]() -> std::optional<const PyDateTime_CAPI*> {
        void* capsule = PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0);
        if (capsule == nullptr) return std::nullopt;
        return static_cast<const PyDateTime_CAPI*>(capsule);
    });
    return api != nullptr ? *api : nullptr;
}

}  // namespace lorvane::py
