// The ZIP archive reader on archives written by Python's zipfile
// (tests/data/zip, made by make_fixtures.py) and on damaged copies of them.
// Every case is read through an in-memory source, a file and a source that
// yields 31 bytes at a time, with each inflate backend the build carries;
// all must agree.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>

#include "platform/inflate.hpp"
#include "platform/zip.hpp"
#include "test_support.hpp"

namespace lorvane::platform {
namespace {

using test::data_path;
using test::load_file;

enum class Via { Memory, File, Trickle };
// The source loops in the tests range over this array, so a new Via value has to be added here as
// well as to via_name and to the switch in open_via.
constexpr Via all_vias[] = {Via::Memory, Via::File, Via::Trickle};

const char* via_name(Via v) {
    switch (v) {
        case Via::Memory: return "memory";
        case Via::File: return "file";
        case Via::Trickle: return "trickle";
    }
    // Reached just for a value outside the three enumerators; it gives the function a return on
    // that path too.
    return "";
}

// Asks at run time which backends this build has, so the loops over the result cover one or both
// without conditional compilation.
std::vector<InflateBackend> backends() {
    std::vector<InflateBackend> out;
    for (auto b : {InflateBackend::Isal, InflateBackend::Zlib})
        if (inflate_backend_available(b)) out.push_back(b);
    return out;
}

// Opens bytes through the chosen source; a temporary file backs Via::File.
struct Opened {
    // Null unless the source is Via::File. Members are destroyed in reverse order, so keeping this
    // one first means the archive and the source it was given are gone before the temporary file
    // object is.
    std::unique_ptr<test::TempFile> file;
    Result<ZipArchive, ZipError> archive;
};

// Builds the source, then hands it over to ZipArchive::open. A failed open is not reported here:
// the error stays in Opened::archive, so callers that expect success test it and the damage tests
// read its message.
Opened open_via(const std::vector<std::uint8_t>& bytes, Via via,
                InflateBackend backend = default_inflate_backend()) {
    std::unique_ptr<ByteSource> src;
    std::unique_ptr<test::TempFile> file;
    switch (via) {
        case Via::Memory: src = std::make_unique<MemorySource>(bytes); break;
        case Via::Trickle: src = std::make_unique<test::TrickleSource>(bytes); break;
        case Via::File: {
            file = std::make_unique<test::TempFile>(bytes);
            src = std::move(FileSource::open(file->path()).value());
            break;
        }
    }
    return Opened{std::move(file), ZipArchive::open(std::move(src), ZipOptions{backend})};
}

// Eight zero-padded lowercase digits plus the terminator fill the nine bytes, so 0x1a2b becomes
// "00001a2b" and compares equal as text with a manifest column.
std::string hex8(std::uint32_t v) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

// One line per entry, as the fixture manifests write them: name, method,
// size read, CRC-32 of the bytes read (or the read error).
std::string transcript(ZipArchive& zip, std::size_t chunk) {
    std::ostringstream out;
    for (std::size_t i = 0; i < zip.size(); ++i) {
        const ZipEntry& e = zip.entries()[i];
        out << e.name << '\t' << e.method << '\t';
        auto reader = zip.open_entry(i);
        if (!reader) {
            // An entry that cannot be opened still gets its line, and the loop goes on to the next
            // one, so one bad entry shows up as a single differing line.
            out << "open: " << reader.error().message() << '\n';
            continue;
        }
        // The chunk must be above zero: a zero count marks the end of the entry below, and an
        // empty buffer leaves room for no other count.
        std::vector<std::uint8_t> buf(chunk);
        std::uint32_t crc = 0;
        std::uint64_t total = 0;
        for (;;) {
            auto n = reader.value()->read(buf);
            if (!n) {
                out << "read: " << n.error().message();
                break;
            }
            if (n.value() == 0) {
                out << total << '\t' << hex8(crc);
                break;
            }
            // A read may return fewer bytes than the buffer holds, so the checksum covers just the
            // first n. Passing the previous value back in makes the result independent of how the
            // data was split, which is why chunks of 7 and 100000 can share one expected text.
            crc = crc32_update(crc, std::span(buf.data(), n.value()));
            total += n.value();
        }
        out << '\n';
    }
    return out.str();
}

// Compared as one whole string, so line endings and the final newline of the manifest count too.
std::string manifest(const std::string& fixture) {
    const auto bytes = load_file(data_path("zip/" + fixture + ".txt"));
    return std::string(bytes.begin(), bytes.end());
}

class GoodArchive : public testing::TestWithParam<const char*> {};

// Both transcripts come from the same open archive, so the second also shows that entries can be
// opened and read again after having been read to their end.
TEST_P(GoodArchive, EverySourceAndBackendReadsWhatWasWritten) {
    const std::string name = GetParam();
    const auto bytes = load_file(data_path("zip/" + name + ".zip"));
    const std::string expected = manifest(name);
    for (const InflateBackend backend : backends()) {
        for (const Via via : all_vias) {
            SCOPED_TRACE(std::string(via_name(via)) + " " + std::string(inflate_backend_name(backend)));
            auto opened = open_via(bytes, via, backend);
            ASSERT_TRUE(opened.archive.has_value()) << opened.archive.error().message();
            // Large reads, and reads smaller than any buffer inside.
            EXPECT_EQ(transcript(opened.archive.value(), 100000), expected);
            EXPECT_EQ(transcript(opened.archive.value(), 7), expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoodArchive,
                         testing::Values("stored", "deflated", "comment", "utf8_names", "cp437_names",
                                         "descriptor", "zip64"));

// Throws instead of using ASSERT_TRUE, because gtest's fatal assertions need a function returning
// void. Only the archive is handed back: the temporary-file member is dropped, which is fine for
// Via::Memory, where it is null. The loaded vector is a temporary as well, so the source must not
// depend on it after this returns.
ZipArchive open_fixture(const std::string& name) {
    auto opened = open_via(load_file(data_path("zip/" + name)), Via::Memory);
    if (!opened.archive) throw std::runtime_error(opened.archive.error().message());
    return std::move(opened.archive).value();
}

TEST(ZipArchive, NamesKeepTheirRawBytesAndDecodedText) {
    ZipArchive cp = open_fixture("cp437_names.zip");
    ASSERT_EQ(cp.size(), 2u);
    // Byte 0x82 is e-acute in CP437, so the raw name and the decoded name differ here. The dot
    // after the escape matters, since a hex escape would swallow any hex digit that followed it.
    EXPECT_EQ(cp.entries()[0].raw_name, "caf\x82.txt");
    EXPECT_EQ(cp.entries()[0].name, "caf\u00e9.txt");
    EXPECT_FALSE(cp.entries()[0].is_utf8());
    // UTF-8 written without the flag decodes as CP437, and is also found
    // under its raw bytes (which is how a part-name map built from raw
    // names asks for it).
    EXPECT_EQ(cp.entries()[1].raw_name, "na\u00efve.txt");
    EXPECT_EQ(cp.index_of("na\u00efve.txt"), 1u);
    // The i-diaeresis is the two bytes C3 AF in UTF-8. Read as CP437 they are U+251C and U+00BB,
    // so this is the decoded name of the same entry 1 that the line above finds by raw bytes.
    EXPECT_EQ(cp.index_of("na\u251c\u00bbve.txt"), 1u);

    ZipArchive u = open_fixture("utf8_names.zip");
    EXPECT_TRUE(u.entries()[0].is_utf8());
    // With the UTF-8 flag set there is nothing to convert, so both forms are equal.
    EXPECT_EQ(u.entries()[0].name, u.entries()[0].raw_name);
    EXPECT_NE(u.find("donn\u00e9es/r\u00e9sum\u00e9.xml"), nullptr);
}

TEST(ZipArchive, LookupIsByExactNameAndTellsNotFoundApart) {
    ZipArchive zip = open_fixture("deflated.zip");
    EXPECT_NE(zip.find("xl/worksheets/sheet1.xml"), nullptr);
    // Differences in case, backslashes for slashes, an empty name and a bare folder prefix:
    // matching does no normalising, and a folder that is only part of other names is not an entry.
    for (const char* missing : {"XL/worksheets/sheet1.xml", "xl\\worksheets\\sheet1.xml", "", "xl/"}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(zip.find(missing), nullptr);
        auto r = zip.open_entry(missing);
        ASSERT_FALSE(r.has_value());
        EXPECT_TRUE(r.error().is_not_found());
        EXPECT_EQ(r.error().message(), "specified file not found in archive");
    }
    ZipArchive stored = open_fixture("stored.zip");
    // Here the folder was written as an entry of its own, with the trailing slash in its name, so
    // unlike "xl/" above it is found.
    EXPECT_TRUE(stored.find("docs/")->is_dir());
    ZipArchive descriptor = open_fixture("descriptor.zip");
    EXPECT_TRUE(descriptor.entries()[0].has_data_descriptor());
    ZipArchive commented = open_fixture("comment.zip");
    std::string comment;
    // 40 times 16 characters gives a 640-byte comment. The end record's fixed 22 bytes therefore
    // start 662 bytes before the end of the file, and the reader has to search backwards for them.
    for (int i = 0; i < 40; ++i) comment += "archive comment ";
    EXPECT_EQ(commented.comment(), comment);
}

TEST(ZipArchive, ExactReadsAndReadsUpToALimit) {
    ZipArchive zip = open_fixture("stored.zip");
    const std::string mime = "application/vnd.oasis.opendocument.spreadsheet";
    {
        auto r = zip.open_entry("mimetype").value();
        // The string is exactly 46 bytes long, so this buffer is filled to the last byte, while
        // the 47-byte one in the next block asks for one more than there is.
        std::vector<std::uint8_t> buf(46);
        ASSERT_TRUE(r->read_exact(buf).has_value());
        EXPECT_EQ(std::string(buf.begin(), buf.end()), mime);
    }
    {
        auto r = zip.open_entry("mimetype").value();
        std::vector<std::uint8_t> buf(47);
        auto got = r->read_exact(buf);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().kind(), IoErrorKind::UnexpectedEof);
    }
    {
        auto r = zip.open_entry("mimetype").value();
        std::vector<std::uint8_t> out;
        // The limit stops the read without an error and leaves the reader where it stopped. The
        // next call appends to the same vector and returns its own count: 11 bytes, then the other
        // 35 of 46.
        EXPECT_EQ(r->read_to_end(out, 11).value(), 11u);
        EXPECT_EQ(std::string(out.begin(), out.end()), mime.substr(0, 11));
        EXPECT_EQ(r->read_to_end(out).value(), 35u);
        EXPECT_EQ(std::string(out.begin(), out.end()), mime);
    }
    // A limit equal to the entry's size is accepted, so the bound is inclusive. For read_entry a
    // larger entry is an error, as shown below, not a shortened result as with read_to_end.
    auto whole = zip.read_entry("docs/hello.txt", 33);
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), 33u);
    EXPECT_EQ(zip.read_entry("empty.txt").value().size(), 0u);

    ZipArchive big = open_fixture("deflated.zip");
    auto limited = big.read_entry("xl/worksheets/sheet1.xml", 1000);
    ASSERT_FALSE(limited.has_value());
    EXPECT_EQ(limited.error().message(), "decompressed size 66335 exceeds limit 1000");
    // These two errors are built directly through their factories; just their wording is checked.
    EXPECT_EQ(ZipError::unknown_size().message(),
              "decompressed size is unknown, so a size limit cannot be checked");
    EXPECT_EQ(ZipError::invalid_password().message(), "provided password is incorrect");
}

// Two readers take turns on one archive, so each has to keep its own position and not rely on
// where the other left the shared source.
TEST(ZipArchive, ReadersMayInterleaveOnOneSource) {
    for (const Via via : all_vias) {
        SCOPED_TRACE(via_name(via));
        auto opened = open_via(load_file(data_path("zip/descriptor.zip")), via);
        ZipArchive& zip = opened.archive.value();
        auto a = zip.open_entry("xl/worksheets/sheet1.xml").value();
        auto b = zip.open_entry("s.txt").value();
        std::vector<std::uint8_t> all_a, all_b, buf(500);
        // Ends after a pass in which both readers return zero. The shorter entry is therefore read
        // again after its end and must keep returning zero while the longer one goes on.
        for (bool more = true; more;) {
            more = false;
            for (auto* pair : {&a, &b}) {
                // Both readers fill the same buffer, so the bytes are appended to their own vector
                // before the other reader overwrites them.
                const std::size_t n = (*pair)->read(buf).value();
                (pair == &a ? all_a : all_b).insert((pair == &a ? all_a : all_b).end(), buf.begin(),
                                                    buf.begin() + static_cast<std::ptrdiff_t>(n));
                more = more || n > 0;
            }
        }
        EXPECT_EQ(all_a.size(), 66335u);
        EXPECT_EQ(crc32_update(0, all_a), 0x729b6f29u);
        EXPECT_EQ(std::string(all_b.begin(), all_b.end()).substr(0, 11), "hello, zip\n");
    }
}

// --- damaged and unsupported archives -------------------------------------------

std::uint16_t get16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
void put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Throws when nothing matches, so a damage case cannot quietly leave its fixture intact. Writing
// the bound as i + 4 avoids the unsigned wrap that size() - 4 would give on a vector shorter than
// four bytes.
std::size_t find_sig(const std::vector<std::uint8_t>& b, const char* sig, std::size_t from = 0) {
    for (std::size_t i = from; i + 4 <= b.size(); ++i)
        if (std::memcmp(b.data() + i, sig, 4) == 0) return i;
    throw std::runtime_error("signature not in fixture");
}
// Takes the first match from the start of the file, which relies on the fixture's entry data not
// holding the same four bytes.
std::size_t end_record(const std::vector<std::uint8_t>& b) { return find_sig(b, "PK\x05\x06"); }
std::size_t first_central(const std::vector<std::uint8_t>& b) { return find_sig(b, "PK\x01\x02"); }

// The message of the first failure met: opening, then opening each entry,
// then reading it; "ok" when everything reads.
std::string first_failure(const std::vector<std::uint8_t>& bytes, Via via) {
    auto opened = open_via(bytes, via);
    if (!opened.archive) return opened.archive.error().message();
    ZipArchive& zip = opened.archive.value();
    for (std::size_t i = 0; i < zip.size(); ++i) {
        auto data = zip.read_entry(i);
        if (!data) return data.error().message();
    }
    return "ok";
}

struct DamageCase {
    const char* label;
    const char* fixture;
    // Edits the fixture's bytes in place; left empty for fixtures that are already damaged or
    // unsupported as stored.
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* expected;
};

TEST(ZipArchive, DamagedArchivesGiveTheirErrors) {
    // Offsets into the end record are 4 disk number, 10 total entries, 12 directory size and 16
    // directory offset; into a central record, 20 compressed size, 24 uncompressed size, 28 name
    // length, 30 extra length and 42 local header offset. A directory size of 50 leaves 4 bytes
    // after the 46 fixed ones, too few for the first name. The signature search starting 4 bytes
    // past the first record finds the second, reported as entry 1 because counting starts at zero.
    const DamageCase cases[] = {
        {"CRC-32 mismatch (deflated and stored)", "bad_crc.zip", nullptr, "i/o error: invalid checksum"},
        {"encrypted entry", "encrypted.zip", nullptr,
         "unsupported Zip archive: encrypted entries are not supported"},
        {"bzip2 entry", "bzip2.zip", nullptr, "compression method not supported: Bzip2 (method 12)"},
        {"lzma entry", "lzma.zip", nullptr, "compression method not supported: Lzma (method 14)"},
        {"empty file", "stored.zip", [](auto& b) { b.clear(); },
         "invalid Zip archive: file is too small to hold an end of central directory record"},
        {"not an archive", "stored.zip", [](auto& b) { b.assign(300, 'x'); },
         "invalid Zip archive: could not find the end of central directory record"},
        {"central directory offset past the end", "stored.zip",
         [](auto& b) { put32(b, end_record(b) + 16, static_cast<std::uint32_t>(b.size() + 100)); },
         "invalid Zip archive: central directory runs past the end of the file"},
        {"central directory size past its end record", "stored.zip",
         [](auto& b) { put32(b, end_record(b) + 12, 0x7FFFFFFF); },
         "invalid Zip archive: central directory runs past the end of the file"},
        {"central directory shorter than its records", "stored.zip",
         [](auto& b) { put32(b, end_record(b) + 12, 50); },
         "invalid Zip archive: entry name runs past the end of its record"},
        {"entry name longer than the directory", "stored.zip",
         [](auto& b) { put16(b, first_central(b) + 28, 0xFFFF); },
         "invalid Zip archive: entry name runs past the end of its record"},
        {"broken central record signature", "stored.zip",
         [](auto& b) { b[find_sig(b, "PK\x01\x02", first_central(b) + 4)] = 'Q'; },
         "invalid Zip archive: invalid central directory record signature at entry 1"},
        {"local header offset past the end", "stored.zip",
         [](auto& b) { put32(b, first_central(b) + 42, 0x7FFFFFF0); },
         "invalid Zip archive: local file header runs past the end of the file"},
        {"broken local header signature", "stored.zip", [](auto& b) { b[0] = 'Q'; },
         "invalid Zip archive: invalid local file header signature"},
        {"entry data past the end", "stored.zip",
         [](auto& b) {
             // Both sizes get the same value; changing one alone could be reported as stored sizes
             // that differ, the next case, instead of data past the end.
             put32(b, first_central(b) + 20, 0x7FFFFFF0);
             put32(b, first_central(b) + 24, 0x7FFFFFF0);
         },
         "invalid Zip archive: entry data runs past the end of the file"},
        {"stored sizes that differ", "stored.zip", [](auto& b) { put32(b, first_central(b) + 24, 45); },
         "invalid Zip archive: stored entry whose compressed and uncompressed sizes differ"},
        {"declared size smaller than the data", "deflated.zip",
         [](auto& b) { put32(b, first_central(b) + 24, 1000); },
         "i/o error: decompressed data exceeds the declared size"},
        {"declared size larger than the data", "deflated.zip",
         [](auto& b) { put32(b, first_central(b) + 24, 70000); },
         "i/o error: decompressed data ends before the declared size"},
        {"compressed data cut short", "deflated.zip",
         [](auto& b) { put32(b, first_central(b) + 20, 300); },
         "i/o error: deflate data ends before the declared size"},
        {"multi-disk archive", "stored.zip", [](auto& b) { put16(b, end_record(b) + 4, 1); },
         "unsupported Zip archive: multi-disk archives are not supported"},
        {"ZIP64 record missing at the locator's offset", "zip64.zip",
         [](auto& b) { b[find_sig(b, "PK\x06\x06")] = 'Q'; },
         "invalid Zip archive: ZIP64 end of central directory record not found"},
        {"ZIP64 extra field too short", "zip64.zip",
         [](auto& b) {
             // The first record's ZIP64 field claims 8 bytes instead of 24:
             // its later values are then missing.
             const std::size_t at = first_central(b) + 46 + get16(b, first_central(b) + 28);
             // The extra area begins after the 46 fixed bytes and the name, and its field has a
             // 2-byte id before this size. The record's total extra length must shrink to match,
             // to 4 header bytes plus 8, or the 16 bytes left over would be taken for further
             // extra fields.
             put16(b, at + 2, 8);
             put16(b, first_central(b) + 30, 12);
         },
         "invalid Zip archive: ZIP64 extra field runs past the end of its record"},
        {"forged entry count", "stored.zip", [](auto& b) { put16(b, end_record(b) + 10, 0xFFFF); }, "ok"},
    };
    // Damage is applied once to a freshly loaded copy, and the three sources then read identical
    // bytes and must give the same message. The last case expects "ok": a total of 65535, also the
    // ZIP64 marker value, must not stop the real entries from being read.
    for (const auto& c : cases) {
        auto bytes = load_file(data_path(std::string("zip/") + c.fixture));
        if (c.damage) c.damage(bytes);
        for (const Via via : all_vias) {
            SCOPED_TRACE(std::string(c.label) + " via " + via_name(via));
            EXPECT_EQ(first_failure(bytes, via), c.expected);
        }
    }
}

TEST(ZipArchive, CorruptDeflateDataFailsWithAnIoError) {
    auto bytes = load_file(data_path("zip/deflated.zip"));
    // Flips bits in 41 bytes, from offset 60 to 3940. XOR with a nonzero value changes each of
    // them, and the start lies beyond the 30 fixed bytes of the first local header. The archive
    // must still open, so the failure has to come from reading the entry.
    for (std::size_t at = 60; at < 4000; at += 97) bytes[at] ^= 0x5A;
    for (const InflateBackend backend : backends()) {
        auto opened = open_via(bytes, Via::Memory, backend);
        ASSERT_TRUE(opened.archive.has_value());
        auto data = opened.archive->read_entry(0);
        ASSERT_FALSE(data.has_value()) << inflate_backend_name(backend);
        EXPECT_EQ(data.error().kind(), ZipErrorKind::Io);
        // Position 0 makes rfind a starts-with test. Only the prefix is compared, which leaves the
        // backends free to word the detail differently.
        EXPECT_EQ(data.error().message().rfind("i/o error: ", 0), 0u) << data.error().message();
    }
}

TEST(ZipArchive, EveryTruncationFailsCleanly) {
    for (const char* name : {"stored.zip", "zip64.zip", "descriptor.zip"}) {
        const auto full = load_file(data_path(std::string("zip/") + name));
        // Tries each length up to 600 and then steps by 53 (600, 653, 706) to keep the run short.
        // The uncut length is excluded, since it would read as "ok".
        for (std::size_t len = 0; len < full.size(); len += (len < 600 ? 1 : 53)) {
            const std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(len));
            const std::string memory = first_failure(cut, Via::Memory);
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(len));
            EXPECT_NE(memory, "ok");
            // Small reads must not change the diagnosis: a source that delivers a few bytes at a
            // time has to fail with the same message as one that holds them all.
            EXPECT_EQ(first_failure(cut, Via::Trickle), memory);
        }
    }
}

}  // namespace
}  // namespace lorvane::platform
