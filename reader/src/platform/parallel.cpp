/*
 * Picks the number of threads for a read from a mutex-guarded, process-wide policy and the usable
 * cores, and keeps a separate atomic count of threaded reads.
 */
#include "platform/parallel.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>

namespace lorvane::platform {

namespace {

std::mutex policy_mutex;
ParallelPolicy policy_value;
std::atomic<std::uint64_t> answered{0};

}  // namespace

ParallelPolicy parallel_policy() noexcept {
    std::lock_guard<std::mutex> lock(policy_mutex);
    return policy_value;
}

void set_parallel_policy(const ParallelPolicy& policy) noexcept {
    std::lock_guard<std::mutex> lock(policy_mutex);
    policy_value = policy;
    // Keeps the division in threads_for_part() from meeting a zero.
    if (policy_value.piece_bytes < 64) policy_value.piece_bytes = 64;
}

unsigned usable_cores() noexcept {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<unsigned>(n);
    }
    // Reached when the affinity call fails, as when the kernel's mask outgrows cpu_set_t.
    const unsigned hw = std::thread::hardware_concurrency();
    return hw > 0 ? hw : 1;
}

unsigned threads_for_part(std::uint64_t part_bytes) noexcept {
    // One copy, so a concurrent set_parallel_policy() cannot mix two policies in one decision.
    const ParallelPolicy policy = parallel_policy();
    if (part_bytes < policy.min_part_bytes || policy.max_threads == 1) return 1;
    // Skips the core and piece limits, but max_threads == 1 has already won above.
    if (policy.exact_threads != 0) return policy.exact_threads;
    unsigned n = usable_cores();
    if (policy.max_threads != 0) n = std::min(n, policy.max_threads);
    // A piece a thread: more threads than pieces only wait.
    const std::uint64_t pieces = part_bytes / policy.piece_bytes + 1;
    // With the defaults, a 4 MiB part counts 5 pieces, so 16 cores give 5 threads.
    return static_cast<unsigned>(std::min<std::uint64_t>(n, pieces));
}

std::uint64_t threaded_reads() noexcept { return answered.load(std::memory_order_relaxed); }
void count_threaded_read() noexcept { answered.fetch_add(1, std::memory_order_relaxed); }

}  // namespace lorvane::platform
