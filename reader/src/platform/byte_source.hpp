#pragma once
// The two byte sources every reader is written over: a file opened by path
// behind an 8192-byte read buffer, and an in-memory buffer with a read
// position.  Both are readable and seekable and behave identically; only the
// file can fail with an I/O error while reading or seeking.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/io_error.hpp"
#include "platform/result.hpp"

namespace lorvane::platform {

// Anything that hands out bytes in order: a byte source, or the decompressed
// data of a ZIP entry.  The XML parser and the record readers read through it.
class ByteReader {
public:
    virtual ~ByteReader() = default;

    // Reads up to out.size() bytes; 0 means the end (or an empty out).
    virtual Result<std::size_t, IoError> read(std::span<std::uint8_t> out) = 0;

    // Fills out completely or fails with IoError::unexpected_eof().
    Result<void, IoError> read_exact(std::span<std::uint8_t> out);
    // Repeats read() until out is full or the reader ends; returns the count.
    Result<std::size_t, IoError> read_full(std::span<std::uint8_t> out);
    // Appends what is left, but never more than limit bytes, to out; returns
    // the count appended.  Callers that must know whether more was left ask
    // for one byte more than they accept.
    Result<std::size_t, IoError> read_to_end(std::vector<std::uint8_t>& out,
                                             std::uint64_t limit = UINT64_MAX);
};

class ByteSource : public ByteReader {
public:
    // Moves to an absolute offset; an offset past the end is allowed (reads
    // there return 0), as with lseek.
    virtual Result<std::uint64_t, IoError> seek(std::uint64_t offset) = 0;
    virtual std::uint64_t position() const = 0;
    // The total length in bytes.
    virtual Result<std::uint64_t, IoError> size() = 0;
    // The whole content when it is in memory (a memory source); empty for a
    // file.  Lets a reader take zero-copy views where it can.
    virtual std::span<const std::uint8_t> contiguous() const { return {}; }
};

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes, std::uint64_t position = 0);
    // Shares the bytes with other sources (each has its own position).
    explicit MemorySource(SharedBytes bytes, std::uint64_t position = 0);

    Result<std::size_t, IoError> read(std::span<std::uint8_t> out) override;
    Result<std::uint64_t, IoError> seek(std::uint64_t offset) override;
    std::uint64_t position() const override { return pos_; }
    Result<std::uint64_t, IoError> size() override { return bytes_->size(); }
    std::span<const std::uint8_t> contiguous() const override {
        return {bytes_->data(), bytes_->size()};
    }

    const SharedBytes& shared_bytes() const { return bytes_; }

private:
    SharedBytes bytes_;
    std::uint64_t pos_ = 0;
};

class FileSource final : public ByteSource {
public:
    static constexpr std::size_t buffer_size = 8192;

    static Result<std::unique_ptr<FileSource>, IoError> open(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    Result<std::size_t, IoError> read(std::span<std::uint8_t> out) override;
    Result<std::uint64_t, IoError> seek(std::uint64_t offset) override;
    std::uint64_t position() const override { return file_pos_ - (filled_ - consumed_); }
    Result<std::uint64_t, IoError> size() override;

private:
    explicit FileSource(int fd);
    Result<std::size_t, IoError> read_fd(std::uint8_t* dst, std::size_t len);

    int fd_ = -1;
    std::uint64_t file_pos_ = 0;  // offset of the descriptor (end of the buffered bytes)
    std::size_t filled_ = 0;      // bytes in buf_
    std::size_t consumed_ = 0;    // bytes of buf_ already handed out
    std::unique_ptr<std::uint8_t[]> buf_;
};

}  // namespace lorvane::platform
