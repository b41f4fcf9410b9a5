// Opens the input as a ZIP archive, lists it and reads every entry, through
// an in-memory source and through one that yields a few bytes at a time;
// the two must agree on every name, byte and error.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/zip.hpp"
#include "test_support.hpp"

namespace {

using namespace lorvane::platform;

std::string walk(std::unique_ptr<ByteSource> source) {
    auto opened = ZipArchive::open(std::move(source));
    if (!opened) return "open: " + opened.error().message();
    ZipArchive& zip = opened.value();
    std::string out = "comment " + std::string(zip.comment()) + "\n";
    for (std::size_t i = 0; i < zip.size(); ++i) {
        const ZipEntry& e = zip.entries()[i];
        out += e.name + "|" + e.raw_name + "\n";
        // Lookup by name finds this entry or a later one of the same name.
        const std::size_t found = zip.index_of(e.name);
        if (found == SIZE_MAX || found < i || zip.entries()[found].name != e.name) std::abort();
        auto reader = zip.open_entry(i);
        if (!reader) {
            out += "open entry: " + reader.error().message() + "\n";
            continue;
        }
        std::vector<std::uint8_t> data;
        auto got = reader.value()->read_to_end(data, 8u << 20);
        out += got ? "read " + std::to_string(data.size()) + " crc " +
                         std::to_string(crc32_update(0, data))
                   : "read: " + got.error().message();
        out += "\n";
        auto limited = zip.read_entry(i, 4096);
        out += limited ? "limited ok\n" : "limited: " + limited.error().message() + "\n";
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    const std::string memory = walk(std::make_unique<MemorySource>(bytes));
    const std::size_t step = size ? 1 + data[size - 1] % 61 : 1;
    const std::string trickle = walk(std::make_unique<lorvane::test::TrickleSource>(bytes, step));
    if (memory != trickle) std::abort();
    return 0;
}
