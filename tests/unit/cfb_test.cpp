// The compound-file reader: files built byte by byte (cfb_writer.hpp), then
// forged where a case needs it.  Every case is read through a memory source
// and a file source, which must agree.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cfb_writer.hpp"
#include "core/cfb.hpp"
#include "core/vba_error.hpp"
#include "core/words.hpp"
#include "platform/log.hpp"

namespace lorvane {
namespace {

using platform::ByteSource;
using platform::FileSource;
using platform::MemorySource;
using testing::CfbWriter;
using testing::pattern;
using testing::put_u16;
using testing::put_u32;
using Bytes = std::vector<std::uint8_t>;

class TempFile {
public:
    explicit TempFile(const Bytes& bytes) {
        char name[] = "/tmp/lorvane-cfb-XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        FILE* f = fdopen(fd, "wb");
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// What one open and a series of stream reads gave.
struct Outcome {
    std::string open_error;  // empty when the open succeeded
    std::vector<Directory> directory;
    std::vector<std::string> read_errors;  // per name: empty on success
    std::vector<Bytes> streams;            // per name: the bytes read
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome run(ByteSource& source, std::uint64_t length, const std::vector<std::string>& names) {
    Outcome o;
    auto cf = open_compound_file(source, length);
    if (!cf) {
        o.open_error = cf.error().message();
        // Keeps a test that indexes the reads from running off them.
        o.read_errors.assign(names.size(), "not opened");
        o.streams.assign(names.size(), {});
        return o;
    }
    o.directory = cf->directory;
    for (const std::string& name : names) {
        auto r = read_cfb_stream(*cf, name, source);
        o.read_errors.push_back(r ? "" : r.error().message());
        o.streams.push_back(r ? std::move(r).value() : Bytes{});
    }
    return o;
}

// Opens `bytes` from memory and from a file, reads `names` in order from
// each, and checks that both sources saw the same.
Outcome open_both(const Bytes& bytes, const std::vector<std::string>& names = {}) {
    MemorySource mem(bytes);
    const Outcome from_memory = run(mem, bytes.size(), names);
    TempFile tmp(bytes);
    auto file = FileSource::open(tmp.path());
    EXPECT_TRUE(file.has_value());
    const Outcome from_file = run(**file, bytes.size(), names);
    EXPECT_EQ(from_memory, from_file) << "memory and file sources disagree";
    return from_memory;
}

std::string open_error(const Bytes& bytes) { return open_both(bytes).open_error; }

// --- not a compound file -----------------------------------------------------

TEST(CfbOpen, NotACompoundFileGivesTheThreeOleMessageShapes) {
    Bytes zip_start = {0x50, 0x4B, 0x03};
    Bytes wrong_sig(512, 0x41);
    Bytes short_but_signed = CfbWriter().add_stream("Book", pattern(10)).build();
    short_but_signed.resize(100);
    struct Case {
        Bytes bytes;
        std::string message;
    } cases[] = {
        {{}, "Invalid OLE (0 bytes is too small, signature  invalid, not an office document?)"},
        {zip_start,
         "Invalid OLE (3 bytes is too small, signature \\x50\\x4b\\x03 invalid, not an office document?)"},
        {wrong_sig,
         "Invalid OLE (signature \\x41\\x41\\x41\\x41\\x41\\x41\\x41\\x41 invalid, not an office document?)"},
        {short_but_signed, "Invalid OLE (100 bytes is too small)"},
    };
    for (const Case& c : cases) EXPECT_EQ(open_error(c.bytes), c.message);
}

TEST(CfbOpen, OleErrorCarriesLengthAndSignature) {
    MemorySource src(Bytes{0xD0, 0xCF, 0x11});
    auto r = open_compound_file(src, 3);
    ASSERT_FALSE(r);
    const auto* ole = r.error().get<CfbReadError::Ole>();
    ASSERT_NE(ole, nullptr);
    EXPECT_EQ(ole->len, 3u);
    ASSERT_TRUE(ole->signature.has_value());  // the zeros after the third byte differ
    EXPECT_EQ((*ole->signature)[2], 0x11);
    EXPECT_EQ((*ole->signature)[3], 0x00);
}

TEST(CfbOpen, BadShiftsAreInvalid) {
    Bytes file = CfbWriter().add_stream("Book", pattern(10)).build();
    Bytes shift10 = file;
    put_u16(shift10, 30, 10);
    EXPECT_EQ(open_error(shift10), "Invalid sector shift, expecting 0x09 or 0x0C found 10");
    Bytes mini7 = file;
    put_u16(mini7, 32, 7);
    EXPECT_EQ(open_error(mini7), "Invalid minisector shift, expecting 0x06 found 7");
}

TEST(CfbOpen, LargeSectorHeaderCutShortIsAnIoError) {
    Bytes file = CfbWriter(12).add_stream("Book", pattern(10)).build();
    file.resize(512 + 3000);
    EXPECT_EQ(open_error(file), "I/O error: failed to fill whole buffer");
    MemorySource src(file);
    auto r = open_compound_file(src, file.size());
    ASSERT_FALSE(r);
    ASSERT_TRUE(r.error().holds<CfbReadError::Io>());
    EXPECT_EQ(r.error().get<CfbReadError::Io>()->error.kind(), platform::IoErrorKind::UnexpectedEof);
}

// --- streams ---------------------------------------------------------------------

TEST(CfbStreams, SizesAroundTheMiniStreamCutoffInBothSectorSizes) {
    const std::vector<std::size_t> sizes = {0, 1, 63, 64, 65, 511, 512, 513, 4095, 4096, 4097, 70000};
    for (unsigned shift : {9u, 12u}) {
        CfbWriter w(shift);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            names.push_back("s" + std::to_string(sizes[i]));
            w.add_stream(names.back(), pattern(sizes[i], static_cast<unsigned>(i)));
        }
        const Bytes file = w.build();
        // Twice over: the second round reads from the cache.
        std::vector<std::string> twice = names;
        twice.insert(twice.end(), names.begin(), names.end());
        const Outcome o = open_both(file, twice);
        ASSERT_EQ(o.open_error, "") << "shift " << shift;
        for (std::size_t i = 0; i < twice.size(); ++i) {
            const std::size_t k = i % sizes.size();
            EXPECT_EQ(o.read_errors[i], "") << twice[i];
            EXPECT_EQ(o.streams[i], pattern(sizes[k], static_cast<unsigned>(k))) << twice[i] << " shift " << shift;
        }
    }
}

TEST(CfbStreams, CutoffDecidesBetweenMiniAndRegularSectors) {
    // Break the regular FAT chain and the mini FAT chain in turn: a 4096-byte
    // stream must depend only on the former, a 4095-byte one on the latter.
    CfbWriter w;
    w.add_stream("big", pattern(4096, 1)).add_stream("small", pattern(4095, 2));
    const Bytes file = w.build();
    const auto& L = w.layout();
    ASSERT_FALSE(L.in_mini[0]);
    ASSERT_TRUE(L.in_mini[1]);

    Bytes broken_fat = file;
    put_u32(broken_fat, L.fat_entry_offset(L.stream_chains[0][0]), testing::cfb_end);
    Outcome o = open_both(broken_fat, {"big", "small"});
    EXPECT_EQ(o.streams[0], pattern(512, 1));  // the chain ends early: shorter, no error
    EXPECT_EQ(o.read_errors[0], "");
    EXPECT_EQ(o.streams[1], pattern(4095, 2));

    Bytes broken_mini = file;
    put_u32(broken_mini, L.mini_fat_entry_offset(L.stream_chains[1][0]), testing::cfb_end);
    o = open_both(broken_mini, {"big", "small"});
    EXPECT_EQ(o.streams[0], pattern(4096, 1));
    EXPECT_EQ(o.streams[1], pattern(64, 2));
}

TEST(CfbStreams, NamesMatchAsciiCaseInsensitivelyFirstEntryWins) {
    CfbWriter w;
    w.add_stream("Book", pattern(100, 1))
        .add_stream("Workbook", pattern(200, 2))
        .add_stream("workbook", pattern(300, 3))
        .add_stream("\xC3\x84rger", pattern(10, 4))  // "Ärger"
        .add_stream("Ab\x01", pattern(5, 5));
    const Bytes file = w.build();
    const Outcome o = open_both(file, {"WORKBOOK", "book", "\xC3\x84RGER", "\xC3\xA4rger", "Workbook2", "ab\x01"});
    ASSERT_EQ(o.open_error, "");
    EXPECT_EQ(o.streams[0], pattern(200, 2));  // the earlier of the two
    EXPECT_EQ(o.streams[1], pattern(100, 1));
    EXPECT_EQ(o.streams[2], pattern(10, 4));  // only the ASCII letters fold
    EXPECT_EQ(o.read_errors[3], "Cannot find \xC3\xA4rger stream");
    EXPECT_EQ(o.read_errors[4], "Cannot find Workbook2 stream");
    EXPECT_EQ(o.streams[5], pattern(5, 5));

    MemorySource src(file);
    auto cf = open_compound_file(src, file.size());
    ASSERT_TRUE(cf);
    EXPECT_TRUE(cfb_has_entry(*cf, "root entry"));
    EXPECT_TRUE(cfb_has_entry(*cf, "BOOK"));
    EXPECT_FALSE(cfb_has_entry(*cf, "EncryptedPackage"));
    EXPECT_FALSE(cfb_has_entry(*cf, "Boo"));
    auto missing = read_cfb_stream(*cf, "Workbook ", src);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), CfbReadError(CfbReadError::StreamNotFound{"Workbook "}));
}

TEST(CfbStreams, DirectoryNames) {
    CfbWriter w;
    w.add_stream("Workbook", pattern(10)).add_stream("\x05SummaryInformation", pattern(10)).add_stream("x", {});
    Bytes file = w.build();
    const auto& L = w.layout();
    // A NUL inside the name cuts it; a leading FE FF switches to UTF-16BE.
    put_u16(file, L.dir_entry_offset(1) + 6, 0);
    const std::size_t be = L.dir_entry_offset(3);
    const std::uint8_t be_name[] = {0xFE, 0xFF, 0x00, 'B', 0x00, 'E', 0x00, 0x00};
    std::copy(std::begin(be_name), std::end(be_name), file.begin() + static_cast<std::ptrdiff_t>(be));
    const Outcome o = open_both(file);
    ASSERT_EQ(o.open_error, "");
    ASSERT_GE(o.directory.size(), 4u);
    EXPECT_EQ(o.directory[0].name, "Root Entry");
    EXPECT_EQ(o.directory[1].name, "Wor");
    EXPECT_EQ(o.directory[2].name, "\x05SummaryInformation");
    EXPECT_EQ(o.directory[3].name, "BE");
    EXPECT_EQ(o.directory.size(), 4u);
}

TEST(CfbStreams, LargeSectorStreamLengthIs64BitSmallSectorIgnoresUpperHalf) {
    CfbWriter small;
    small.add_stream("s", pattern(5000));
    Bytes file = small.build();
    put_u32(file, small.layout().dir_entry_offset(1) + 124, 1);  // upper half: ignored
    EXPECT_EQ(open_both(file, {"s"}).streams[0], pattern(5000));

    CfbWriter large(12);
    large.add_stream("s", pattern(5000)).add_stream("mini", pattern(10));
    file = large.build();
    put_u32(file, large.layout().dir_entry_offset(1) + 124, 1);  // 4 GiB + 5000: the chain ends first
    const Outcome o = open_both(file, {"s"});
    EXPECT_EQ(o.read_errors[0], "");
    ASSERT_EQ(o.streams[0].size(), 2 * 4096u);
    EXPECT_EQ(Bytes(o.streams[0].begin(), o.streams[0].begin() + 5000), pattern(5000));
    EXPECT_EQ(o.directory[1].len, (std::uint64_t{1} << 32) + 5000);
}

TEST(CfbStreams, LargeSectorMiniStreamBeyondEightMiniSectorsPerSector) {
    // 4096-byte sectors hold 64 mini sectors each; many small streams in a
    // short file reach mini ids well above eight per regular sector.
    CfbWriter w(12);
    for (int i = 0; i < 40; ++i) w.add_stream("m" + std::to_string(i), pattern(640, static_cast<unsigned>(i)));
    const Bytes file = w.build();
    const Outcome o = open_both(file, {"m0", "m39"});
    ASSERT_EQ(o.open_error, "");
    EXPECT_EQ(o.read_errors[1], "");
    EXPECT_EQ(o.streams[1], pattern(640, 39));
}

// --- the DIFAT -------------------------------------------------------------------

TEST(CfbDifat, FatListedInAChainOfDifatSectors) {
    CfbWriter w;
    w.add_stream("Workbook", pattern(200000, 7)).use_difat_sectors(1);
    const Bytes file = w.build();
    ASSERT_GE(w.layout().difat_sectors.size(), 3u);
    const Outcome o = open_both(file, {"Workbook"});
    ASSERT_EQ(o.open_error, "");
    EXPECT_EQ(o.streams[0], pattern(200000, 7));
}

TEST(CfbDifat, CycleAndRunOffEnd) {
    CfbWriter w;
    w.add_stream("Workbook", pattern(200000, 7)).use_difat_sectors(1);
    const Bytes file = w.build();
    const auto& L = w.layout();
    const std::size_t last_slot = 127 * 4;

    Bytes cycle = file;  // the last DIFAT sector points back at the first
    put_u32(cycle, L.sector_offset(L.difat_sectors.back()) + last_slot, L.difat_sectors.front());
    // As many DIFAT sectors as the file has sectors are read, then the next
    // id of the circle is refused.
    const std::size_t reads = cycle.size() / 512 + 1;
    const std::uint32_t next = L.difat_sectors[reads % L.difat_sectors.size()];
    EXPECT_EQ(open_error(cycle), "Sector " + std::to_string(next) + " points past end of file");

    Bytes beyond = file;
    put_u32(beyond, L.sector_offset(L.difat_sectors[1]) + last_slot, 100000);
    EXPECT_EQ(open_error(beyond), "Sector 100000 points past end of file");

    Bytes bad_fat_id = file;  // a FAT sector id past the end of the file
    put_u32(bad_fat_id, L.sector_offset(L.difat_sectors[0]), 5000);
    EXPECT_EQ(open_error(bad_fat_id), "Sector 5000 points past end of file");
}

// --- damaged chains ----------------------------------------------------------------

TEST(CfbChains, CyclesAndIdsOutsideTheTableEndInAnError) {
    CfbWriter w;
    w.add_stream("Workbook", pattern(5000, 3)).add_stream("mini", pattern(300, 4));
    const Bytes file = w.build();
    const auto& L = w.layout();
    const auto& big = L.stream_chains[0];
    const auto& mini = L.stream_chains[1];

    Bytes fat_cycle = file;  // third sector back to the first
    put_u32(fat_cycle, L.fat_entry_offset(big[2]), big[0]);
    Outcome o = open_both(fat_cycle, {"Workbook", "mini"});
    EXPECT_EQ(o.read_errors[0], "Sector " + std::to_string(big[0]) + " points past end of file");
    EXPECT_EQ(o.streams[1], pattern(300, 4));

    Bytes self_loop = file;
    put_u32(self_loop, L.fat_entry_offset(big[0]), big[0]);
    o = open_both(self_loop, {"Workbook"});
    EXPECT_EQ(o.read_errors[0], "Sector " + std::to_string(big[0]) + " points past end of file");

    Bytes dir_cycle = file;  // the directory chain has no length limit of its own
    put_u32(dir_cycle, L.fat_entry_offset(L.dir_sectors[0]), L.dir_sectors[0]);
    EXPECT_EQ(open_error(dir_cycle), "Sector " + std::to_string(L.dir_sectors[0]) + " points past end of file");

    Bytes mini_cycle = file;
    put_u32(mini_cycle, L.mini_fat_entry_offset(mini[1]), mini[0]);
    o = open_both(mini_cycle, {"mini"});
    EXPECT_EQ(o.read_errors[0], "Sector " + std::to_string(mini[0]) + " points past end of file");

    Bytes free_in_chain = file;  // a free id inside a chain
    put_u32(free_in_chain, L.fat_entry_offset(big[1]), testing::cfb_free);
    o = open_both(free_in_chain, {"Workbook"});
    EXPECT_EQ(o.read_errors[0], "Sector 4294967295 points past end of file");

    // A mini id allowed by the file's size (eight a sector) but past the end
    // of the mini stream, and one past what the file's size allows.
    ASSERT_EQ(file.size() / 512 * 8, 120u);
    for (std::uint32_t id : {100u, 200u}) {
        Bytes beyond_mini_stream = file;
        put_u32(beyond_mini_stream, L.mini_fat_entry_offset(mini[0]), id);
        o = open_both(beyond_mini_stream, {"mini"});
        EXPECT_EQ(o.read_errors[0], "Sector " + std::to_string(id) + " points past end of file");
    }

    Bytes beyond_fat = file;  // the FAT of one sector lists 128 ids; the file allows more
    Bytes padded = beyond_fat;
    padded.resize(padded.size() + 200 * 512, 0);
    put_u32(padded, L.fat_entry_offset(big[0]), 150);
    o = open_both(padded, {"Workbook"});
    EXPECT_EQ(o.read_errors[0], "Sector 150 points past end of file");
}

TEST(CfbChains, EmptyRootDirectory) {
    CfbWriter w;
    w.add_stream("Workbook", pattern(10));
    Bytes file = w.build();
    Bytes no_dir = file;
    put_u32(no_dir, 48, testing::cfb_end);
    EXPECT_EQ(open_error(no_dir), "Empty Root directory");

    CfbWriter v4(12);
    v4.add_stream("Workbook", pattern(5000));  // no mini stream: the root starts at ENDOFCHAIN
    EXPECT_EQ(open_error(v4.build()), "Empty Root directory");
    CfbWriter v3;
    v3.add_stream("Workbook", pattern(5000));
    EXPECT_EQ(open_error(v3.build()), "");
}

TEST(CfbChains, TruncatedFileReadsWhatIsThereAndTheSameEveryTime) {
    CfbWriter w;
    w.add_stream("Workbook", pattern(6000, 9));
    Bytes file = w.build();
    const auto& chain = w.layout().stream_chains[0];
    // Cut in the middle of the stream's last sector.
    const std::size_t cut = w.layout().sector_offset(chain.back()) + 100;
    file.resize(cut);
    Outcome o = open_both(file, {"Workbook", "Workbook"});
    ASSERT_EQ(o.open_error, "");
    const std::size_t expected = (chain.size() - 1) * 512 + 100;
    Bytes want = pattern(6000, 9);
    want.resize(expected);
    EXPECT_EQ(o.streams[0], want);
    EXPECT_EQ(o.streams[1], want);

    // Cut right at the start of the last sector: an empty last piece.
    file.resize(w.layout().sector_offset(chain.back()));
    o = open_both(file, {"Workbook"});
    want.resize((chain.size() - 1) * 512);
    EXPECT_EQ(o.streams[0], want);
    EXPECT_EQ(o.read_errors[0], "");

    // Cut before the last sector starts.
    file.resize(w.layout().sector_offset(chain.back()) - 10);
    o = open_both(file, {"Workbook"});
    EXPECT_EQ(o.read_errors[0], "Sector " + std::to_string(chain.back()) + " points past end of file");
}

TEST(CfbChains, TableSectorCutShortDropsThePartialEntry) {
    CfbWriter w;
    w.add_stream("Workbook", pattern(10));
    Bytes file = w.build();
    // Make the FAT sector the last one, cut after 6 bytes: one whole entry.
    // The directory then cannot be followed, which must fail cleanly.
    const std::size_t fat_off = w.layout().sector_offset(w.layout().fat_sectors[0]);
    Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(fat_off + 6));
    const Outcome o = open_both(cut);
    EXPECT_NE(o.open_error, "");
    EXPECT_EQ(u32_chunks(Bytes{1, 0, 0, 0, 2, 0}), std::vector<std::uint32_t>{1});
    EXPECT_EQ(u32_chunks(Bytes{}), std::vector<std::uint32_t>{});
    EXPECT_EQ(u32_chunks(Bytes{0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}),
              (std::vector<std::uint32_t>{0x12345678, 0xFFFFFFFF}));
}

TEST(CfbChains, ForgedSizesAllocateNoMoreThanTheFileHolds) {
    // Header and directory claims far beyond the file: every read stays
    // bounded by what the file holds (a huge allocation would throw here).
    CfbWriter w;
    w.add_stream("Workbook", pattern(5000, 1)).add_stream("m", pattern(100, 2));
    Bytes file = w.build();
    const auto& L = w.layout();
    put_u32(file, 44, 0xFFFFFFFF);                        // fat_len
    put_u32(file, 64, 0x7FFFFFFF);                        // mini_fat_len
    testing::put_u64(file, L.dir_entry_offset(0) + 120, ~std::uint64_t{0});  // root (mini stream) size
    put_u32(file, L.dir_entry_offset(1) + 120, 0xFFFFFFF0);  // stream size
    // The FAT sector listed 109 times over.
    for (int i = 0; i < 109; ++i) put_u32(file, 76 + 4 * i, L.fat_sectors[0]);
    const Outcome o = open_both(file, {"Workbook", "m"});
    ASSERT_EQ(o.open_error, "");
    ASSERT_EQ(o.streams[0].size(), 10 * 512u);  // the whole chain, no more
    EXPECT_EQ(Bytes(o.streams[0].begin(), o.streams[0].begin() + 5000), pattern(5000, 1));
    EXPECT_EQ(o.streams[1], pattern(100, 2));
}

TEST(CfbChains, SourceMovedBetweenReads) {
    // The caller may use its source for other things between two reads.
    CfbWriter w;
    w.add_stream("a", pattern(9000, 1)).add_stream("b", pattern(9000, 2));
    const Bytes file = w.build();
    MemorySource src(file);
    auto cf = open_compound_file(src, file.size());
    ASSERT_TRUE(cf);
    ASSERT_TRUE(src.seek(3).has_value());
    auto a = read_cfb_stream(*cf, "a", src);
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, pattern(9000, 1));
    ASSERT_TRUE(src.seek(0).has_value());
    auto b = read_cfb_stream(*cf, "b", src);
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, pattern(9000, 2));
}

