#include "core/shared_string.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

namespace lorvane {

// One allocation, or a piece of an arena's chunk: this header, then the
// bytes and a NUL.  The top bit of `bits` says the block lies in a chunk;
// the rest is the text's size.
struct SharedString::Block {
    std::atomic<std::uint64_t> refs;
    std::uint64_t bits;

    static constexpr std::uint64_t in_chunk = std::uint64_t{1} << 63;

    std::size_t size() const noexcept { return static_cast<std::size_t>(bits & ~in_chunk); }
    char* chars() noexcept { return reinterpret_cast<char*>(this + 1); }
};

namespace {

void retain(std::atomic<std::uint64_t>& refs) noexcept {
    refs.fetch_add(1, std::memory_order_relaxed);
}

// An arena's chunks: aligned to their size, so a block finds its chunk's
// header by masking its address.  The header counts the blocks cut from
// the chunk that are alive, plus one while the arena still cuts from it.
constexpr std::size_t chunk_size = 64 * 1024;
constexpr std::align_val_t chunk_alignment{chunk_size};
// Longer texts get an allocation of their own.
constexpr std::size_t max_chunk_text = chunk_size / 8;

struct ChunkHeader {
    std::atomic<std::uint64_t> live;
};
constexpr std::size_t first_block_offset = (sizeof(ChunkHeader) + 7) & ~std::size_t{7};

void release_chunk(unsigned char* chunk) noexcept {
    auto* header = reinterpret_cast<ChunkHeader*>(chunk);
    if (header->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        header->~ChunkHeader();
        ::operator delete(chunk, chunk_alignment);
    }
}

}  // namespace

void SharedString::release() noexcept {
    if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        const bool in_chunk = block_->bits & Block::in_chunk;
        block_->~Block();
        if (in_chunk) {
            const auto address = reinterpret_cast<std::uintptr_t>(block_);
            release_chunk(reinterpret_cast<unsigned char*>(address & ~std::uintptr_t{chunk_size - 1}));
        } else {
            ::operator delete(block_);
        }
    }
    block_ = nullptr;
}

SharedStringArena::~SharedStringArena() { drop_chunk(); }

SharedStringArena& SharedStringArena::operator=(SharedStringArena&& other) noexcept {
    if (this != &other) {
        drop_chunk();
        chunk_ = other.chunk_;
        used_ = other.used_;
        other.chunk_ = nullptr;
        other.used_ = 0;
    }
    return *this;
}

void SharedStringArena::drop_chunk() noexcept {
    if (chunk_) release_chunk(chunk_);
    chunk_ = nullptr;
    used_ = 0;
}

SharedString SharedStringArena::make(std::string_view text) {
    if (text.empty()) return SharedString();
    if (text.size() > max_chunk_text) return SharedString(text);
    const std::size_t need = (sizeof(SharedString::Block) + text.size() + 1 + 7) & ~std::size_t{7};
    if (!chunk_ || chunk_size - used_ < need) {
        drop_chunk();
        chunk_ = static_cast<unsigned char*>(::operator new(chunk_size, chunk_alignment));
        new (chunk_) ChunkHeader{{1}};
        used_ = first_block_offset;
    }
    auto* block = new (chunk_ + used_) SharedString::Block{{1}, text.size() | SharedString::Block::in_chunk};
    std::memcpy(block->chars(), text.data(), text.size());
    block->chars()[text.size()] = '\0';
    used_ += need;
    reinterpret_cast<ChunkHeader*>(chunk_)->live.fetch_add(1, std::memory_order_relaxed);
    return SharedString(block);
}

SharedString::SharedString(std::string_view text) {
    if (text.empty()) return;
    void* raw = ::operator new(sizeof(Block) + text.size() + 1);
    block_ = new (raw) Block{{1}, text.size()};
    std::memcpy(block_->chars(), text.data(), text.size());
    block_->chars()[text.size()] = '\0';
}

SharedString::SharedString(const SharedString& other) noexcept : block_(other.block_) {
    if (block_) retain(block_->refs);
}

SharedString& SharedString::operator=(const SharedString& other) noexcept {
    if (other.block_) retain(other.block_->refs);
    release();
    block_ = other.block_;
    return *this;
}

SharedString& SharedString::operator=(SharedString&& other) noexcept {
    if (this != &other) {
        release();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

SharedString::~SharedString() { release(); }

std::string_view SharedString::view() const noexcept {
    return block_ ? std::string_view(block_->chars(), block_->size()) : std::string_view();
}

const char* SharedString::data() const noexcept { return block_ ? block_->chars() : ""; }

std::size_t SharedString::size() const noexcept { return block_ ? block_->size() : 0; }

std::size_t SharedString::use_count() const noexcept {
    return block_ ? static_cast<std::size_t>(block_->refs.load(std::memory_order_relaxed)) : 0;
}

}  // namespace lorvane
