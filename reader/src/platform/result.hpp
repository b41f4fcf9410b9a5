#pragma once
// Result<T, E>: the return type of every fallible operation.  std::expected
// is not available to both of our compilers, so this is a small stand-in
// with the same shape (has_value, value, error, and_then, map).

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/fault.hpp"

namespace lorvane::platform {

// Wraps an error so that it converts into any Result whose error type can be
// built from it (fail(xml_error) returns from a function with an XlsxReadError).
template <class E>
struct Failure {
    E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& e) {
    return Failure<std::decay_t<E>>{std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    template <class U = T,
              std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                   !std::is_same_v<std::decay_t<U>, Result>,
                               int> = 0>
    Result(U&& v) : data_(std::in_place_index<0>, std::forward<U>(v)) {}

    template <class G, std::enable_if_t<std::is_constructible_v<E, G&&>, int> = 0>
    Result(Failure<G>&& f) : data_(std::in_place_index<1>, std::move(f.error)) {}

    template <class G, std::enable_if_t<std::is_constructible_v<E, const G&>, int> = 0>
    Result(const Failure<G>& f) : data_(std::in_place_index<1>, f.error) {}

    bool has_value() const noexcept { return data_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { check_value(); return *std::get_if<0>(&data_); }
    const T& value() const& { check_value(); return *std::get_if<0>(&data_); }
    T&& value() && { check_value(); return std::move(*std::get_if<0>(&data_)); }

    E& error() & { check_error(); return *std::get_if<1>(&data_); }
    const E& error() const& { check_error(); return *std::get_if<1>(&data_); }
    E&& error() && { check_error(); return std::move(*std::get_if<1>(&data_)); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

    // f(T) -> Result<U, E>
    template <class F>
    auto and_then(F&& f) && -> std::invoke_result_t<F, T&&> {
        if (has_value()) return std::forward<F>(f)(std::move(*this).value());
        return fail(std::move(*this).error());
    }

    // f(T) -> U, giving Result<U, E>
    template <class F>
    auto map(F&& f) && -> Result<std::invoke_result_t<F, T&&>, E> {
        if (has_value()) return std::forward<F>(f)(std::move(*this).value());
        return fail(std::move(*this).error());
    }

private:
    void check_value() const {
        if (!has_value()) throw InternalFault("value() called on a failed result");
    }
    void check_error() const {
        if (has_value()) throw InternalFault("error() called on a successful result");
    }

    std::variant<T, E> data_;
};

// Result<void, E>: success carries nothing.  The error lives in an optional
// so that success never constructs an E (some error types are large).
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    // Not defaulted: a defaulted constructor makes Result() value-initialise
    // the whole object, zeroing the error's storage on every success.
    Result() noexcept {}

    template <class G, std::enable_if_t<std::is_constructible_v<E, G&&>, int> = 0>
    Result(Failure<G>&& f) : error_(std::in_place, std::move(f.error)) {}

    template <class G, std::enable_if_t<std::is_constructible_v<E, const G&>, int> = 0>
    Result(const Failure<G>& f) : error_(std::in_place, f.error) {}

    bool has_value() const noexcept { return !error_.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }
    void value() const {
        if (error_) throw InternalFault("value() called on a failed result");
    }

    E& error() & { check_error(); return *error_; }
    const E& error() const& { check_error(); return *error_; }
    E&& error() && { check_error(); return std::move(*error_); }

    template <class F>
    auto and_then(F&& f) && -> std::invoke_result_t<F> {
        if (has_value()) return std::forward<F>(f)();
        return fail(std::move(*error_));
    }

private:
    void check_error() const {
        if (!error_) throw InternalFault("error() called on a successful result");
    }

    std::optional<E> error_;
};

// Shorthand for success of a Result<void, E>.
struct Ok {
    template <class E>
    operator Result<void, E>() const { return Result<void, E>(); }
};
inline constexpr Ok ok{};

}  // namespace lorvane::platform

namespace lorvane {
using platform::fail;
using platform::Failure;
using platform::Result;
}  // namespace lorvane

// Passes a failure up in one line and yields the value otherwise:
//   auto entry = LV_TRY(archive.find(name));
// A GNU statement expression (g++ and clang++ both accept it); the value is
// moved out before the temporary result dies.
#define LV_TRY(...)                                                     \
    ({                                                                  \
        auto&& lv_try_result_ = (__VA_ARGS__);                          \
        if (!lv_try_result_.has_value())                                \
            return ::lorvane::platform::fail(                           \
                std::move(lv_try_result_).error());                     \
        std::move(lv_try_result_).value();                              \
    })

// The same for results whose value is not wanted (or is void).
#define LV_TRY_VOID(...)                                                \
    do {                                                                \
        auto&& lv_try_result_ = (__VA_ARGS__);                          \
        if (!lv_try_result_.has_value())                                \
            return ::lorvane::platform::fail(                           \
                std::move(lv_try_result_).error());                     \
    } while (0)
