#pragma once
// Per-object borrow flags.  Every object of the module carries one; an entry
// point takes shared access (readers: getters, __repr__, comparisons) or
// exclusive access (members that change the object or use its reader) for
// the whole call, and gives it back on every path.  A conflicting call
// raises RuntimeError instead of waiting: "Already mutably borrowed" when
// shared access is wanted while exclusive access is held, "Already borrowed"
// when exclusive access is wanted while any access is held.
//
// Exclusive access stays held while the call runs with the interpreter lock
// released, so another thread can meet the flag then.  Every change of a
// flag still happens with the lock held: the entry point takes the borrow
// after it is entered (lock held) and gives it back in a destructor that runs
// after the lock has been taken back (the lock guard lives in an inner
// scope).  The lock therefore already orders every access; the flag is an
// atomic anyway, with compare-and-swap taking and release stores giving
// back, so it stays correct should it ever be touched without the lock (an
// interpreter without a global lock, or a body handing the object to a
// thread of its own).  The cost is one uncontended atomic operation a call.

#include <atomic>
#include <cstddef>
#include <limits>
#include <utility>

namespace lorvane::py {

enum class Access : unsigned char { None, Shared, Exclusive };

class BorrowFlag {
public:
    constexpr BorrowFlag() noexcept = default;

    bool try_shared() noexcept {
        std::size_t seen = state_.load(std::memory_order_relaxed);
        do {
            if (seen >= exclusive - 1) return false;  // exclusive held (or a count that cannot grow)
        } while (!state_.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire,
                                               std::memory_order_relaxed));
        return true;
    }
    void release_shared() noexcept { state_.fetch_sub(1, std::memory_order_release); }

    bool try_exclusive() noexcept {
        std::size_t expected = 0;
        return state_.compare_exchange_strong(expected, exclusive, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }
    void release_exclusive() noexcept { state_.store(0, std::memory_order_release); }

    bool exclusive_held() const noexcept {
        return state_.load(std::memory_order_acquire) == exclusive;
    }

private:
    static constexpr std::size_t exclusive = std::numeric_limits<std::size_t>::max();
    std::atomic<std::size_t> state_{0};
};

// Holds one borrow and gives it back when destroyed.
class Borrow {
public:
    Borrow() noexcept = default;
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    Borrow(Borrow&& other) noexcept
        : flag_(std::exchange(other.flag_, nullptr)), access_(other.access_) {}
    Borrow& operator=(Borrow&& other) noexcept {
        if (this != &other) {
            release();
            flag_ = std::exchange(other.flag_, nullptr);
            access_ = other.access_;
        }
        return *this;
    }
    ~Borrow() { release(); }

    // Takes the access; on a conflict raises the RuntimeError and returns
    // false.  Access::None takes nothing and always succeeds.
    [[nodiscard]] bool acquire(BorrowFlag& flag, Access access) noexcept;
    // The same without raising (comparisons answer NotImplemented instead).
    [[nodiscard]] bool try_acquire(BorrowFlag& flag, Access access) noexcept;

    void release() noexcept {
        if (flag_ == nullptr) return;
        if (access_ == Access::Exclusive)
            flag_->release_exclusive();
        else
            flag_->release_shared();
        flag_ = nullptr;
    }

private:
    BorrowFlag* flag_ = nullptr;
    Access access_ = Access::None;
};

}  // namespace lorvane::py
