#pragma once
// The whole public road of one opened workbook, walked the way the Python
// module asks for it, through the format interface alone: the sheet list
// and defined names, the tables (loaded, each table's cells, one that is
// not there), every sheet's cells with its merged regions (the module's one
// request) and its cells alone, a sheet that is not there, and the
// document properties twice.  Every cell is also converted the way the
// module converts it (serial dates to calendar values, date and time
// texts parsed).  The answer is one text, so that two roads to the same
// bytes (memory, file, a source that trickles) can be compared whole.
//
// The invariants every format must keep are checked on the way; a broken
// one aborts with its reason (a finding for the fuzzers and sweeps that
// use this).  Used by the fuzz targets and the corruption sweep.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/serial_date.hpp"
#include "dispatch.hpp"
#include "error_report.hpp"
#include "format_reader.hpp"
#include "source_kinds.hpp"

namespace lorvane::testing {

[[noreturn]] inline void road_fault(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "format road: %s %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// Sheets and tables whose ranges are not built: dense ranges of cells far
// apart are large by design, and a walker that must stay within a memory
// budget asks the format's own cell reader first which ones those are.
struct RoadBudget {
    std::set<std::string, std::less<>> large_sheets;
    std::set<std::string, std::less<>> large_tables;
};

// What a walk answered, and the most cells one range it built held.
struct RoadAnswer {
    std::string text;
    std::uint64_t largest_range = 0;

    friend bool operator==(const RoadAnswer&, const RoadAnswer&) = default;
};

namespace road_detail {

// FNV-1a, 64 bits: the cells of a large range as one number.
struct Digest {
    std::uint64_t h = 14695981039346656037ull;
    void add(const void* data, std::size_t n) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    }
    template <class T>
    void add_value(T v) {
        add(&v, sizeof v);
    }
    void add_text(std::string_view s) {
        add_value(s.size());
        add(s.data(), s.size());
    }
};

inline void add_datetime(Digest& d, const std::optional<platform::NaiveDateTime>& t) {
    d.add_value(t.has_value());
    if (!t) return;
    d.add_value(t->unix_seconds());
    d.add_value(t->time().nanosecond());
}

// The cell as the module turns it into a Python value: its variant and
// payload, and the calendar values the date conversions give.
inline void add_cell(Digest& d, const CellData& c) {
    d.add_value(static_cast<std::uint8_t>(c.tag()));
    switch (c.tag()) {
        case CellDataTag::Int: d.add_value(c.as_int()); break;
        case CellDataTag::Float: d.add_value(std::bit_cast<std::uint64_t>(c.as_float())); break;
        case CellDataTag::Bool: d.add_value(c.as_bool()); break;
        case CellDataTag::Error: d.add_value(static_cast<std::uint8_t>(c.as_error())); break;
        case CellDataTag::SerialDateTime: {
            const ExcelSerialDate s = c.as_serial_date();
            d.add_value(std::bit_cast<std::uint64_t>(s.value));
            d.add_value(static_cast<std::uint8_t>(s.kind));
            d.add_value(s.is_1904);
            add_datetime(d, serial_to_datetime(s));
            const auto span = serial_to_duration(s);
            d.add_value(span.has_value());
            if (span) {
                d.add_value(span->seconds());
                d.add_value(span->subsec_nanos());
            }
            break;
        }
        case CellDataTag::Empty: break;
        default: d.add_text(c.as_text().view()); break;
    }
    if (c.tag() == CellDataTag::DateTimeText || c.tag() == CellDataTag::DurationText) {
        add_datetime(d, cell_as_datetime(c));
        const auto date = cell_as_date(c);
        d.add_value(date ? date->unix_days() : INT64_MIN);
        const auto time = cell_as_time(c);
        d.add_value(time ? std::uint64_t{time->seconds_from_midnight()} << 32 | time->nanosecond() : UINT64_MAX);
    }
}

inline std::string corners(CellPosition a, CellPosition b) {
    return std::to_string(a.row) + "," + std::to_string(a.column) + ":" + std::to_string(b.row) + "," +
           std::to_string(b.column);
}

inline void add_range(std::string& out, RoadAnswer& answer, const CellRange<CellData>& range) {
    const auto cells = range.cells();
    if (cells.size() != std::uint64_t{range.width()} * range.height()) road_fault("cells are not width x height");
    if (range.is_empty() && (range.width() != 0 || range.height() != 0)) road_fault("an empty range with a size");
    if (cells.size() > answer.largest_range) answer.largest_range = cells.size();
    Digest d;
    for (const CellData& c : cells) add_cell(d, c);
    out += "range " + corners(range.start(), range.end()) + " " + std::to_string(cells.size()) + " #" +
           std::to_string(d.h) + "\n";
}

inline void add_error(std::string& out, const WorkbookError& error) {
    const std::string message = error.message();
    if (message.empty()) road_fault("an error without a message");
    const ErrorReport report = report_error(error);
    out += "error " + std::to_string(static_cast<int>(report.category)) + " " + report.text + " | " + message + "\n";
}

inline void add_table_error(std::string& out, const TableError& error) {
    if (std::holds_alternative<TablesNotSupported>(error))
        out += "tables not supported\n";
    else
        add_error(out, std::get<WorkbookError>(error));
}

inline void add_properties(std::string& out, const Result<DocumentProperties, WorkbookError>& got) {
    if (!got) return add_error(out, got.error());
    const DocumentProperties& p = got.value();
    for (const auto* f : {&p.creator, &p.last_modified_by, &p.created, &p.modified, &p.title, &p.subject,
                          &p.description, &p.keywords, &p.category, &p.content_status, &p.revision, &p.version,
                          &p.application, &p.app_version, &p.company, &p.template_, &p.manager})
        out += f->has_value() ? "=" + **f + "\n" : "-\n";
    // The map's order is seeded per process: sorted, as the module shows it.
    std::set<std::pair<std::string, std::string>> custom(p.custom_properties.begin(), p.custom_properties.end());
    for (const auto& [name, value] : custom) out += name + ":=" + value + "\n";
}

// A name no entry of the list has: longer than every one of them.
template <class Names>
std::string absent_name(const Names& names) {
    std::string absent = "x";
    for (const std::string& name : names)
        if (name.size() >= absent.size()) absent = name + "x";
    return absent;
}

inline void expect_not_found(const WorkbookError& error, ErrorCategory category, std::string_view name) {
    const ErrorReport report = report_error(error);
    if (report.category != category || report.text != name) road_fault("a missing name not reported as missing", name);
}

}  // namespace road_detail

inline RoadAnswer walk_road(FormatReader& reader, const RoadBudget& budget = {}) {
    using namespace road_detail;
    RoadAnswer answer;
    std::string& out = answer.text;

    const WorkbookMetadata& metadata = reader.metadata();
    std::vector<std::string> sheets;
    for (const SheetInfo& s : metadata.sheets) {
        sheets.push_back(s.name);
        out += "sheet " + s.name + " " + std::to_string(static_cast<int>(s.typ)) + " " +
               std::to_string(static_cast<int>(s.visible)) + "\n";
    }
    for (const DefinedName& n : metadata.names) out += "name " + n.name + " = " + n.formula + "\n";

    // Tables are loaded at open by the module, before any sheet is read.
    std::vector<std::string> tables;
    auto loaded = reader.load_tables();
    if (!reader.has_tables()) {
        if (loaded || !std::holds_alternative<TablesNotSupported>(loaded.error()))
            road_fault("tables from a format without tables");
        auto table = reader.table_by_name("x");
        if (table || !std::holds_alternative<TablesNotSupported>(table.error()))
            road_fault("a table from a format without tables");
    } else if (!loaded) {
        if (std::holds_alternative<TablesNotSupported>(loaded.error())) road_fault("tables refused as unsupported");
        add_table_error(out, loaded.error());
    } else {
        tables = loaded.value();
        for (const std::string& t : tables) out += "table " + t + "\n";
    }

    for (const std::string& name : sheets) {
        out += "read " + name + "\n";
        if (budget.large_sheets.contains(name)) {
            out += "large\n";
            continue;
        }
        auto content = reader.sheet(name);
        if (content) {
            add_range(out, answer, content->range);
            if (content->merged) {
                for (const CellArea& a : *content->merged) out += "merged " + corners(a.start, a.end) + "\n";
            } else {
                out += "no merged regions\n";
            }
        } else {
            add_error(out, content.error());
        }
        auto range = reader.sheet_range(name);
        if (range) {
            if (content && !(range->start() == content->range.start() && range->end() == content->range.end() &&
                             range->cells().size() == content->range.cells().size()))
                road_fault("the sheet's cells alone differ from its cells with its regions", name);
            if (content) {
                std::string a, b;
                add_range(a, answer, range.value());
                add_range(b, answer, content->range);
                if (a != b) road_fault("the sheet's cells alone differ from its cells with its regions", name);
            }
        } else {
            if (content) road_fault("the cells failed alone but not with the regions", name);
            std::string alone;
            add_error(alone, range.error());
            std::string with;
            add_error(with, content.error());
            if (alone != with) road_fault("the cells failed otherwise alone than with the regions", name);
        }
    }
    const std::string absent = absent_name(sheets);
    auto missing = reader.sheet_range(absent);
    if (missing) road_fault("a sheet that is not there was read");
    expect_not_found(missing.error(), ErrorCategory::WorksheetNotFound, absent);
    auto missing_content = reader.sheet(absent);
    if (missing_content) road_fault("a sheet that is not there was read");
    expect_not_found(missing_content.error(), ErrorCategory::WorksheetNotFound, absent);

    for (const std::string& t : tables) {
        out += "cells of " + t + "\n";
        if (budget.large_tables.contains(t)) {
            out += "large\n";
            continue;
        }
        auto table = reader.table_by_name(t);
        if (!table) {
            add_table_error(out, table.error());
            continue;
        }
        if (table->name != t) road_fault("a table by name is another table", t);
        out += table->sheet_name + "\n";
        for (const std::string& c : table->columns) out += "column " + c + "\n";
        add_range(out, answer, table->data);
    }
    if (reader.has_tables() && loaded) {
        const std::string absent_table = absent_name(tables);
        auto table = reader.table_by_name(absent_table);
        if (table) road_fault("a table that is not there was read");
        if (std::holds_alternative<TablesNotSupported>(table.error())) road_fault("tables refused as unsupported");
        expect_not_found(std::get<WorkbookError>(table.error()), ErrorCategory::TableNotFound, absent_table);
        auto again = reader.load_tables();
        if (!again || again.value() != tables) road_fault("tables loaded twice differ");
    }

    std::string first, second;
    add_properties(first, reader.properties());
    add_properties(second, reader.properties());
    if (first != second) road_fault("the document properties read twice differ");
    out += first;
    return answer;
}

// The walk of the bytes opened as one format, or the failure to open them.
inline RoadAnswer walk_format(const FormatEntry& entry, std::unique_ptr<platform::ByteSource> source,
                              const RoadBudget& budget = {}) {
    auto opened = entry.open(std::move(source));
    if (!opened) {
        RoadAnswer failed;
        road_detail::add_error(failed.text, opened.error());
        return failed;
    }
    if (!opened.value()) road_fault("a format opened without a reader");
    return walk_road(*opened.value(), budget);
}

// The walk of what the dispatch opens, or its failure: which format opened
// the bytes is part of the answer.
inline RoadAnswer walk_dispatched(Result<WorkbookReader, WorkbookError> opened, const RoadBudget& budget = {}) {
    if (!opened) {
        RoadAnswer failed;
        road_detail::add_error(failed.text, opened.error());
        return failed;
    }
    RoadAnswer answer = walk_road(opened->reader(), budget);
    answer.text = "format " + std::to_string(static_cast<int>(opened->format())) + "\n" + answer.text;
    return answer;
}

// A source that hands out at most `step` bytes a read and hides its bytes,
// as a file on a slow device does.
inline std::unique_ptr<platform::ByteSource> trickle_source(const std::vector<std::uint8_t>& bytes, std::size_t step) {
    return std::make_unique<lorvane::test::TrickleSource>(bytes, step);
}

// The bytes read as one format from memory, from a file and through a
// trickling source: the three must answer the same, which is returned.
inline RoadAnswer check_format_road(const FormatEntry& entry, const std::vector<std::uint8_t>& bytes,
                                    const RoadBudget& budget = {}, std::size_t trickle_step = 31) {
    const RoadAnswer memory = walk_format(entry, open_source(SourceKind::Memory, bytes), budget);
    if (walk_format(entry, open_source(SourceKind::File, bytes), budget) != memory)
        road_fault("a file and memory answer differently");
    if (walk_format(entry, trickle_source(bytes, trickle_step), budget) != memory)
        road_fault("a trickling source and memory answer differently");
    return memory;
}

}  // namespace lorvane::testing
