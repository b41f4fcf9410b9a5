#include "core/shared_string.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

namespace lorvane {

namespace {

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

void SharedString::free_block(Block* block) noexcept {
    const bool in_chunk = block->bits & Block::in_chunk;
    block->~Block();
    if (in_chunk) {
        const auto address = reinterpret_cast<std::uintptr_t>(block);
        release_chunk(reinterpret_cast<unsigned char*>(address & ~std::uintptr_t{chunk_size - 1}));
    } else {
        ::operator delete(block);
    }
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
    auto* block = new (chunk_ + used_)
        SharedString::Block{{1}, SharedString::Block::describe(text) | SharedString::Block::in_chunk};
    std::memcpy(block->chars(), text.data(), text.size());
    block->chars()[text.size()] = '\0';
    used_ += need;
    reinterpret_cast<ChunkHeader*>(chunk_)->live.fetch_add(1, std::memory_order_relaxed);
    return SharedString(block);
}

SharedString::SharedString(std::string_view text) {
    if (text.empty()) return;
    void* raw = ::operator new(sizeof(Block) + text.size() + 1);
    block_ = new (raw) Block{{1}, Block::describe(text)};
    std::memcpy(block_->chars(), text.data(), text.size());
    block_->chars()[text.size()] = '\0';
}

}  // namespace lorvane
