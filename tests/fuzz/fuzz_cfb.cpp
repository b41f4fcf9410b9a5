// Opens the input as a compound file and reads every directory entry by
// name, through the memory source.  Anything but an error value (a crash, a
// read past a buffer, a hang, an allocation beyond what the input holds)
// is a finding.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/cfb.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lorvane;
    platform::MemorySource source(std::vector<std::uint8_t>(data, data + size));
    auto file = open_compound_file(source, size);
    if (!file) {
        (void)file.error().message();
        return 0;
    }
    // Copy the names: reading never changes the directory, but the fuzzer
    // should not depend on that.
    std::vector<std::string> names;
    for (const Directory& d : file->directory) names.push_back(d.name);
    for (const std::string& name : names) {
        if (!cfb_has_entry(*file, name)) __builtin_trap();
        auto stream = read_cfb_stream(*file, name, source);
        if (!stream) (void)stream.error().message();
    }
    (void)read_cfb_stream(*file, "Workbook", source);
    return 0;
}
