#include "dispatch.hpp"

#include <array>
#include <optional>

#include "platform/fault.hpp"

namespace lorvane {

namespace {

using platform::ByteSource;
using platform::FileSource;
using platform::MemorySource;
using platform::SharedBytes;

using Opened = Result<WorkbookReader, WorkbookError>;

template <class R, std::size_t I = 0>
constexpr WorkbookFormat format_of() {
    if constexpr (std::is_same_v<R, std::variant_alternative_t<I, WorkbookReader::Variant>>)
        return static_cast<WorkbookFormat>(I);
    else
        return format_of<R, I + 1>();
}

template <WorkbookFormat F>
Opened open_source_as(std::unique_ptr<ByteSource> source) {
    auto opened = FormatTraits<F>::open(std::move(source));
    if (!opened) return fail(WorkbookError(std::move(opened).error()));
    return WorkbookReader(std::move(opened).value());
}

template <WorkbookFormat F>
Opened open_file_as(const std::string& path) {
    auto opened = open_path_as<F>(path);
    if (!opened) return fail(WorkbookError(std::move(opened).error()));
    return WorkbookReader(std::move(opened).value());
}

// How the dispatch opens one format; both null while its reader is pending.
struct FormatOpener {
    WorkbookFormat format;
    Opened (*from_source)(std::unique_ptr<ByteSource>);
    Opened (*from_path)(const std::string&);
};

template <WorkbookFormat F>
constexpr FormatOpener opener() {
    if constexpr (FormatTraits<F>::available)
        return {F, &open_source_as<F>, &open_file_as<F>};
    else
        return {F, nullptr, nullptr};
}

// Also the trial order.
constexpr std::array<FormatOpener, 4> openers = {
    opener<WorkbookFormat::Xls>(),
    opener<WorkbookFormat::Xlsx>(),
    opener<WorkbookFormat::Xlsb>(),
    opener<WorkbookFormat::Ods>(),
};

const FormatOpener& opener_for(WorkbookFormat format) { return openers[static_cast<std::size_t>(format)]; }

struct ExtensionFormat {
    std::string_view extension;
    WorkbookFormat format;
};

constexpr std::array<ExtensionFormat, 7> extension_formats = {{
    {"xlsx", WorkbookFormat::Xlsx},
    {"xlsm", WorkbookFormat::Xlsx},
    {"xlam", WorkbookFormat::Xlsx},
    {"xlsb", WorkbookFormat::Xlsb},
    {"xls", WorkbookFormat::Xls},
    {"xla", WorkbookFormat::Xls},
    {"ods", WorkbookFormat::Ods},
}};

// The text after the last "." of the final component; none when that
// component has no ".", starts with its only ".", or is "." or "..".
// Trailing "/" are not a component.
std::optional<std::string_view> path_extension(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::optional<WorkbookFormat> format_for_path(std::string_view path) {
    const auto extension = path_extension(path);
    if (!extension) return std::nullopt;
    for (const ExtensionFormat& e : extension_formats)
        if (e.extension == *extension) return e.format;
    return std::nullopt;
}

// The first format that opens; the failures of the others are dropped.
template <class Try>
Opened try_in_order(Try&& try_one) {
    for (const FormatOpener& o : openers) {
        if (!o.from_source) continue;
        Opened opened = try_one(o);
        if (opened) return opened;
    }
    return fail(WorkbookError::cannot_detect_format());
}

// Hands the request to the reader of the workbook's format and wraps its
// failure.
template <class T, class Call>
Result<T, WorkbookError> route(WorkbookReader& reader, Call&& call) {
    return std::visit(
        [&](auto& r) -> Result<T, WorkbookError> {
            using Traits = FormatTraits<format_of<std::decay_t<decltype(r)>>()>;
            if constexpr (Traits::available) {
                auto result = call(Traits{}, r);
                if (!result) return fail(WorkbookError(std::move(result).error()));
                return std::move(result).value();
            } else {
                throw InternalFault("request to a format without a reader");
            }
        },
        reader.variant());
}

}  // namespace

const WorkbookMetadata& WorkbookReader::metadata() const {
    return std::visit([](const auto& reader) -> const WorkbookMetadata& { return reader.metadata; }, reader_);
}

Opened open_auto_by_path(const std::string& path) {
    if (const auto format = format_for_path(path)) {
        const FormatOpener& o = opener_for(*format);
        if (o.from_path) return o.from_path(path);
    }
    return try_in_order([&](const FormatOpener& o) { return o.from_path(path); });
}

Opened open_auto_from_bytes(MemorySource buffer) {
    return open_auto_from_bytes(buffer.shared_bytes(), buffer.position());
}

Opened open_auto_from_bytes(SharedBytes bytes, std::uint64_t position) {
    if (!bytes) throw InternalFault("open_auto_from_bytes without bytes");
    return try_in_order([&](const FormatOpener& o) {
        return o.from_source(std::make_unique<MemorySource>(bytes, position));
    });
}

Result<CellRange<CellData>, WorkbookError> sheet_range_by_name(WorkbookReader& reader, std::string_view name) {
    return route<CellRange<CellData>>(
        reader, [&](auto traits, auto& r) { return decltype(traits)::sheet_range(r, name); });
}

Result<DocumentProperties, WorkbookError> read_any_document_properties(WorkbookReader& reader) {
    return route<DocumentProperties>(reader, [](auto traits, auto& r) { return decltype(traits)::properties(r); });
}

}  // namespace lorvane