TEST(CfbStreams, TakenStreamsAreTheStreamsBytes) {
    CfbWriter w;
    w.add_stream("Big", pattern(5000, 1))
        .add_stream("Small", pattern(100, 2))
        .add_stream("Swapped", pattern(9000, 3))
        .add_stream("Gapped", pattern(5000, 4))
        .add_stream("Pad", pattern(4096, 5));
    Bytes file = w.build();
    const auto& chains = w.layout().stream_chains;
    // "Swapped": its first two sectors change places in the file and in the
    // chain, so the chain's ids go down once.
    const std::size_t a = w.layout().sector_offset(chains[2][0]), b = w.layout().sector_offset(chains[2][1]);
    std::swap_ranges(file.begin() + static_cast<std::ptrdiff_t>(a), file.begin() + static_cast<std::ptrdiff_t>(a + 512),
                     file.begin() + static_cast<std::ptrdiff_t>(b));
    put_u32(file, w.layout().dir_entry_offset(3) + 116, chains[2][1]);
    put_u32(file, w.layout().fat_entry_offset(chains[2][1]), chains[2][0]);
    put_u32(file, w.layout().fat_entry_offset(chains[2][0]), chains[2][2]);
    // "Gapped": its chain jumps from its fifth sector over the rest of its
    // own to the sectors of "Pad", so its ids increase with a gap.
    put_u32(file, w.layout().fat_entry_offset(chains[3][4]), chains[4][0]);
    Bytes gapped;
    for (std::size_t k = 0; k < 5; ++k) {
        const auto from = file.begin() + static_cast<std::ptrdiff_t>(w.layout().sector_offset(chains[3][k]));
        gapped.insert(gapped.end(), from, from + 512);
    }
    for (std::size_t k = 0; gapped.size() < 5000; ++k) {
        const auto from = file.begin() + static_cast<std::ptrdiff_t>(w.layout().sector_offset(chains[4][k]));
        gapped.insert(gapped.end(), from, from + std::min<std::ptrdiff_t>(512, 5000 - static_cast<std::ptrdiff_t>(gapped.size())));
    }

    for (const bool from_file : {false, true}) {
        SCOPED_TRACE(from_file ? "file" : "memory");
        TempFile tmp(file);
        std::unique_ptr<ByteSource> src;
        if (from_file)
            src = std::move(FileSource::open(tmp.path()).value());
        else
            src = std::make_unique<MemorySource>(file);
        auto cf = open_compound_file(*src, file.size());
        ASSERT_TRUE(cf);
        struct Case {
            const char* name;
            Bytes bytes;
            bool takes_the_cache;
        } cases[] = {{"Big", pattern(5000, 1), true},
                     {"Small", pattern(100, 2), false},
                     {"Swapped", pattern(9000, 3), false},
                     {"Gapped", gapped, true},
                     {"Big", pattern(5000, 1), true}};  // again, from a cache that refilled
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const bool cache_was_empty = cf->sectors.bytes.empty();
            auto taken = take_cfb_stream(*cf, c.name, *src);
            ASSERT_TRUE(taken) << taken.error().message();
            EXPECT_EQ(taken.value(), c.bytes);
            if (c.takes_the_cache) {
                EXPECT_TRUE(cf->sectors.bytes.empty());
            } else if (!cache_was_empty) {
                EXPECT_FALSE(cf->sectors.bytes.empty());
            }
            // Whatever happened to the cache, the other streams read as before.
            auto pad = read_cfb_stream(*cf, "Pad", *src);
            ASSERT_TRUE(pad);
            EXPECT_EQ(pad.value(), pattern(4096, 5));
        }
        EXPECT_EQ(take_cfb_stream(*cf, "None", *src).error().message(), "Cannot find None stream");
    }
    // A stream the file cuts short is read as read_cfb_stream reads it.
    Bytes cut = file;
    cut.resize(w.layout().sector_offset(chains[0][3]));  // inside "Big"
    MemorySource cut_src(cut);
    auto cf = open_compound_file(cut_src, cut.size());
    ASSERT_TRUE(cf);
    auto taken = take_cfb_stream(*cf, "Big", cut_src);
    auto read = read_cfb_stream(*cf, "Big", cut_src);
    ASSERT_EQ(taken.has_value(), read.has_value());
    if (read)
        EXPECT_EQ(taken.value(), read.value());
    else
        EXPECT_EQ(taken.error().message(), read.error().message());
}

