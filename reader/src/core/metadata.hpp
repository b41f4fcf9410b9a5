#pragma once
// The records through which every reader describes a workbook apart from its
// cells: sheets with their kind and visibility, defined names, document
// properties, and the option that re-cuts sheet ranges at a header row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hash.hpp"

namespace lorvane {

enum class SheetKind : std::uint8_t {
    WorkSheet = 0,
    DialogSheet = 1,
    MacroSheet = 2,
    ChartSheet = 3,
    Vba = 4,  // a VBA module sheet of a legacy workbook
};

enum class SheetVisibility : std::uint8_t {
    Visible = 0,
    Hidden = 1,
    VeryHidden = 2,
};

struct SheetInfo {
    std::string name;
    SheetKind typ = SheetKind::WorkSheet;
    SheetVisibility visible = SheetVisibility::Visible;

    friend bool operator==(const SheetInfo&, const SheetInfo&) = default;
};

// A defined name and its formula or reference text.
struct DefinedName {
    std::string name;
    std::string formula;

    friend bool operator==(const DefinedName&, const DefinedName&) = default;
};

struct WorkbookMetadata {
    std::vector<SheetInfo> sheets;  // workbook order
    std::vector<DefinedName> names;  // order read
};

// Each field stays absent until a reader finds a value for it; created and
// modified hold the texts found, unparsed.
struct DocumentProperties {
    std::optional<std::string> creator;
    std::optional<std::string> last_modified_by;
    std::optional<std::string> created;
    std::optional<std::string> modified;
    std::optional<std::string> title;
    std::optional<std::string> subject;
    std::optional<std::string> description;
    std::optional<std::string> keywords;
    std::optional<std::string> category;
    std::optional<std::string> content_status;
    std::optional<std::string> revision;
    std::optional<std::string> version;
    std::optional<std::string> application;
    std::optional<std::string> app_version;
    std::optional<std::string> company;
    std::optional<std::string> template_;  // "template" is a keyword
    std::optional<std::string> manager;
    // Name to value.  Seeded hashing: iteration order is unspecified, so
    // whoever presents the map must sort it.
    platform::TextMap<std::string> custom_properties;

    // A name that is already present gets the new value.
    void set_custom_property(std::string name, std::string value) {
        custom_properties.insert_or_assign(std::move(name), std::move(value));
    }
};

// Where a reader starts a sheet's range.  Readers are created with AllRows.
class HeaderRowOption {
public:
    enum class Kind : std::uint8_t { AllRows = 0, StartAtRow = 1 };

    constexpr HeaderRowOption() noexcept = default;
    static constexpr HeaderRowOption all_rows() noexcept { return HeaderRowOption(); }
    static constexpr HeaderRowOption start_at_row(std::uint32_t row) noexcept {
        return HeaderRowOption(Kind::StartAtRow, row);
    }

    constexpr Kind kind() const noexcept { return kind_; }
    // The zero-based header row; meaningful for StartAtRow only.
    constexpr std::uint32_t row() const noexcept { return row_; }

    friend bool operator==(const HeaderRowOption&, const HeaderRowOption&) = default;

private:
    constexpr HeaderRowOption(Kind kind, std::uint32_t row) noexcept : kind_(kind), row_(row) {}

    Kind kind_ = Kind::AllRows;
    std::uint32_t row_ = 0;
};

}  // namespace lorvane
