#include "core/shared_string.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/memory.hpp"

namespace lorvane {

namespace {

// An arena's chunks: aligned to their size, so a block finds its chunk's
// header by masking its address.  The header counts the blocks cut from
// the chunk that are alive, plus one while the arena still cuts from it.
constexpr std::size_t chunk_size = 64 * 1024;
constexpr std::align_val_t chunk_alignment{chunk_size};
// Longer texts get an allocation of their own.
constexpr std::size_t max_chunk_text = chunk_size / 8;

// PERF: an arena that has cut this many chunks on its own (2 MiB of texts)
// takes later chunks from slabs of 2 MiB, aligned and offered huge pages: a
// table of tens of megabytes then costs a few dozen page faults instead of
// thousands.  A small table never takes a slab (nor its 2 MiB).  A slab is
// freed when its last chunk is, and it is not freed while its arena still
// cuts chunks from it.
constexpr std::size_t slab_size = std::size_t{2} << 20;
constexpr std::align_val_t slab_alignment{slab_size};
constexpr std::size_t chunks_per_slab = slab_size / chunk_size;
constexpr std::size_t chunks_before_slabs = chunks_per_slab;

struct ChunkHeader {
    std::atomic<std::uint64_t> live;
    // In a slab's first chunk: the slab's chunks not yet released, plus one
    // while the arena cuts from the slab.
    std::atomic<std::uint64_t> slab_live;
    unsigned char* slab;  // the slab the chunk lies in; null for a chunk of its own
};
constexpr std::size_t first_block_offset = (sizeof(ChunkHeader) + 7) & ~std::size_t{7};

void release_slab(unsigned char* slab) noexcept {
    auto* first = reinterpret_cast<ChunkHeader*>(slab);
    if (first->slab_live.fetch_sub(1, std::memory_order_acq_rel) == 1) ::operator delete(slab, slab_alignment);
}

// A count of 1 is the caller's own: nothing else can raise it (the arena
// holds one while it cuts from the chunk), so the last release needs no
// atomic write.
void release_chunk(unsigned char* chunk) noexcept {
    auto* header = reinterpret_cast<ChunkHeader*>(chunk);
    if (header->live.load(std::memory_order_acquire) == 1 ||
        header->live.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (header->slab != nullptr)
            release_slab(header->slab);  // the first chunk's header lives as long as its slab
        else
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

SharedStringArena::~SharedStringArena() { drop(); }

SharedStringArena::SharedStringArena(SharedStringArena&& other) noexcept
    : chunk_(std::exchange(other.chunk_, nullptr)),
      used_(std::exchange(other.used_, 0)),
      slab_(std::exchange(other.slab_, nullptr)),
      slab_used_(std::exchange(other.slab_used_, 0)),
      chunks_(std::exchange(other.chunks_, 0)) {}

SharedStringArena& SharedStringArena::operator=(SharedStringArena&& other) noexcept {
    if (this != &other) {
        drop();
        chunk_ = std::exchange(other.chunk_, nullptr);
        used_ = std::exchange(other.used_, 0);
        slab_ = std::exchange(other.slab_, nullptr);
        slab_used_ = std::exchange(other.slab_used_, 0);
        chunks_ = std::exchange(other.chunks_, 0);
    }
    return *this;
}

void SharedStringArena::drop_chunk() noexcept {
    if (chunk_) release_chunk(chunk_);
    chunk_ = nullptr;
    used_ = 0;
}

void SharedStringArena::drop() noexcept {
    drop_chunk();
    if (slab_) release_slab(slab_);
    slab_ = nullptr;
    slab_used_ = 0;
}

void SharedStringArena::new_chunk() {
    drop_chunk();
    unsigned char* chunk = nullptr;
    unsigned char* slab = nullptr;
    if (chunks_ >= chunks_before_slabs) {
        if (slab_ == nullptr || slab_used_ == chunks_per_slab) {
            if (slab_) release_slab(slab_);
            slab_ = nullptr;
            slab_ = static_cast<unsigned char*>(::operator new(slab_size, slab_alignment));
            platform::advise_huge_pages(slab_, slab_size);
            slab_used_ = 0;
            new (slab_) ChunkHeader{{0}, {1}, slab_};
        }
        slab = slab_;
        chunk = slab_ + slab_used_ * chunk_size;
        auto* first = reinterpret_cast<ChunkHeader*>(slab_);
        first->slab_live.fetch_add(1, std::memory_order_relaxed);
        if (slab_used_ == 0)
            first->live.store(1, std::memory_order_relaxed);
        else
            new (chunk) ChunkHeader{{1}, {0}, slab};
        ++slab_used_;
    } else {
        chunk = static_cast<unsigned char*>(::operator new(chunk_size, chunk_alignment));
        new (chunk) ChunkHeader{{1}, {0}, nullptr};
    }
    ++chunks_;
    chunk_ = chunk;
    used_ = first_block_offset;
}

SharedString SharedStringArena::make(std::string_view text) {
    if (text.empty()) return SharedString();
    if (text.size() > max_chunk_text) return SharedString(text);
    const std::size_t need = (sizeof(SharedString::Block) + text.size() + 1 + 7) & ~std::size_t{7};
    if (!chunk_ || chunk_size - used_ < need) new_chunk();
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
