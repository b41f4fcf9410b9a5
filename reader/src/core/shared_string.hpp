#pragma once
// SharedString: an immutable UTF-8 text whose storage is shared by reference
// counting.  The workbook's shared-strings table is a list of them, and a
// cell that shows a shared string holds another reference to the same
// storage instead of a copy of its text.  A reference keeps the text alive on
// its own, so a cell never depends on the table (or the reader) that its
// text came from.  The count is atomic: ranges may be released by one
// thread while another reader thread shares the same strings.

#include <cstddef>
#include <string_view>
#include <vector>

namespace lorvane {

class SharedString {
public:
    // The empty text; allocates nothing.
    SharedString() noexcept = default;
    // A new storage holding a copy of the text (none for the empty text).
    explicit SharedString(std::string_view text);

    SharedString(const SharedString& other) noexcept;
    SharedString(SharedString&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    SharedString& operator=(const SharedString& other) noexcept;
    SharedString& operator=(SharedString&& other) noexcept;
    ~SharedString();

    std::string_view view() const noexcept;
    // NUL-terminated, never null.
    const char* data() const noexcept;
    std::size_t size() const noexcept;
    bool empty() const noexcept { return block_ == nullptr; }

    // The storage's address, the same for every copy of one text and null
    // for the empty text: lets a consumer convert each shared text once.
    const void* identity() const noexcept { return block_; }
    // References to this storage, 0 for the empty text (for tests).
    std::size_t use_count() const noexcept;

    friend bool operator==(const SharedString& a, const SharedString& b) noexcept {
        return a.view() == b.view();
    }

private:
    struct Block;
    void release() noexcept;

    Block* block_ = nullptr;
};

// The shared-strings table of a workbook, indexed by shared-string number.
using SharedStrings = std::vector<SharedString>;

}  // namespace lorvane
