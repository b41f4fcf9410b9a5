// The BIFF record reader: records cut from a byte run, each with the bodies
// of the Continue records that follow it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xls/records.hpp"
#include "xls_test_support.hpp"

namespace lorvane::xls {
namespace {

using testing::append_record;
using testing::Body;
using testing::Bytes;

// What reading a run to its end gives: per record its type, body and
// continuation bodies; then the end or the error text.
struct Read {
    struct Rec {
        std::uint16_t type;
        Bytes body;
        std::vector<Bytes> continuations;
        // Comparison goes member by member, so the split between continuations counts: {4} and {5,
        // 6} as two bodies is not equal to one body {4, 5, 6}.
        friend bool operator==(const Rec&, const Rec&) = default;
    };
    std::vector<Rec> records;
    std::string error;  // empty: the run ended normally
};

// Calls next_biff_record until it reports an error or the end. Each successful call moves rest
// past the record and the Continue records merged into it, which is what lets the loop finish.
// Records read before a failure stay in the result, so a test can check how far the reader got.
Read read_all(const Bytes& run) {
    Read out;
    std::span<const std::uint8_t> rest(run);
    for (;;) {
        auto next = next_biff_record(rest);
        // Two different stops: a failed result carries an error, while a successful result holding
        // no record is the normal end of the run and leaves the error text empty.
        if (!next) {
            out.error = next.error().message();
            return out;
        }
        if (!next.value()) return out;
        const BiffRecord& r = *next.value();
        EXPECT_EQ(r.length, r.body.size());
        // The record's body points into the run, so it is copied here into bytes that the result
        // owns.
        Read::Rec rec{r.type, Bytes(r.body.begin(), r.body.end()), {}};
        // The continuation count must agree with a real walk from begin to end.
        EXPECT_EQ(r.continuations.size(), static_cast<std::size_t>(std::distance(r.continuations.begin(), r.continuations.end())));
        for (const auto run_body : r.continuations) rec.continuations.emplace_back(run_body.begin(), run_body.end());
        out.records.push_back(std::move(rec));
    }
}

// Joins the records in the order given, each with its own header. Continue records are passed like
// any other, as type 0x003C, and merging them is left to the reader.
Bytes run_of(std::initializer_list<std::pair<std::uint16_t, Bytes>> records) {
    Bytes out;
    for (const auto& [type, body] : records) append_record(out, type, body);
    return out;
}

TEST(BiffRecords, RecordsWithTheirContinuations) {
    const Bytes a = {1, 2, 3}, b = {4}, cc = {5, 6}, empty;
    struct Case {
        const char* what;
        Bytes run;
        std::vector<Read::Rec> records;
    } cases[] = {
        {"empty run", {}, {}},
        {"ends exactly after a record", run_of({{0x0203, a}}), {{0x0203, a, {}}}},
        {"empty body", run_of({{0x000A, empty}}), {{0x000A, empty, {}}}},
        {"two continuations",
         run_of({{0x00FC, a}, {0x003C, b}, {0x003C, cc}, {0x0203, a}}),
         {{0x00FC, a, {b, cc}}, {0x0203, a, {}}}},
        {"a continue after any record type is merged", run_of({{0x0809, a}, {0x003C, cc}}), {{0x0809, a, {cc}}}},
        {"a continue first in the run is a record", run_of({{0x003C, a}, {0x003C, b}}), {{0x003C, a, {b}}}},
        {"an empty continue at the very end is a record of its own",
         run_of({{0x00FC, a}, {0x003C, empty}}),
         {{0x00FC, a, {}}, {0x003C, empty, {}}}},
        {"an empty continue before more bytes is merged",
         run_of({{0x00FC, a}, {0x003C, empty}, {0x000A, empty}}),
         {{0x00FC, a, {empty}}, {0x000A, empty, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read got = read_all(c.run);
        EXPECT_EQ(got.error, "");
        EXPECT_EQ(got.records, c.records);
    }
}

TEST(BiffRecords, CutRunsFailWithWhatWasBeingRead) {
    const Bytes a = {1, 2, 3};
    Bytes two_bytes_left = run_of({{0x0203, a}});
    // These two bytes are enough for a record type but not for the length after it. The record
    // before them is whole, so it still counts as read.
    two_bytes_left.insert(two_bytes_left.end(), {0x0A, 0x00});
    Bytes body_cut = run_of({{0x0203, a}});
    // The header still claims three body bytes but two remain.
    body_cut.pop_back();
    Bytes continue_cut = run_of({{0x00FC, a}, {0x003C, a}});
    // The cut is in the Continue record, yet the whole 0x00FC record before it is lost too:
    // continuations are read in the same call as their record, so no record comes before the
    // error.
    continue_cut.pop_back();
    struct Case {
        const char* what;
        Bytes run;
        std::size_t records_before;
        std::string error;
    } cases[] = {
        {"one byte", {0x0A}, 0, "End of stream 'record type and length'"},
        {"a trailing two-byte fragment", two_bytes_left, 1, "End of stream 'record type and length'"},
        {"three bytes", {0x0A, 0x00, 0x00}, 0, "End of stream 'record type and length'"},
        {"body longer than the run", body_cut, 0, "End of stream 'record length'"},
        {"continue body longer than the run", continue_cut, 0, "End of stream 'continue record length'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read got = read_all(c.run);
        EXPECT_EQ(got.records.size(), c.records_before);
        EXPECT_EQ(got.error, c.error);
    }
}

TEST(BiffRecords, BodiesAreBorrowedFromTheRun) {
    // The run is 11 bytes: a 4-byte header and 2-byte body, then a 4-byte Continue header and
    // 1-byte body. The bodies therefore start at offsets 4 and 10. The run needs a name here
    // because the spans checked below point into it.
    const Bytes run = run_of({{0x00FC, {1, 2}}, {0x003C, {3}}});
    std::span<const std::uint8_t> rest(run);
    auto r = next_biff_record(rest);
    ASSERT_TRUE(r && r.value());
    EXPECT_EQ(r.value()->body.data(), run.data() + 4);
    EXPECT_EQ((*r.value()->continuations.begin()).data(), run.data() + 10);
    // One call used up both records, the Continue included.
    EXPECT_TRUE(rest.empty());
}

}  // namespace
}  // namespace lorvane::xls
