#pragma once
// A large part read on several threads: one thread inflates the part into a
// small ring of pieces, each cut where a caller's test finds a boundary (the
// end of a row, of a string item), while worker threads parse the pieces side
// by side, and the calling thread takes the pieces and their results in
// document order.  Memory stays bounded: a piece's buffer returns to the ring
// once the caller has released it, and the inflating thread waits for a free
// buffer.
//
// The caller also reads the pieces' bytes as one stream (piece_stream()):
// what comes before the first boundary, what follows the part's last
// result, or the whole part when its pieces cannot be parsed apart.
//
// Every thread is joined before the pipeline is dropped; join() throws again
// what a thread threw (memory refused, an internal fault).

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/byte_source.hpp"
#include "platform/io_error.hpp"
#include "platform/parallel.hpp"
#include "platform/result.hpp"

namespace lorvane::platform {

// One piece of the part: its bytes, where they start in the part, and
// whether they start at a boundary the cut test found (every piece but the
// first, unless a piece grew to its limit without one).
struct Piece {
    std::string_view bytes;
    std::uint64_t offset = 0;
    bool at_boundary = false;
    bool last = false;  // the part ends with this piece
};

template <class R>
class PiecePipeline {
public:
    // The end of the last boundary in bytes (the offset just after it), or 0
    // when the bytes hold none.
    using Cut = std::size_t (*)(std::string_view bytes);
    // Parses one piece that starts at a boundary; runs on a worker thread.
    using Parse = std::function<R(const Piece&)>;

    // Reads input on a thread of its own and parses pieces on `workers`
    // threads (none: the caller reads the stream alone).
    PiecePipeline(ByteReader& input, std::size_t piece_bytes, unsigned workers, Cut cut, Parse parse)
        : input_(input), piece_bytes_(std::max<std::size_t>(piece_bytes, 64)), cut_(cut), parse_(std::move(parse)),
          ring_(2 * std::size_t{workers} + 3) {
        if (workers == 0) parse_from_ = SIZE_MAX;
        threads_.spawn([this] { guarded(&PiecePipeline::produce); });
        for (unsigned i = 0; i < workers; ++i) threads_.spawn([this] { guarded(&PiecePipeline::work); });
    }

    ~PiecePipeline() { stop(); }
    PiecePipeline(const PiecePipeline&) = delete;
    PiecePipeline& operator=(const PiecePipeline&) = delete;

    // Piece k, once it is there; none past the last piece, and none once
    // the part could not be read (failed() then says so) or a thread threw.
    const Piece* piece(std::size_t k) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (k >= next_index_ && k + 1 > demand_) {
            // A piece past a full ring: the caller holds the ones before it.
            demand_ = k + 1;
            producer_cv_.notify_one();
        }
        consumer_cv_.wait(lock, [&] { return k < next_index_ || produced_all_ || stopping_; });
        if (k < next_index_ && k >= first_index_) return &slot(k).piece;
        return nullptr;
    }

    // The result of parsing piece k (which must be there), once the workers
    // are done with it; none when no worker parsed it (it starts at no
    // boundary, the workers were stopped or a thread threw).
    R* result(std::size_t k) {
        std::unique_lock<std::mutex> lock(mutex_);
        consumer_cv_.wait(lock, [&] { return settle(slot(k), k) || stopping_; });
        Slot& s = slot(k);
        return s.state == State::Parsed ? &*s.result : nullptr;
    }

