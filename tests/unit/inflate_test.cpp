// The inflate interface: every backend the build carries decodes the same
// raw deflate stream to the same bytes and CRC-32, however the input and the
// output are cut, and reports corrupt data as an error.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/inflate.hpp"
#include "test_support.hpp"

namespace lorvane::platform {
namespace {

// Feeds one deflate stream from a fixture to the streaming decoder in pieces of different sizes
// and compares the bytes, the CRC-32 and the end state. The list built here holds the backends
// present in the build, so the loops below skip a missing one without a failure. first_stream()
// cuts the compressed data out of the archive, and decode() feeds it piece by piece and gathers a
// Decoded. An Inflater keeps its state between calls, so the tests call reset() before giving it
// another stream.
std::vector<InflateBackend> backends() {
    std::vector<InflateBackend> out;
    for (auto b : {InflateBackend::Isal, InflateBackend::Zlib})
        if (inflate_backend_available(b)) out.push_back(b);
    return out;
}

// The raw deflate data of the first entry of deflated.zip (its local header
// is at offset 0; the sizes come from the manifest).
std::vector<std::uint8_t> first_stream(std::size_t& expected_size) {
    const auto zip = test::load_file(test::data_path("zip/deflated.zip"));
    const std::size_t name_len = zip[26] | zip[27] << 8;
    const std::size_t extra_len = zip[28] | zip[29] << 8;
    // The top byte is widened before its shift: as an int, a value of 0x80 or more shifted by 24
    // would turn negative and spread ones over the upper half of the size.
    const std::size_t csize = zip[18] | zip[19] << 8 | zip[20] << 16 | static_cast<std::size_t>(zip[21]) << 24;
    expected_size = 66335;
    // A local header has 30 fixed bytes, then the name and the extra field; with a name of 19
    // bytes and no extra field the data would start at 49.
    const std::size_t start = 30 + name_len + extra_len;
    return std::vector<std::uint8_t>(zip.begin() + static_cast<std::ptrdiff_t>(start),
                                     zip.begin() + static_cast<std::ptrdiff_t>(start + csize));
}

struct Decoded {
    std::vector<std::uint8_t> bytes;
    std::uint32_t crc = 0;
    bool finished = false;
    std::string error;
};

Decoded decode(Inflater& inf, const std::vector<std::uint8_t>& in, std::size_t in_step, std::size_t out_step) {
    Decoded d;
    std::size_t used = 0;
    std::vector<std::uint8_t> out(out_step);
    // The bound turns a decoder that stops advancing into a failed check instead of a hang. One
    // byte of output per call needs at least 66335 rounds, far below it.
    for (int guard = 0; guard < 10000000; ++guard) {
        const std::size_t n = std::min(in_step, in.size() - used);
        auto step = inf.inflate(std::span(in.data() + used, n), out);
        if (!step) {
            d.error = step.error().message;
            break;
        }
        used += step->consumed;
        d.bytes.insert(d.bytes.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(step->produced));
        if (step->finished) {
            d.finished = true;
            break;
        }
        // Used-up input alone does not end the loop, since output may still be pending; a round
        // that then moves nothing means a cut stream, left with finished false and no error.
        if (step->consumed == 0 && step->produced == 0 && used == in.size()) break;
    }
    d.crc = inf.crc32();
    return d;
}

TEST(Inflate, Crc32MatchesTheStandardCheckValue) {
    const std::string check = "123456789";
    const auto* p = reinterpret_cast<const std::uint8_t*>(check.data());
    EXPECT_EQ(crc32_update(0, std::span(p, 9)), 0xCBF43926u);
    // The first result seeds the second call, so a CRC over 4 bytes and then 5 equals the one over
    // all 9.
    EXPECT_EQ(crc32_update(crc32_update(0, std::span(p, 4)), std::span(p + 4, 5)), 0xCBF43926u);
    EXPECT_EQ(crc32_update(0, {}), 0u);
}

TEST(Inflate, BackendsAgreeHoweverTheStreamIsCut) {
    ASSERT_TRUE(inflate_backend_available(default_inflate_backend()));
    std::size_t size = 0;
    const auto stream = first_stream(size);
    for (const InflateBackend backend : backends()) {
        Inflater inf(backend);
        EXPECT_EQ(inf.backend(), backend);
        // The last pair still needs two output buffers, as 66335 bytes do not fit in 65536.
        for (const auto& [in_step, out_step] : {std::pair<std::size_t, std::size_t>{1 << 20, 1 << 20},
                                               {1, 1 << 20},
                                               {1 << 20, 1},
                                               {7, 13},
                                               {4096, 65536}}) {
            SCOPED_TRACE(std::string(inflate_backend_name(backend)) + " in " + std::to_string(in_step) +
                         " out " + std::to_string(out_step));
            inf.reset();
            const Decoded d = decode(inf, stream, in_step, out_step);
            EXPECT_EQ(d.error, "");
            EXPECT_TRUE(d.finished);
            ASSERT_EQ(d.bytes.size(), size);
            EXPECT_EQ(d.crc, 0x729b6f29u);
            EXPECT_EQ(crc32_update(0, d.bytes), 0x729b6f29u);
            EXPECT_EQ(inf.total_out(), size);
            EXPECT_EQ(std::string(d.bytes.begin(), d.bytes.begin() + 5), "<?xml");
        }
    }
}

TEST(Inflate, CorruptAndTruncatedStreams) {
    std::size_t size = 0;
    const auto stream = first_stream(size);
    for (const InflateBackend backend : backends()) {
        SCOPED_TRACE(inflate_backend_name(backend));
        Inflater inf(backend);
        // Block type 3 does not exist.
        const std::vector<std::uint8_t> bad_type = {0x07, 0x00};
        // The low three bits of 0x07 are set: bit 0 marks the final block, and bits 1 and 2 give
        // the type, 3.
        const Decoded bad = decode(inf, bad_type, 100, 100);
        EXPECT_NE(bad.error, "");
        EXPECT_FALSE(bad.finished);
        // A cut stream ends without its final block and without an error.
        inf.reset();
        const std::vector<std::uint8_t> cut(stream.begin(), stream.begin() + 500);
        const Decoded partial = decode(inf, cut, 100, 100);
        EXPECT_EQ(partial.error, "");
        EXPECT_FALSE(partial.finished);
        EXPECT_LT(partial.bytes.size(), size);
        // After reset the same decoder reads a whole stream again.
        inf.reset();
        EXPECT_EQ(decode(inf, stream, 1 << 20, 1 << 20).bytes.size(), size);
    }
}

TEST(Inflate, BackendNames) {
    EXPECT_EQ(inflate_backend_name(InflateBackend::Isal), "isa-l");
    EXPECT_EQ(inflate_backend_name(InflateBackend::Zlib), "zlib");
}

}  // namespace
}  // namespace lorvane::platform
