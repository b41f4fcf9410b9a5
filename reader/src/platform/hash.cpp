/*
 * Hashes byte strings under a random 64-bit seed drawn once per process. hash_bytes takes the seed
 * as an argument, so equal keys are sure to hash alike only under the same seed. Results differ
 * between runs and are meant for use in memory.
 */
#include "platform/hash.hpp"

#include <cstring>
#include <sys/random.h>

#include <atomic>
#include <chrono>

namespace lorvane::platform {

namespace {

std::uint64_t draw_seed() {
    std::uint64_t seed = 0;
    std::size_t got = 0;
    auto* p = reinterpret_cast<unsigned char*>(&seed);
    while (got < sizeof seed) {
        const ssize_t n = ::getrandom(p + got, sizeof seed - got, 0);
        // Bytes drawn before a failure stay in seed; the fallback below is xored over them.
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < sizeof seed) {
        // No random source (very old kernels, seccomp): the clock and an
        // address still vary between runs.
        seed ^= static_cast<std::uint64_t>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        seed ^= reinterpret_cast<std::uintptr_t>(&seed);
    }
    return seed;
}

// Folds the high half of the product into the low, whose lowest bits depend on the lowest input
// bits alone.
inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

inline std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

}  // namespace

std::uint64_t hash_seed() {
    static const std::uint64_t seed = draw_seed();
    return seed;
}

// A multiply-mix hash in the wyhash family: fast on short keys, with the
// secret seed folded into every block.
std::uint64_t hash_bytes(const void* data, std::size_t len, std::uint64_t seed) {
    constexpr std::uint64_t k0 = 0xa0761d6478bd642fULL;
    constexpr std::uint64_t k1 = 0xe7037ed1a0b428dbULL;
    constexpr std::uint64_t k2 = 0x8ebc6af09c88c6e3ULL;
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint64_t h = seed ^ mix(seed ^ k0, k1) ^ len;
    std::size_t i = len;
    while (i >= 16) {
        h = mix(load64(p) ^ k1, load64(p + 8) ^ h);
        p += 16;
        i -= 16;
    }
    // The tail is 0 to 15 bytes: a 29-byte key leaves 13 after one block, 8 in a and 5 in b.
    std::uint64_t a = 0, b = 0;
    if (i >= 8) {
        a = load64(p);
        i -= 8;
        p += 8;
    }
    for (std::size_t j = 0; j < i; ++j) b |= static_cast<std::uint64_t>(p[j]) << (8 * j);
    // Trailing zero bytes do not change b, so the length must tell such keys apart.
    return mix(a ^ k2 ^ h, b ^ k1 ^ (len * k0));
}

}  // namespace lorvane::platform