    // The caller is done with pieces below k: their buffers go back to the
    // ring (once no worker reads them).
    void release_below(std::size_t k) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (first_index_ < k && first_index_ < next_index_) {
            consumer_cv_.wait(lock, [&] { return settle(slots_.front(), first_index_) || stopping_; });
            if (stopping_) return;
            Slot& s = slots_.front();
            held_ -= s.capacity;
            // A buffer grown for a long row is not kept for the pieces to come.
            if (s.capacity == piece_bytes_) free_.push_back(std::move(s.buffer));
            slots_.pop_front();
            ++first_index_;
        }
        producer_cv_.notify_one();
    }

    // Pieces below k are never parsed (the caller reads them as a stream);
    // stop_parsing(): no piece from here on is.
    void parse_from(std::size_t k) {
        std::lock_guard<std::mutex> lock(mutex_);
        parse_from_ = std::max(parse_from_, k);
    }
    void stop_parsing() {
        std::lock_guard<std::mutex> lock(mutex_);
        parse_from_ = SIZE_MAX;
        workers_cv_.notify_all();
        consumer_cv_.notify_all();
    }

    // Whether the part failed to read (its data is corrupt or short, or the
    // source failed) before the pieces handed out so far ended.
    bool failed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return read_error_.has_value();
    }

    // Reads on to the end of the part, dropping the pieces: true when the
    // whole part was read without an error.
    bool drain() {
        stop_parsing();
        std::size_t k;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            k = first_index_;
        }
        for (;; ++k) {
            if (!piece(k)) break;
            release_below(k + 1);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        return produced_all_ && !read_error_ && !stopping_;
    }

    // The piece that holds byte `offset` of the part (or ends there, being
    // the last), which must not be released; none when the part has no such
    // byte.
    std::optional<std::size_t> piece_holding(std::uint64_t offset) {
        std::size_t k;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            k = first_index_;
        }
        for (;; ++k) {
            const Piece* p = piece(k);
            if (!p || offset < p->offset) return std::nullopt;
            if (offset < p->offset + p->bytes.size() || p->last) return k;
        }
    }

    enum class Step : unsigned char { Next, Done, Fail };

    // Hands `first` (what the caller read of piece k) and then the results
    // of the pieces after k, in order, to take(result, piece), which says
    // whether the next piece goes on from where this one ended (Next), the
    // reading is complete (Done) or cannot be trusted (Fail).  Each piece
    // is released once the next one is taken.  The index of the piece where
    // take said Done, or none: a Fail, or a piece that is missing, starts at
    // no boundary or was not parsed.
    template <class Take>
    std::optional<std::size_t> take_in_order(std::size_t k, R& first, Take&& take) {
        R* current = &first;
        for (;;) {
            const Piece* piece = this->piece(k);
            if (!piece) return std::nullopt;
            switch (take(*current, *piece)) {
                case Step::Done: return k;
                case Step::Fail: return std::nullopt;
                case Step::Next: break;
            }
            const Piece* next = this->piece(k + 1);
            if (!next || !next->at_boundary) return std::nullopt;
            current = result(k + 1);
            if (!current) return std::nullopt;
            release_below(k + 1);
            ++k;
        }
    }

    // Stops every thread and waits for them; throws what one of them threw.
    void join() {
        stop();
        threads_.join();
    }

    // The part's bytes from `offset` on (which must lie in piece k, not yet
    // released), piece after piece, as a reader.  With release_passed the
    // pieces it has read past are released; without, the caller releases
    // them, and the stream gives up (an I/O error) rather than hold more
    // than `hold_limit` bytes.  An error in the part is its I/O
    // error, after the bytes that came before it.
    class Stream final : public ByteReader {
    public:
        Stream(PiecePipeline& pipeline, std::size_t k, std::uint64_t offset, bool release_passed,
               std::uint64_t hold_limit = UINT64_MAX)
            : p_(pipeline), k_(k), offset_(offset), release_(release_passed), limit_(offset + std::min(hold_limit, UINT64_MAX - offset)) {}
        Result<std::size_t, IoError> read(std::span<std::uint8_t> out) override {
            while (!out.empty()) {
                if (!release_ && offset_ >= limit_) return fail(IoError::other("too much of the part held"));
                const Piece* piece = p_.piece(k_);
                if (!piece) {
                    if (auto e = p_.error()) return fail(std::move(*e));
                    return std::size_t{0};
                }
                const std::uint64_t end = piece->offset + piece->bytes.size();
                if (offset_ < end) {
                    const std::size_t at = static_cast<std::size_t>(offset_ - piece->offset);
                    const std::size_t n = std::min(out.size(), piece->bytes.size() - at);
                    std::memcpy(out.data(), piece->bytes.data() + at, n);
                    offset_ += n;
                    return n;
                }
                ++k_;
                if (release_) p_.release_below(k_);
            }
            return std::size_t{0};
        }

    private:
        PiecePipeline& p_;
        std::size_t k_;
        std::uint64_t offset_;
        bool release_;
        std::uint64_t limit_;
    };

