#include "core/shared_string.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>

namespace lorvane {

// One allocation: this header, then the bytes and a NUL.
struct SharedString::Block {
    std::atomic<std::uint64_t> refs;
    std::size_t size;

    char* chars() noexcept { return reinterpret_cast<char*>(this + 1); }
};

namespace {

void retain(std::atomic<std::uint64_t>& refs) noexcept {
    refs.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void SharedString::release() noexcept {
    if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block_->~Block();
        ::operator delete(block_);
    }
    block_ = nullptr;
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
    return block_ ? std::string_view(block_->chars(), block_->size) : std::string_view();
}

const char* SharedString::data() const noexcept { return block_ ? block_->chars() : ""; }

std::size_t SharedString::size() const noexcept { return block_ ? block_->size : 0; }

std::size_t SharedString::use_count() const noexcept {
    return block_ ? static_cast<std::size_t>(block_->refs.load(std::memory_order_relaxed)) : 0;
}

}  // namespace lorvane
