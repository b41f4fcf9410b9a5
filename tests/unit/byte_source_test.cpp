// The file and memory sources must behave identically: the same reads,
// seeks and sizes give the same bytes.

#include <gtest/gtest.h>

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