private:
    enum class State : unsigned char { Waiting, Parsing, Parsed, Skipped };

    struct Slot {
        std::unique_ptr<char[]> buffer;
        std::size_t capacity = 0;
        Piece piece;
        State state = State::Waiting;
        std::optional<R> result;
    };

    static bool settled(const Slot& s) { return s.state == State::Parsed || s.state == State::Skipped; }
    Slot& slot(std::size_t k) { return slots_[k - first_index_]; }

    std::optional<IoError> error() {
        std::lock_guard<std::mutex> lock(mutex_);
        return read_error_;
    }

    // A thread that throws stops the others; the throw reaches join().
    void guarded(void (PiecePipeline::*fn)()) {
        try {
            (this->*fn)();
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                stopping_ = true;
            }
            producer_cv_.notify_all();
            workers_cv_.notify_all();
            consumer_cv_.notify_all();
            throw;
        }
    }

    // A piece no worker is to parse is settled by whoever meets it first.
    bool settle(Slot& s, std::size_t k) {
        if (s.state == State::Waiting && k < parse_from_) s.state = State::Skipped;
        return settled(s);
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        producer_cv_.notify_all();
        workers_cv_.notify_all();
        consumer_cv_.notify_all();
        threads_.wait();
    }

    // PERF NOTES: the reader inflates straight into the piece's buffer; the
    // bytes after the last boundary (a row at most, as a rule) are copied to
    // the start of the next buffer.  A piece without a boundary grows, up to
    // max_growth times its size, before it is handed out whole.
    void produce() {
        std::unique_ptr<char[]> carry;
        std::size_t carry_len = 0, carry_cap = 0;
        std::uint64_t offset = 0;
        bool at_boundary = false;
        for (;;) {
            std::unique_ptr<char[]> buffer;
            std::size_t cap = piece_bytes_;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                producer_cv_.wait(lock, [&] {
                    return stopping_ || (next_index_ - first_index_ < ring_ && held_ < ring_ * piece_bytes_) ||
                           next_index_ < demand_;
                });
                if (stopping_) return;
                if (!free_.empty()) {
                    buffer = std::move(free_.back());
                    free_.pop_back();
                }
            }
            if (!buffer) buffer.reset(new char[cap]);
            std::size_t len = 0;
            if (carry_len > 0) {
                if (carry_len > cap) {
                    cap = carry_cap;
                    buffer.reset(new char[cap]);
                }
                std::memcpy(buffer.get(), carry.get(), carry_len);
                len = carry_len;
                carry_len = 0;
            }
            bool end = false;
            std::size_t cut = 0;
            for (;;) {
                while (len < cap && !end) {
                    auto got = input_.read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buffer.get()) + len,
                                                                   cap - len));
                    if (!got) {
                        std::lock_guard<std::mutex> lock(mutex_);
                        read_error_ = std::move(got).error();
                        produced_all_ = true;
                        consumer_cv_.notify_all();
                        workers_cv_.notify_all();
                        return;
                    }
                    if (got.value() == 0) end = true;
                    len += got.value();
                }
                if (end) break;
                cut = cut_(std::string_view(buffer.get(), len));
                if (cut > 0 || cap >= max_growth * piece_bytes_) break;
                // No boundary yet: a larger piece.
                std::unique_ptr<char[]> bigger(new char[cap * 2]);
                std::memcpy(bigger.get(), buffer.get(), len);
                buffer = std::move(bigger);
                cap *= 2;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    if (stopping_) return;
                }
            }
            std::size_t size = end ? len : (cut > 0 ? cut : len);
            if (size < len) {
                carry_len = len - size;
                if (carry_cap < carry_len) {
                    carry_cap = std::max(carry_len, cap);
                    carry.reset(new char[carry_cap]);
                }
                std::memcpy(carry.get(), buffer.get() + size, carry_len);
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                Slot& s = slots_.emplace_back();
                s.piece = Piece{std::string_view(buffer.get(), size), offset, at_boundary, end};
                s.buffer = std::move(buffer);
                s.capacity = cap;
                held_ += cap;
                s.state = at_boundary ? State::Waiting : State::Skipped;
                ++next_index_;
                if (end) produced_all_ = true;
                workers_cv_.notify_one();
                consumer_cv_.notify_all();
            }
            if (end) return;
            offset += size;
            at_boundary = cut > 0;
        }
    }

    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        std::size_t k = first_index_;
        for (;;) {
            workers_cv_.wait(lock, [&] {
                if (stopping_) return true;
                k = std::max(k, first_index_);
                while (k < next_index_ && (slot(k).state != State::Waiting || k < parse_from_)) {
                    if (settle(slot(k), k)) consumer_cv_.notify_all();
                    ++k;
                }
                return k < next_index_ || (produced_all_ && k >= next_index_);
            });
            if (stopping_ || k >= next_index_) return;
            Slot& s = slot(k);
            s.state = State::Parsing;
            const Piece piece = s.piece;
            lock.unlock();
            std::optional<R> r;
            r.emplace(parse_(piece));
            lock.lock();
            // The slot may have moved in the deque, never away: the caller
            // releases a piece only once it is settled.
            Slot& done = slot(k);
            done.result = std::move(r);
            done.state = State::Parsed;
            consumer_cv_.notify_all();
        }
    }

    ByteReader& input_;
    const std::size_t piece_bytes_;
    const Cut cut_;
    const Parse parse_;
    const std::size_t ring_;
    // How far a piece without a boundary grows before it is handed out whole
    // (the caller then reads on as a stream): rows longer than that are rare,
    // and every grown piece is memory a hostile part can ask for.
    static constexpr std::size_t max_growth = 4;

    std::mutex mutex_;
    std::condition_variable producer_cv_, workers_cv_, consumer_cv_;
    std::deque<Slot> slots_;  // pieces first_index_ .. next_index_ - 1
    std::vector<std::unique_ptr<char[]>> free_;
    std::size_t first_index_ = 0;
    std::size_t next_index_ = 0;
    std::size_t parse_from_ = 0;
    std::size_t demand_ = 0;  // pieces the caller waits for, beyond the ring
    // Bytes of the buffers in the ring: a ring of grown pieces holds no more
    // than one of pieces of the usual size (and one piece more).
    std::size_t held_ = 0;
    bool produced_all_ = false;
    bool stopping_ = false;
    std::optional<IoError> read_error_;

    ThreadGroup threads_;  // last: joined before the members above go
};

