// The file and memory sources must behave identically: the same reads,
// seeks and sizes give the same bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "platform/byte_source.hpp"

namespace lorvane::platform {
namespace {

std::vector<std::uint8_t> pattern_bytes(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 131 + 7) & 0xff);
    return v;
}

class TempFile {
public:
    explicit TempFile(const std::vector<std::uint8_t>& bytes) {
        char name[] = "/tmp/lorvane-bs-XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        FILE* f = fdopen(fd, "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A script of operations run against both sources; each step records what
// it saw so the two transcripts can be compared.
std::vector<std::string> run_script(ByteSource& src) {
    std::vector<std::string> log;
    auto read_n = [&](std::size_t n) {
        std::vector<std::uint8_t> buf(n);
        auto r = src.read_full(buf);
        std::string s = "read " + std::to_string(n) + " -> " + std::to_string(r.value());
        buf.resize(r.value());
        s += " sum " + std::to_string(std::accumulate(buf.begin(), buf.end(), 0u));
        s += " pos " + std::to_string(src.position());
        log.push_back(s);
    };
    log.push_back("size " + std::to_string(src.size().value()));
    read_n(10);
    read_n(8192);       // crosses the file buffer
    read_n(20000);      // larger than the buffer
    log.push_back("seek " + std::to_string(src.seek(5).value()));
    read_n(3);          // seek back inside what was read
    log.push_back("seek " + std::to_string(src.seek(29990).value()));
    read_n(100);        // runs into the end
    read_n(1);          // at the end
    log.push_back("seek " + std::to_string(src.seek(1u << 20).value()));
    read_n(4);          // past the end
    return log;
}

TEST(ByteSource, FileAndMemoryAgree) {
    const auto bytes = pattern_bytes(30000);
    TempFile tmp(bytes);
    auto file = FileSource::open(tmp.path());
    ASSERT_TRUE(file.has_value()) << file.error().message();
    MemorySource mem(bytes);
    EXPECT_EQ(run_script(*file.value()), run_script(mem));
    EXPECT_TRUE(mem.contiguous().size() == bytes.size());
    EXPECT_TRUE(file.value()->contiguous().empty());
}

TEST(ByteSource, ReadExactFailsAtTheEnd) {
    MemorySource mem(pattern_bytes(5));
    std::uint8_t buf[8];
    auto r = mem.read_exact(buf);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), IoErrorKind::UnexpectedEof);
    EXPECT_EQ(r.error().message(), "failed to fill whole buffer");
}

// A reader that hands out at most `step` bytes a call and notes every
// buffer it was asked to fill.
class ShortReader final : public ByteReader {
public:
    ShortReader(std::vector<std::uint8_t> bytes, std::size_t step) : bytes_(std::move(bytes)), step_(step) {}

    Result<std::size_t, IoError> read(std::span<std::uint8_t> out) override {
        if (out.empty()) return std::size_t{0};
        buffers.push_back(out.data() - filled_at_);
        const std::size_t n = std::min({out.size(), step_, bytes_.size() - pos_});
        std::copy_n(bytes_.data() + pos_, n, out.data());
        pos_ += n;
        filled_at_ += n;
        return n;
    }

    // The start of the buffer each call wrote into.
    std::vector<const std::uint8_t*> buffers;

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::size_t step_;
    std::ptrdiff_t filled_at_ = 0;
};

TEST(ByteSource, ReadToEndTakesEverythingUpToTheLimit) {
    struct Case {
        std::size_t size, step;
        std::uint64_t limit;
        std::size_t expected;
    } cases[] = {
        {0, 1, UINT64_MAX, 0},
        {1, 1, UINT64_MAX, 1},
        {100000, 4, UINT64_MAX, 100000},
        {100000, 100000, UINT64_MAX, 100000},
        {100000, 7, 8193, 8193},
        {100000, 64, 100001, 100000},
        {300000, 8192, UINT64_MAX, 300000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.step) + " a read");
        const auto bytes = pattern_bytes(c.size);
        ShortReader reader(bytes, c.step);
        std::vector<std::uint8_t> out = {1, 2, 3};  // appended to
        ASSERT_EQ(reader.read_to_end(out, c.limit).value(), c.expected);
        ASSERT_EQ(out.size(), c.expected + 3);
        EXPECT_TRUE(std::equal(out.begin() + 3, out.end(), bytes.begin()));
        // The buffer moves only when it grows, a few times however short the
        // reads: never once a read.
        std::vector<const std::uint8_t*> moves = reader.buffers;
        moves.erase(std::unique(moves.begin(), moves.end()), moves.end());
        EXPECT_LE(moves.size(), 8u);
    }
}

TEST(ByteSource, OpeningAMissingFileGivesTheOsError) {
    auto r = FileSource::open("/nonexistent/dir/file.xlsx");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind(), IoErrorKind::Os);
    EXPECT_EQ(r.error().message(), "No such file or directory (os error 2)");
}

TEST(ByteSource, SharedBytesKeepTheirOwnPositions) {
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(pattern_bytes(16));
    MemorySource a(shared), b(shared, 8);
    std::uint8_t x = 0, y = 0;
    ASSERT_EQ(a.read({&x, 1}).value(), 1u);
    ASSERT_EQ(b.read({&y, 1}).value(), 1u);
    EXPECT_EQ(x, (*shared)[0]);
    EXPECT_EQ(y, (*shared)[8]);
}

}  // namespace
}  // namespace lorvane::platform
