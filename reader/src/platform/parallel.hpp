#pragma once
// Threads inside one library call.  A large part (a sheet, a shared-strings
// table) may be read by several threads that the call starts and joins
// before it returns: no thread outlives the call, so a process may fork
// between calls.  How many threads a call may use follows the processors the
// process may run on (its affinity mask, so taskset and container limits
// hold), and small parts stay on the calling thread alone, where a thread
// costs more than it saves.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace lorvane::platform {

struct ParallelPolicy {
    // The most threads one read may use, the calling thread included; 0: as
    // many as the process may run on.
    unsigned max_threads = 0;
    // Parts whose inflated size is below this are read on the calling thread.
    std::uint64_t min_part_bytes = std::uint64_t{4} << 20;
    // The size of the pieces a large part is cut into.
    std::size_t piece_bytes = std::size_t{1} << 20;
    // Tests: exactly this many threads for every part at or above
    // min_part_bytes, whatever the processors (0: not forced).
    unsigned exact_threads = 0;
};

// The policy every read follows; tests and benchmarks change it (a test that
// compares the threaded road with the one-thread road, a tiny piece size
// that makes every small fixture take the threaded road).
ParallelPolicy parallel_policy() noexcept;
void set_parallel_policy(const ParallelPolicy& policy) noexcept;

// The processors this process may run on now (at least 1).
unsigned usable_cores() noexcept;

// The threads a read of a part of `part_bytes` inflated bytes may use under
// the policy: 1 means the one-thread road.
unsigned threads_for_part(std::uint64_t part_bytes) noexcept;

// How many reads the threaded roads have answered in this process (for the
// tests that must know which road a read took), and the count's step.
std::uint64_t threaded_reads() noexcept;
void count_threaded_read() noexcept;

// Threads started for one call and joined before it returns.  An exception
// that escapes a thread's function is kept (the first one) and thrown again
// by join(); the destructor joins and drops it.
class ThreadGroup {
public:
    ThreadGroup() = default;
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;
    ~ThreadGroup() { wait(); }

    template <class F>
    void spawn(F&& f) {
        threads_.emplace_back([this, fn = std::forward<F>(f)]() mutable {
            try {
                fn();
            } catch (...) {
                keep(std::current_exception());
            }
        });
    }

    // Waits for every thread, then throws what one of them threw.
    void join() {
        wait();
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

    // Whether a thread's function has thrown (it stops the work early).
    bool failed() {
        std::lock_guard<std::mutex> lock(mutex_);
        return error_ != nullptr;
    }

    // Waits for every thread; what one of them threw is kept for join().
    void wait() noexcept {
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
        threads_.clear();
    }

private:
    void keep(std::exception_ptr e) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_) error_ = std::move(e);
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::exception_ptr error_;
};

}  // namespace lorvane::platform
