/*
 * Decompresses raw deflate data step by step, with ISA-L or zlib doing the work, and keeps the
 * CRC-32 and length of the output as it goes. An Inflater picks its backend when constructed and
 * forwards each call to it. One call reports the bytes consumed, the bytes produced and whether
 * the stream has ended; the caller advances its spans by those counts and calls again until it
 * has, then may reset for another stream. Corrupt data comes back as an InflateError, while a
 * backend that is not built in or a failed zlib allocation throws.
 */
#include "platform/inflate.hpp"

#include <algorithm>
#include <climits>
#include <new>

#include "platform/fault.hpp"

#if LORVANE_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif
#if LORVANE_HAVE_ZLIB
#include <zlib.h>
#endif

#if !LORVANE_HAVE_ISAL && !LORVANE_HAVE_ZLIB
#error "no inflate backend: build with ISA-L or zlib"
#endif

namespace lorvane::platform {

struct Inflater::Impl {
    virtual ~Impl() = default;
    virtual void reset() = 0;
    virtual Result<InflateStep, InflateError> inflate(std::span<const std::uint8_t> in,
                                                      std::span<std::uint8_t> out) = 0;
    virtual std::uint32_t crc32() const = 0;
    // Output bytes since the last reset, in 64 bits because a stream may exceed the 32-bit counts
    // of a single call.
    std::uint64_t total_out = 0;
};

namespace {

// Both libraries count in 32-bit lengths; larger spans are fed in pieces.
constexpr std::size_t max_chunk = UINT_MAX;

#if LORVANE_HAVE_ISAL
class IsalImpl final : public Inflater::Impl {
public:
    IsalImpl() { reset(); }

    void reset() override {
        // Must come before the flag is set, because the init call clears crc_flag along with the
        // rest of the decoding state.
        isal_inflate_init(&state_);
        // Raw deflate whose output CRC-32 the decoder keeps as it writes.
        state_.crc_flag = ISAL_GZIP_NO_HDR;
        total_out = 0;
    }

    Result<InflateStep, InflateError> inflate(std::span<const std::uint8_t> in,
                                              std::span<std::uint8_t> out) override {
        InflateStep step;
        // Once the stream has ended, further calls consume and produce nothing and report the end
        // again, so bytes after the stream are left to the caller.
        if (state_.block_state == ISAL_BLOCK_FINISH) {
            step.finished = true;
            return step;
        }
        state_.next_in = const_cast<std::uint8_t*>(in.data());
        // A 5,000,000,000-byte span is offered as 4,294,967,295 bytes; consumed then tells the
        // caller where to go on.
        state_.avail_in = static_cast<std::uint32_t>(std::min(in.size(), max_chunk));
        state_.next_out = out.data();
        state_.avail_out = static_cast<std::uint32_t>(std::min(out.size(), max_chunk));
        const std::uint32_t in_before = state_.avail_in;
        const std::uint32_t out_before = state_.avail_out;
        const int rc = isal_inflate(&state_);
        step.consumed = in_before - state_.avail_in;
        step.produced = out_before - state_.avail_out;
        total_out += step.produced;
        // Only negative codes are errors; running out of input or of output room gives a positive
        // one and a normal step.
        if (rc < 0) return fail(InflateError{error_text(rc)});
        step.finished = state_.block_state == ISAL_BLOCK_FINISH;
        return step;
    }

    std::uint32_t crc32() const override { return state_.crc; }

private:
    static std::string error_text(int rc) {
        switch (rc) {
            case ISAL_INVALID_BLOCK: return "invalid block";
            case ISAL_INVALID_SYMBOL: return "invalid code";
            case ISAL_INVALID_LOOKBACK: return "invalid distance too far back";
            default: return "invalid deflate data";
        }
    }

    inflate_state state_;
};
#endif

#if LORVANE_HAVE_ZLIB
class ZlibImpl final : public Inflater::Impl {
public:
    ZlibImpl() {
        stream_ = {};
        // Negative window bits: raw deflate, no zlib header or trailer.
        if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    }
    ~ZlibImpl() override { inflateEnd(&stream_); }
    // zlib's internal state points back at stream_, so the object must stay at one address; moving
    // an Inflater hands over the pointer to it instead.
    ZlibImpl(const ZlibImpl&) = delete;
    ZlibImpl& operator=(const ZlibImpl&) = delete;

