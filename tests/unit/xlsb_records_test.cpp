// BIFF12 record framing: type and length fields, bodies inside and across
// the part's read buffer, skipping blocks, wide strings and part lookup.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/byte_source.hpp"
#include "platform/zip.hpp"
#include "test_support.hpp"
#include "xlsb/records.hpp"
#include "xlsb_package_writer.hpp"

namespace {

using namespace lorvane;
using namespace lorvane::testing;
using namespace lorvane::testing::xlsb;
using lorvane::xlsb::next_record_skipping_blocks;
using lorvane::xlsb::open_xlsb_part;
using lorvane::xlsb::read_record;
using lorvane::xlsb::read_record_type;
using lorvane::xlsb::read_wide_string;
using lorvane::xlsb::RecordBuffer;
using lorvane::xlsb::RecordReader;
using lorvane::xlsb::RecordView;
using lorvane::xlsb::SkipEntry;
using lorvane::xlsb::XlsbReadError;

using namespace std::string_literals;

const std::string unexpected_eof = XlsbReadError(platform::IoError::unexpected_eof()).message();

// One part's bytes in an archive, read through a memory or a file source,
// stored or deflated.
struct Part {
    explicit Part(const std::string& data, bool from_file = false, bool deflated = false) {
        ZipParts parts;
        parts.emplace_back("xl/part.bin", data, deflated);
        const auto bytes = zip_bytes(parts);
        std::unique_ptr<platform::ByteSource> source;
        if (from_file) {
            lorvane::test::TempFile file(bytes);
            source = std::move(platform::FileSource::open(file.path())).value();
        } else {
            source = std::make_unique<platform::MemorySource>(bytes);
        }
        zip.emplace(std::move(platform::ZipArchive::open(std::move(source))).value());
        reader.emplace(std::move(open_xlsb_part(*zip, "xl/part.bin", {})).value());
    }
    std::optional<platform::ZipArchive> zip;
    std::optional<RecordReader> reader;
};

std::string body_of(const RecordBuffer& buffer, std::uint32_t length) {
    return std::string(buffer.begin(), buffer.begin() + length);
}

TEST(XlsbRecords, TypeAndLengthFields) {
    struct Case {
        std::string bytes;
        std::uint16_t type;
        std::string body;
    };
    const Case cases[] = {
        {"\x00\x00"s, 0, ""},
        {"\x7F\x01Z"s, 127, "Z"},
        {"\x80\x01\x00"s, 128, ""},
        {"\xE7\x04\x02" "ab"s, 615, "ab"},
        {"\xFF\xFF\x00"s, 16383, ""},  // bit 7 of the second type byte is ignored
        {"\xFF\x7F\x00"s, 16383, ""},
        // 7 bits a length byte, least significant group first.
        {"\x01\x84\x01" + std::string(132, 'q'), 1, std::string(132, 'q')},
        // Bit 7 of the fourth length byte is ignored: no fifth byte is read.
        {"\x01\x81\x80\x80\x80X", 1, "X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Part part(c.bytes);
        RecordBuffer buffer = lorvane::xlsb::new_record_buffer();
        EXPECT_EQ(read_record_type(*part.reader).value(), c.type);
        const std::uint32_t length = read_record(*part.reader, buffer).value();
        EXPECT_EQ(body_of(buffer, length), c.body);
        // The part ends after the record.
        EXPECT_EQ(read_record_type(*part.reader).error().message(), unexpected_eof);
    }
}

TEST(XlsbRecords, ZeroLengthRecordLeavesTheBufferAsItWas) {
    Part part(record(5, "abc") + record(6));
    RecordBuffer buffer = lorvane::xlsb::new_record_buffer();
    EXPECT_EQ(buffer.capacity(), 1024u);
    ASSERT_TRUE(read_record_type(*part.reader));
    ASSERT_EQ(read_record(*part.reader, buffer).value(), 3u);
    EXPECT_EQ(read_record_type(*part.reader).value(), 6);
    EXPECT_EQ(read_record(*part.reader, buffer).value(), 0u);
    EXPECT_EQ(body_of(buffer, 3), "abc");
}

// Records of many sizes, some crossing the 8192-byte read buffer and some
// longer than it, read back whole through every kind of entry and source.
TEST(XlsbRecords, BodiesAcrossAndBeyondTheReadBuffer) {
    std::string data;
    std::vector<std::pair<std::uint16_t, std::string>> expected;
    for (std::uint32_t i = 0; i < 400; ++i) {
        const std::size_t size = (i * 7919) % (i % 50 == 0 ? 20000 : 300);
        std::string body(size, '\0');
        for (std::size_t k = 0; k < size; ++k) body[k] = static_cast<char>('a' + (i + k) % 26);
        const auto type = static_cast<std::uint16_t>(i * 41 % 16384);
        data += record(type, body);
        expected.emplace_back(type, std::move(body));
    }
    for (const bool from_file : {false, true}) {
        for (const bool deflated : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "file " << from_file << " deflated " << deflated);
            Part views(data, from_file, deflated);
            Part copies(data, from_file, deflated);
            RecordBuffer a = lorvane::xlsb::new_record_buffer(), b = lorvane::xlsb::new_record_buffer();
            RecordView rec;
            for (const auto& [type, body] : expected) {
                ASSERT_TRUE(views.reader->read_next(rec, a));
                EXPECT_EQ(rec.type, type);
                EXPECT_EQ(std::string(rec.body.begin(), rec.body.end()), body);
                EXPECT_EQ(read_record_type(*copies.reader).value(), type);
                EXPECT_EQ(body_of(b, read_record(*copies.reader, b).value()), body);
            }
            EXPECT_EQ(views.reader->read_next(rec, a).error().message(), unexpected_eof);
            // The record buffer grew to the longest record that crossed the
            // read buffer, no more.
            EXPECT_LE(a.size(), 20000u);
        }
    }
}

TEST(XlsbRecords, PartEndingInsideAFieldIsAnIoError) {
    const std::string cases[] = {
        "\x80",             // inside the type
        "\x01",             // before the length
        "\x01\x80",         // inside the length
        "\x01\x05" "abc",   // inside the body
    };
    for (const auto& bytes : cases) {
        Part part(bytes);
        RecordBuffer buffer;
        RecordView rec;
        EXPECT_EQ(part.reader->read_next(rec, buffer).error().message(), unexpected_eof);
    }
}

// A length the part cannot hold fails at once, without a buffer of that
// size.
TEST(XlsbRecords, ForgedLengthAllocatesNothing) {
    for (const bool deflated : {false, true}) {
        Part part("\x01\xFF\xFF\xFF\xFF" + std::string(5000, 'x'), false, deflated);
        RecordBuffer buffer = lorvane::xlsb::new_record_buffer();
        ASSERT_TRUE(read_record_type(*part.reader));
        EXPECT_EQ(read_record(*part.reader, buffer).error().message(), unexpected_eof);
        EXPECT_LE(buffer.capacity(), 1024u);
    }
}

TEST(XlsbRecords, SkippingBlocks) {
    const SkipEntry frt[] = {{35, 1, 36}};
    const SkipEntry no_block[] = {{35, 0, 36}};
    struct Case {
        const char* name;
        std::string data;
        std::span<const SkipEntry> skips;
        std::vector<std::string> found;  // bodies of the wanted records, in order
    };
    const Case cases[] = {
        {"a wanted record inside a block is passed over",
         record(19, "a") + record(35) + record(19, "b") + record(36) + record(19, "c"), frt, {"a", "c"}},
        {"no nesting: the first end record closes the block",
         record(35) + record(35) + record(19, "b") + record(36) + record(19, "c") + record(36) + record(19, "d"),
         frt, {"c", "d"}},
        {"an entry without a block is an unlisted record",
         record(35) + record(19, "b") + record(36) + record(19, "c"), no_block, {"b", "c"}},
        {"without a skip list every other record is passed over",
         record(35) + record(19, "b") + record(36), {}, {"b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Part part(c.data);
        RecordBuffer buffer;
        for (const auto& body : c.found) {
            const auto length = next_record_skipping_blocks(*part.reader, 19, c.skips, buffer);
            ASSERT_TRUE(length) << length.error().message();
            EXPECT_EQ(body_of(buffer, *length), body);
        }
        EXPECT_EQ(next_record_skipping_blocks(*part.reader, 19, c.skips, buffer).error().message(),
                  unexpected_eof);
    }
    // A block whose end never comes.
    Part part(record(35) + record(19, "b"));
    RecordBuffer buffer;
    EXPECT_EQ(next_record_skipping_blocks(*part.reader, 19, frt, buffer).error().message(), unexpected_eof);
}

// Records passed over are read but not held, inside blocks or not, however
// long: the buffer takes only the wanted records, and a wanted record that
// crosses the read buffer's end is copied whole.
TEST(XlsbRecords, RecordsPassedOverAreNotHeld) {
    const SkipEntry frt[] = {{35, 1, 36}};
    const std::string long_body(300000, 'x');
    const std::string wanted_body(20000, 'w');
    for (const bool deflated : {false, true}) {
        Part part(record(1000, long_body) + record(35) + record(19, long_body) + record(36) + record(19, wanted_body) +
                      record(77, long_body) + record(19, "b"),
                  false, deflated);
        RecordBuffer buffer = lorvane::xlsb::new_record_buffer();
        auto length = next_record_skipping_blocks(*part.reader, 19, frt, buffer);
        ASSERT_TRUE(length) << length.error().message();
        EXPECT_EQ(body_of(buffer, *length), wanted_body);
        length = next_record_skipping_blocks(*part.reader, 19, frt, buffer);
        ASSERT_TRUE(length) << length.error().message();
        EXPECT_EQ(body_of(buffer, *length), "b");
        EXPECT_LT(buffer.capacity(), long_body.size());
    }
}

TEST(XlsbRecords, WideStrings) {
    struct Case {
        std::string bytes;
        std::string text;  // or the error message
        std::size_t size;  // 0: an error
    };
    const Case cases[] = {
        {std::string("\x02\x00\x00\x00" "A\x00" "B\x00", 8), "AB", 8},
        {std::string("\x00\x00\x00\x00", 4), "", 4},
        {std::string("\x03\x00\x00\x00" "A\x00", 6), "Wide str length exceeds buffer length (10 > 6)", 0},
        {std::string("\x01\x00\x00", 3), "Wide str length exceeds buffer length (4 > 3)", 0},
        {std::string("\xFF\xFF\xFF\xFF" "ab", 6), "Wide str length exceeds buffer length (8589934594 > 6)", 0},
        // Byte-order marks choose the encoding and are dropped.
        {std::string("\x01\x00\x00\x00\xFF\xFE", 6), "", 6},
        {std::string("\x02\x00\x00\x00\xFE\xFF\x00" "A", 8), "A", 8},
        {std::string("\x02\x00\x00\x00\xEF\xBB\xBF" "A", 8), "A", 8},
        // Bytes after the field are not part of it; a lone surrogate is
        // replaced.
        {std::string("\x01\x00\x00\x00\x00\xD8" "zz", 8), "\xEF\xBF\xBD", 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(c.bytes.data()),
                                                  c.bytes.size());
        const auto s = read_wide_string(bytes);
        if (c.size == 0 && !s) {
            EXPECT_EQ(s.error().message(), c.text);
        } else if (c.size == 0) {
            ADD_FAILURE() << "decoded " << s->text;
        } else {
            ASSERT_TRUE(s) << s.error().message();
            EXPECT_EQ(s->text, c.text);
            EXPECT_EQ(s->size, c.size);
        }
    }
}

TEST(XlsbRecords, PartsAreFoundWhateverTheirCaseAndSeparators) {
    ZipParts parts;
    parts.emplace_back("XL\\Worksheets\\Sheet1.BIN", record(1, "x"));
    std::vector<std::string_view> names;
    auto zip = std::move(platform::ZipArchive::open(std::make_unique<platform::MemorySource>(zip_bytes(parts))))
                   .value();
    for (const auto& e : zip.entries()) names.emplace_back(e.raw_name);
    const auto map = build_part_name_map(std::span<const std::string_view>(names));
    {
        auto found = open_xlsb_part(zip, "xl/worksheets/sheet1.bin", map);
        ASSERT_TRUE(found) << found.error().message();
        EXPECT_EQ(read_record_type(*found).value(), 1);
    }
    const auto missing = open_xlsb_part(zip, "xl/Worksheets/sheet2.bin", map);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), XlsbReadError(XlsbReadError::FileNotFound{"xl/Worksheets/sheet2.bin"}));
    EXPECT_EQ(missing.error().message(), "File not found: 'xl/Worksheets/sheet2.bin'");
}

}  // namespace
