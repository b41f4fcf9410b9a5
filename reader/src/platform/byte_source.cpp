#include "platform/byte_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lorvane::platform {

Result<std::size_t, IoError> ByteReader::read_full(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const std::size_t n = LV_TRY(read(out.subspan(done)));
        if (n == 0) break;
        done += n;
    }
    return done;
}

Result<void, IoError> ByteReader::read_exact(std::span<std::uint8_t> out) {
    const std::size_t n = LV_TRY(read_full(out));
    if (n < out.size()) return fail(IoError::unexpected_eof());
    return ok;
}

Result<std::size_t, IoError> ByteReader::read_to_end(std::vector<std::uint8_t>& out,
                                                     std::uint64_t limit) {
    // Grows in steps instead of trusting any declared size, so a short or
    // lying reader costs no more memory than the bytes it really gives.  The
    // room only grows once it is full, doubling with what was read: a reader
    // that gives a few bytes a call (a slow file, a pipe) must not make every
    // call grow, and so copy, the whole buffer.
    const std::size_t start = out.size();
    std::size_t filled = start;
    std::uint64_t left = limit;
    while (left > 0) {
        if (filled == out.size()) {
            const std::size_t step = static_cast<std::size_t>(
                std::min<std::uint64_t>(left, std::max<std::size_t>(filled - start, 8192)));
            out.resize(filled + step);
        }
        const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - filled, left));
        auto n = read(std::span<std::uint8_t>(out.data() + filled, room));
        if (!n) {
            out.resize(filled);
            return fail(std::move(n).error());
        }
        if (n.value() == 0) break;
        filled += n.value();
        left -= n.value();
    }
    out.resize(filled);
    return filled - start;
}

// --- memory ---------------------------------------------------------------

MemorySource::MemorySource(std::vector<std::uint8_t> bytes, std::uint64_t position)
    : bytes_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))),
      pos_(position) {}

MemorySource::MemorySource(SharedBytes bytes, std::uint64_t position)
    : bytes_(bytes ? std::move(bytes) : std::make_shared<const std::vector<std::uint8_t>>()),
      pos_(position) {}

Result<std::size_t, IoError> MemorySource::read(std::span<std::uint8_t> out) {
    const std::uint64_t len = bytes_->size();
    if (pos_ >= len || out.empty()) return std::size_t{0};
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), len - pos_));
    std::memcpy(out.data(), bytes_->data() + pos_, n);
    pos_ += n;
    return n;
}

Result<std::uint64_t, IoError> MemorySource::seek(std::uint64_t offset) {
    pos_ = offset;
    return pos_;
}

// --- file -------------------------------------------------------------------

Result<std::unique_ptr<FileSource>, IoError> FileSource::open(const std::string& path) {
    if (path.find('\0') != std::string::npos)
        return fail(IoError::invalid_input("file name contained an unexpected NUL byte"));
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(IoError::from_errno(errno));
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return fail(IoError::from_errno(EISDIR));
    }
    return std::unique_ptr<FileSource>(new FileSource(fd));
}

FileSource::FileSource(int fd) : fd_(fd), buf_(new std::uint8_t[buffer_size]) {}

FileSource::~FileSource() {
    if (fd_ >= 0) ::close(fd_);
}

Result<std::size_t, IoError> FileSource::read_fd(std::uint8_t* dst, std::size_t len) {
    for (;;) {
        const ssize_t n = ::read(fd_, dst, len);
        if (n >= 0) {
            file_pos_ += static_cast<std::uint64_t>(n);
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) return fail(IoError::from_errno(errno));
    }
}

Result<std::size_t, IoError> FileSource::read(std::span<std::uint8_t> out) {
    if (out.empty()) return std::size_t{0};
    // An empty buffer and a request at least as large as the buffer: read
    // straight into the caller's memory, as a buffered reader does.
    if (consumed_ == filled_ && out.size() >= buffer_size) {
        consumed_ = filled_ = 0;
        return read_fd(out.data(), out.size());
    }
    if (consumed_ == filled_) {
        consumed_ = filled_ = 0;
        filled_ = LV_TRY(read_fd(buf_.get(), buffer_size));
        if (filled_ == 0) return std::size_t{0};
    }
    const std::size_t n = std::min(out.size(), filled_ - consumed_);
    std::memcpy(out.data(), buf_.get() + consumed_, n);
    consumed_ += n;
    return n;
}

Result<std::uint64_t, IoError> FileSource::seek(std::uint64_t offset) {
    if (offset > static_cast<std::uint64_t>(INT64_MAX))
        return fail(IoError::invalid_input("invalid seek to a negative or overflowing position"));
    // A target inside the buffered bytes only moves the read mark.
    const std::uint64_t buf_start = file_pos_ - filled_;
    if (offset >= buf_start && offset <= file_pos_) {
        consumed_ = static_cast<std::size_t>(offset - buf_start);
        return offset;
    }
    const off_t r = ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET);
    if (r < 0) return fail(IoError::from_errno(errno));
    file_pos_ = static_cast<std::uint64_t>(r);
    consumed_ = filled_ = 0;
    return file_pos_;
}

Result<std::uint64_t, IoError> FileSource::size() {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return fail(IoError::from_errno(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace lorvane::platform