// Where a piece of XML may be cut: just after the last end tag "</NAME>" or
// "</P:NAME>" in b for which follows(b, next) holds, next being the offset
// of the first byte after it that is not XML white space; 0 when there is
// none.  A candidate inside a comment, a CDATA section or a tag is no
// boundary of the document's own: the reading of the pieces finds that out
// and hands the part to the one-thread road.
template <class Follows>
std::size_t cut_after_end_tag(std::string_view b, std::string_view name, Follows&& follows) noexcept {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const auto prefix_byte = [&](char c) {
        return !space(c) && c != '<' && c != '>' && c != '/' && c != ':' && c != '"' && c != '\'';
    };
    const std::size_t tail = name.size() + 1;  // NAME>
    std::size_t from = b.size();
    while (from >= tail) {
        const std::size_t at = b.rfind(name, from - tail);
        if (at == std::string_view::npos) return 0;
        from = at;  // the next candidate ends before this one
        if (at + tail > b.size() || b[at + name.size()] != '>') continue;
        std::size_t open = at;
        if (open >= 1 && b[open - 1] == ':') {
            std::size_t p = open - 1;
            while (p > 0 && prefix_byte(b[p - 1])) --p;
            if (p == open - 1) continue;
            open = p;
        }
        if (open < 2 || b[open - 2] != '<' || b[open - 1] != '/') continue;
        const std::size_t cut = at + tail;
        std::size_t next = cut;
        while (next < b.size() && space(b[next])) ++next;
        if (follows(b, next)) return cut;
    }
    return 0;
}

// Lists handed from the joining thread back to the workers.  PERF: a fresh
// list a piece is fresh memory a piece, which the kernel zeroes page by
// page; a few lists go round instead.
template <class List>
class ListPool {
public:
    List take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (lists_.empty()) return {};
        List list = std::move(lists_.back());
        lists_.pop_back();
        return list;
    }
    void give(List&& list) {
        list.clear();
        std::lock_guard<std::mutex> lock(mutex_);
        lists_.push_back(std::move(list));
    }

private:
    std::mutex mutex_;
    std::vector<List> lists_;
};

// Joins a pipeline when the scope it guards ends, whatever road it took
// out, so that what a thread threw (memory refused, an internal fault) is
// thrown again there instead of lost with a road given up; a scope left by
// an exception of its own leaves the pipeline's destructor to stop the
// threads.
template <class Pipeline>
class JoinAtExit {
public:
    explicit JoinAtExit(Pipeline& pipeline) noexcept : p_(pipeline) {}
    JoinAtExit(const JoinAtExit&) = delete;
    JoinAtExit& operator=(const JoinAtExit&) = delete;
    ~JoinAtExit() noexcept(false) {
        if (std::uncaught_exceptions() == unwinding_) p_.join();
    }

private:
    Pipeline& p_;
    int unwinding_ = std::uncaught_exceptions();
};

}  // namespace lorvane::platform
