#pragma once
// Helpers shared by the platform tests: fixture files, and sources that hand
// out bytes in small pieces so every reader is also tested across its
// buffer boundaries.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/byte_source.hpp"

namespace lorvane::test {

#ifdef LORVANE_TEST_DATA
inline std::string data_path(const std::string& name) {
    return std::string(LORVANE_TEST_DATA) + "/" + name;
}
#endif

inline std::vector<std::uint8_t> load_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open fixture " + path);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::uint8_t> bytes_of(std::string_view s) {
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// A byte source over memory that yields at most `step` bytes a read and does
// not show its bytes as contiguous, like a slow file.
class TrickleSource final : public platform::ByteSource {
public:
    explicit TrickleSource(std::vector<std::uint8_t> bytes, std::size_t step = 31)
        : mem_(std::move(bytes)), step_(step) {}

    platform::Result<std::size_t, platform::IoError> read(std::span<std::uint8_t> out) override {
        return mem_.read(out.first(std::min(out.size(), step_)));
    }
    platform::Result<std::uint64_t, platform::IoError> seek(std::uint64_t offset) override {
        return mem_.seek(offset);
    }
    std::uint64_t position() const override { return mem_.position(); }
    platform::Result<std::uint64_t, platform::IoError> size() override { return mem_.size(); }

private:
    platform::MemorySource mem_;
    std::size_t step_;
};

// A byte reader over memory that yields at most `step` bytes a read.
class TrickleReader final : public platform::ByteReader {
public:
    explicit TrickleReader(std::string_view bytes, std::size_t step = 31)
        : bytes_(bytes), step_(step) {}

    platform::Result<std::size_t, platform::IoError> read(std::span<std::uint8_t> out) override {
        const std::size_t n = std::min({out.size(), step_, bytes_.size() - pos_});
        std::copy_n(bytes_.data() + pos_, n, out.data());
        pos_ += n;
        return n;
    }

private:
    std::string bytes_;
    std::size_t pos_ = 0;
    std::size_t step_;
};

// A temporary file holding bytes, removed when dropped.
class TempFile {
public:
    explicit TempFile(const std::vector<std::uint8_t>& bytes) {
        char name[] = "/tmp/lorvane-test-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        path_ = name;
        FILE* f = fdopen(fd, "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace lorvane::test
