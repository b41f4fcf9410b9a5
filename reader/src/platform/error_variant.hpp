#pragma once
// ErrorVariant<Variants>: the machinery every component error shares, so that
// an error's own file holds only its vocabulary.  Variants is a struct that
// declares
//   - the payload structs, one per variant, each with its operator==;
//   - `using Payload = std::variant<...>;` with them in tag order: a variant's
//     tag is its position there, asked with holds<V>(), get<V>() or index();
//   - `static void write_message(std::string& out, const Payload&);`
//   - optionally `static void write_debug(std::string& out, const Payload&);`
//     for an error that has a debug form;
//   - optionally `static Payload convert(Other);` for an error of a layer
//     below whose variants map onto several of this error's (see below).
// The error is `using SomeError = ErrorVariant<SomeErrorVariants>;`, so its
// payload structs are reached as SomeError::Name, and it is made from any of
// them: SomeError(SomeError::Name{...}).
//
// An error of a layer below converts into the first variant that wraps
// exactly that type as its member `error`: with Xml{XmlError error} before
// XmlEncoding{XmlError error}, every XmlError becomes Xml.  Failing that, it
// converts into the one variant whose wrapped component error takes it in
// one step, as a payload or as an error that error wraps (a CfbReadError
// becomes XlsxReadError::Vba, an XlsReadError::Password WorkbookError::Xls);
// where several could, there is no conversion: a ZipError is no
// WorkbookError, since three formats read ZIP.  So a failure passes up with
// LV_TRY or fail() and no conversion written by hand.  An error that a
// vocabulary maps variant by variant instead of wrapping it converts through
// the vocabulary's convert(), just as implicitly.

#include <concepts>
#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace lorvane::platform {

// One callable made of several lambdas, for std::visit over a payload: the
// visit does not compile unless every variant has its lambda.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

namespace detail {

template <class Variants, class Other>
concept converts_error = requires(Other&& e) {
    { Variants::convert(std::forward<Other>(e)) } -> std::same_as<typename Variants::Payload>;
};

template <class Payload>
struct error_alternatives;

// A variant V whose wrapped component error can be made from Below without
// a conversion of its own: Below is one of its payloads, or an error it
// wraps as it is.
template <class V, class Below>
constexpr bool wraps_error_made_from();

template <class V, class Below>
concept wraps_error = requires { requires std::is_same_v<decltype(V::error), Below>; };

template <class... Vs>
struct error_alternatives<std::variant<Vs...>> {
    static constexpr std::size_t count = sizeof...(Vs);

    template <class V>
    static constexpr std::size_t index_of() {
        constexpr bool same[] = {std::is_same_v<V, Vs>...};
        std::size_t i = 0;
        while (i < count && !same[i]) ++i;
        return i;
    }

    template <class Below>
    static constexpr std::size_t exact_wrapper_of() {
        constexpr bool wraps[] = {wraps_error<Vs, Below>...};
        std::size_t i = 0;
        while (i < count && !wraps[i]) ++i;
        return i;
    }

    // The variant an error of a layer below converts into, or count.
    template <class Below>
    static constexpr std::size_t wrapper_of() {
        if (exact_wrapper_of<Below>() < count) return exact_wrapper_of<Below>();
        constexpr bool made[] = {wraps_error_made_from<Vs, Below>()...};
        std::size_t found = count;
        for (std::size_t i = 0; i < count; ++i) {
            if (!made[i]) continue;
            if (found != count) return count;  // more than one: no conversion
            found = i;
        }
        return found;
    }
};

template <class V, class Below>
constexpr bool wraps_error_made_from() {
    if constexpr (requires { typename decltype(V::error)::Payload; }) {
        using Wrapped = error_alternatives<typename decltype(V::error)::Payload>;
        return Wrapped::template index_of<Below>() < Wrapped::count ||
               Wrapped::template exact_wrapper_of<Below>() < Wrapped::count;
    } else {
        return false;
    }
}

}  // namespace detail

template <class Variants>
class ErrorVariant : public Variants {
    using Alternatives = detail::error_alternatives<typename Variants::Payload>;

public:
    using Payload = typename Variants::Payload;

    template <class V>
    static constexpr bool is_payload = Alternatives::template index_of<V>() < Alternatives::count;
    // A variant's tag.
    template <class V, std::enable_if_t<is_payload<V>, int> = 0>
    static constexpr std::size_t index_of = Alternatives::template index_of<V>();

    // User-provided, so that a value-initialised error (E{}) constructs its
    // first variant alone instead of zeroing the whole payload first.
    ErrorVariant() noexcept(std::is_nothrow_default_constructible_v<Payload>) {}

    template <class V, std::enable_if_t<is_payload<std::decay_t<V>>, int> = 0>
    ErrorVariant(V&& v) : payload_(std::in_place_type<std::decay_t<V>>, std::forward<V>(v)) {}

    // From an error of a layer below (see the top of this file).
    template <class Below, std::size_t I = Alternatives::template wrapper_of<std::decay_t<Below>>(),
              std::enable_if_t<(I < Alternatives::count), int> = 0>
    ErrorVariant(Below&& e)
        : payload_(std::in_place_index<I>, std::variant_alternative_t<I, Payload>{std::forward<Below>(e)}) {}

    // From an error that the vocabulary maps (see the top of this file).
    template <class Other, std::enable_if_t<!is_payload<std::decay_t<Other>> &&
                                                (Alternatives::template wrapper_of<std::decay_t<Other>>() ==
                                                 Alternatives::count) &&
                                                detail::converts_error<Variants, Other>,
                                            int> = 0>
    ErrorVariant(Other&& e) : payload_(Variants::convert(std::forward<Other>(e))) {}

    template <class V>
    bool holds() const noexcept {
        return std::holds_alternative<V>(payload_);
    }
    // The payload when the error is of that variant, else null.
    template <class V>
    const V* get() const noexcept {
        return std::get_if<V>(&payload_);
    }
    std::size_t index() const noexcept { return payload_.index(); }
    const Payload& payload() const noexcept { return payload_; }

    std::string message() const {
        std::string out;
        append_message(out);
        return out;
    }
    // Appends the message to out (for callers that wrap it in their own text).
    void append_message(std::string& out) const { Variants::write_message(out, payload_); }

    std::string debug_string() const
        requires requires(std::string& out, const Payload& p) { Variants::write_debug(out, p); }
    {
        std::string out;
        Variants::write_debug(out, payload_);
        return out;
    }

    friend bool operator==(const ErrorVariant& a, const ErrorVariant& b) { return a.payload_ == b.payload_; }

private:
    Payload payload_;
};

// A wrapped error in a message pattern is written by its own message, in
// place: format_into(out, "Cfb error: {}", e.error).
template <class Variants>
void append_arg(std::string& out, const ErrorVariant<Variants>& error) {
    error.append_message(out);
}

}  // namespace lorvane::platform
