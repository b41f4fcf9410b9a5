#pragma once
// A seeded hasher for hash maps whose keys come from files (part names,
// sheet names, custom property names).  The seed is drawn once per process
// from the system random source, so a file cannot be built to collide keys
// for every run; nothing whose order matters may come from iterating such a
// map.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace lorvane::platform {

// The process-wide seed (drawn on first use).
std::uint64_t hash_seed();

std::uint64_t hash_bytes(const void* data, std::size_t len, std::uint64_t seed);

struct TextHash {
    using is_transparent = void;
    TextHash() : seed_(hash_seed()) {}
    std::size_t operator()(std::string_view s) const {
        return static_cast<std::size_t>(hash_bytes(s.data(), s.size(), seed_));
    }
    std::size_t operator()(const std::string& s) const { return (*this)(std::string_view(s)); }
    std::size_t operator()(const char* s) const { return (*this)(std::string_view(s)); }

private:
    std::uint64_t seed_;
};

struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, TextEqual>;
using TextSet = std::unordered_set<std::string, TextHash, TextEqual>;

}  // namespace lorvane::platform