// --- debug records ------------------------------------------------------------------

TEST(CfbLog, OpeningSendsItsDebugRecords) {
    std::vector<std::string> records;
    platform::set_log_sink([&](const platform::LogRecord& r) {
        if (r.target == "lorvane::cfb") records.emplace_back(r.message);
    });
    CfbWriter w;
    w.add_stream("Wo\"rk", pattern(100));
    const Bytes file = w.build();
    MemorySource src(file);
    auto cf = open_compound_file(src, file.size());
    platform::set_log_sink({});
    ASSERT_TRUE(cf);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0],
              "load difat Header { version: 3, sector_size: Small, dir_start: 1, fat_len: 1, "
              "mini_fat_len: 1, mini_fat_start: 2, difat_start: 4294967294 }");
    EXPECT_EQ(records[1], "load fat (len 1)");
    EXPECT_EQ(records[2], "load directories");
    EXPECT_EQ(records[3],
              "load minis [Directory { name: \"Root Entry\", start: 3, len: 128 }, "
              "Directory { name: \"Wo\\\"rk\", start: 0, len: 100 }, "
              "Directory { name: \"\", start: 0, len: 0 }, Directory { name: \"\", start: 0, len: 0 }]");
}

// --- real files ----------------------------------------------------------------------

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CfbRealFiles, WorkbookStreamsStartWithABof) {
    for (const char* name : {"xlwt_basic.xls", "libreoffice_basic.xls"}) {
        const Bytes file = read_file(std::string(LORVANE_TEST_DATA_DIR) + "/xls/" + name);
        ASSERT_GT(file.size(), 512u) << name;
        const Outcome o = open_both(file, {"Workbook"});
        ASSERT_EQ(o.open_error, "") << name;
        ASSERT_EQ(o.read_errors[0], "") << name;
        ASSERT_GE(o.streams[0].size(), 4u) << name;
        EXPECT_EQ(o.streams[0][0] | o.streams[0][1] << 8, 0x0809) << name;
    }
}

