#pragma once
// SharedString: an immutable UTF-8 text whose storage is shared by reference
// counting.  The workbook's shared-strings table is a list of them, and a
// cell that shows a shared string holds another reference to the same
// storage instead of a copy of its text.  A reference keeps the text alive on
// its own, so a cell never depends on the table (or the reader) that its
// text came from.  The count is atomic: ranges may be released by one
// thread while another reader thread shares the same strings.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/utf8.hpp"

namespace lorvane {

class SharedString {
public:
    // The empty text; allocates nothing.
    SharedString() noexcept = default;
    // A new storage holding a copy of the text (none for the empty text).
    explicit SharedString(std::string_view text);

    // PERF: copies, releases and views are inline; a sheet of shared
    // strings makes and drops a reference per cell.
    SharedString(const SharedString& other) noexcept : block_(other.block_) { retain(); }
    SharedString(SharedString&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    SharedString& operator=(const SharedString& other) noexcept {
        other.retain();
        release();
        block_ = other.block_;
        return *this;
    }
    SharedString& operator=(SharedString&& other) noexcept {
        if (this != &other) {
            release();
            block_ = other.block_;
            other.block_ = nullptr;
        }
        return *this;
    }
    ~SharedString() { release(); }

    std::string_view view() const noexcept {
        return block_ ? std::string_view(block_->chars(), block_->size()) : std::string_view();
    }
    // NUL-terminated, never null.
    const char* data() const noexcept { return block_ ? block_->chars() : ""; }
    std::size_t size() const noexcept { return block_ ? block_->size() : 0; }
    bool empty() const noexcept { return block_ == nullptr; }
    // The widest character, found once when the storage was made (Unknown
    // for text that is not well-formed UTF-8).  PERF: lets a consumer build
    // its own string form without decoding the text first.
    platform::TextWidth width() const noexcept {
        return block_ ? block_->width() : platform::TextWidth::Ascii;
    }

    // The storage's address, the same for every copy of one text and null
    // for the empty text: lets a consumer convert each shared text once.
    const void* identity() const noexcept { return block_; }
    // References to this storage, 0 for the empty text (for tests).
    std::size_t use_count() const noexcept {
        return block_ ? static_cast<std::size_t>(block_->refs.load(std::memory_order_relaxed)) : 0;
    }

    friend bool operator==(const SharedString& a, const SharedString& b) noexcept {
        return a.view() == b.view();
    }

private:
    friend class SharedStringArena;

    // One allocation, or a piece of an arena's chunk: this header, then the
    // bytes and a NUL.  The top bit of `bits` says the block lies in a
    // chunk, the three below it hold the text's width; the rest is its size.
    struct Block {
        std::atomic<std::uint64_t> refs;
        std::uint64_t bits;

        static constexpr std::uint64_t in_chunk = std::uint64_t{1} << 63;
        static constexpr unsigned width_shift = 60;
        static constexpr std::uint64_t size_mask = (std::uint64_t{1} << width_shift) - 1;

        // The size and width bits of a text.
        static std::uint64_t describe(std::string_view text) noexcept {
            return text.size() | std::uint64_t{static_cast<std::uint8_t>(platform::utf8_width(text))} << width_shift;
        }
        std::size_t size() const noexcept { return static_cast<std::size_t>(bits & size_mask); }
        platform::TextWidth width() const noexcept {
            return static_cast<platform::TextWidth>((bits >> width_shift) & 7);
        }
        const char* chars() const noexcept { return reinterpret_cast<const char*>(this + 1); }
        char* chars() noexcept { return reinterpret_cast<char*>(this + 1); }
    };

    explicit SharedString(Block* block) noexcept : block_(block) {}
    void retain() const noexcept {
        if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
    }
    // PERF: a storage whose one reference this is needs no atomic write to
    // be freed: no other thread holds a reference it could copy.  Most
    // texts of a sheet of distinct texts end that way, a million at a time.
    void release() noexcept {
        if (block_ && (block_->refs.load(std::memory_order_acquire) == 1 ||
                       block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1))
            free_block(block_);
        block_ = nullptr;
    }
    // Frees a block whose last reference is gone.
    static void free_block(Block* block) noexcept;

    Block* block_ = nullptr;
};

// Makes SharedStrings whose storage is cut from large blocks that many texts
// share.  PERF: a table of a million short texts then costs a few hundred
// allocations instead of a million, and its texts lie side by side.  Each
// text keeps its own reference count and lives as long as any copy of it;
// a block is freed with the last text cut from it (and the arena).  One
// thread makes texts with an arena; the texts are like any other.
class SharedStringArena {
public:
    SharedStringArena() noexcept = default;
    SharedStringArena(const SharedStringArena&) = delete;
    SharedStringArena& operator=(const SharedStringArena&) = delete;
    SharedStringArena(SharedStringArena&& other) noexcept;
    SharedStringArena& operator=(SharedStringArena&& other) noexcept;
    ~SharedStringArena();

    // The same text as SharedString(text) gives.
    SharedString make(std::string_view text);

private:
    void new_chunk();
    void drop_chunk() noexcept;
    void drop() noexcept;

    unsigned char* chunk_ = nullptr;  // the chunk texts are cut from
    std::size_t used_ = 0;
    unsigned char* slab_ = nullptr;  // the slab chunks are cut from, once the arena is large
    std::size_t slab_used_ = 0;      // its chunks handed out
    std::size_t chunks_ = 0;         // chunks cut so far
};

// The shared-strings table of a workbook, indexed by shared-string number.
using SharedStrings = std::vector<SharedString>;

}  // namespace lorvane