    void reset() override {
        inflateReset(&stream_);
        crc_ = 0;
        finished_ = false;
        total_out = 0;
    }

    Result<InflateStep, InflateError> inflate(std::span<const std::uint8_t> in,
                                              std::span<std::uint8_t> out) override {
        InflateStep step;
        if (finished_) {
            step.finished = true;
            return step;
        }
        stream_.next_in = const_cast<Bytef*>(in.data());
        stream_.avail_in = static_cast<uInt>(std::min(in.size(), max_chunk));
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(std::min(out.size(), max_chunk));
        const uInt in_before = stream_.avail_in;
        const uInt out_before = stream_.avail_out;
        const int rc = ::inflate(&stream_, Z_NO_FLUSH);
        step.consumed = in_before - stream_.avail_in;
        step.produced = out_before - stream_.avail_out;
        total_out += step.produced;
        // Covers just the bytes written by this call, which begin at out.data(), and continues
        // from the checksum of earlier calls.
        crc_ = static_cast<std::uint32_t>(::crc32(crc_, out.data(), static_cast<uInt>(step.produced)));
        switch (rc) {
            // A step with both counts at zero and finished false means that the caller must bring
            // more input or output room; repeating the same call would make no progress.
            case Z_OK:
            case Z_BUF_ERROR:  // no progress possible with what was given
                return step;
            case Z_STREAM_END:
                finished_ = true;
                step.finished = true;
                return step;
            case Z_MEM_ERROR:
                throw std::bad_alloc();
            default:
                return fail(InflateError{stream_.msg ? stream_.msg : "invalid deflate data"});
        }
    }

    std::uint32_t crc32() const override { return crc_; }

private:
    z_stream stream_;
    std::uint32_t crc_ = 0;
    bool finished_ = false;
};
#endif

}  // namespace

InflateBackend default_inflate_backend() noexcept {
#if LORVANE_DEFAULT_INFLATE_ISAL
    return InflateBackend::Isal;
#else
    return InflateBackend::Zlib;
#endif
}

// Both macros must be defined as numbers even when a backend is off, since they are used here as
// ordinary expressions.
bool inflate_backend_available(InflateBackend backend) noexcept {
    switch (backend) {
        case InflateBackend::Isal: return LORVANE_HAVE_ISAL != 0;
        case InflateBackend::Zlib: return LORVANE_HAVE_ZLIB != 0;
    }
    return false;
}

std::string_view inflate_backend_name(InflateBackend backend) noexcept {
    return backend == InflateBackend::Isal ? "isa-l" : "zlib";
}

Inflater::Inflater(InflateBackend backend) : backend_(backend) {
    switch (backend) {
#if LORVANE_HAVE_ISAL
        case InflateBackend::Isal: impl_ = std::make_unique<IsalImpl>(); break;
#endif
#if LORVANE_HAVE_ZLIB
        case InflateBackend::Zlib: impl_ = std::make_unique<ZlibImpl>(); break;
#endif
        // Reached also by a valid enumerator whose case was left out of the build, so ask
        // inflate_backend_available first.
        default: throw InternalFault("inflate backend not built in");
    }
}

// Defaulted here, where Impl is a complete type and can be destroyed.
Inflater::~Inflater() = default;
Inflater::Inflater(Inflater&&) noexcept = default;
Inflater& Inflater::operator=(Inflater&&) noexcept = default;

void Inflater::reset() { impl_->reset(); }

Result<InflateStep, InflateError> Inflater::inflate(std::span<const std::uint8_t> in,
                                                    std::span<std::uint8_t> out) {
    return impl_->inflate(in, out);
}

std::uint32_t Inflater::crc32() const noexcept { return impl_->crc32(); }
std::uint64_t Inflater::total_out() const noexcept { return impl_->total_out; }

// Continues a running CRC-32: start from 0 and pass each result into the next call to checksum
// data in pieces. Empty input returns crc unchanged. ISA-L is used whenever it is built in,
// whichever backend an Inflater has; both libraries compute the same checksum.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) noexcept {
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        const std::size_t k = std::min(n, max_chunk);
#if LORVANE_HAVE_ISAL
        crc = crc32_gzip_refl(crc, p, k);
#else
        crc = static_cast<std::uint32_t>(::crc32(crc, p, static_cast<uInt>(k)));
#endif
        p += k;
        n -= k;
    }
    return crc;
}

}  // namespace lorvane::platform