// --- error values ----------------------------------------------------------------------

TEST(CfbErrors, Messages) {
    EXPECT_EQ(CfbReadError(CfbReadError::CodePageNotFound{437}).message(), "Codepage 437 not found");
    EXPECT_EQ(CfbReadError(CfbReadError::SectorBeyondEof{7}).message(), "Sector 7 points past end of file");
    EXPECT_EQ(CfbReadError(CfbReadError::StreamNotFound{"Workbook"}).message(), "Cannot find Workbook stream");
    EXPECT_EQ(CfbReadError(CfbReadError::Ole{512, std::nullopt}).message(), "Invalid OLE ()");

    const VbaReadError cases[] = {
        VbaReadError(CfbReadError(CfbReadError::EmptyRootDir{})),
        VbaReadError(platform::IoError::unexpected_eof()),
        VbaReadError::ModuleNotFound{"Module1"},
        VbaReadError::Unknown{"record", 300},
        VbaReadError::LibId{},
        VbaReadError::InvalidRecordId{9, 4},
    };
    const char* messages[] = {
        "Cfb error: Empty Root directory",
        "I/O error: failed to fill whole buffer",
        "Cannot find module 'Module1'",
        "Unknown record '300'",
        "Unexpected libid format",
        "Invalid record id: expecting 9 found 4",
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(vba_error_message(cases[i]), messages[i]);
        EXPECT_EQ(cases[i].index(), i);
    }
}

}  // namespace
}  // namespace lorvane
