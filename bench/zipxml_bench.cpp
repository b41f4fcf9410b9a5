// Throughput of the ZIP + inflate + XML road on one part of a workbook, in
// MB/s of decompressed XML, all stages in one run:
//   - inflate alone through our ZIP reader, with each backend the build has;
//   - inflate + tokenize (every event handed out and looked at), with the
//     default backend, from a file and from memory, and tokenize alone on
//     the XML already in memory;
//   - `unzip -p` of the same part into /dev/null, as the floor a command-line
//     user knows.
// Each figure is the median of --repeat runs.  With --stage, one stage runs
// once and nothing is printed, for timing the whole process from outside.
//
//   zipxml_bench FILE.xlsx [--part NAME] [--repeat N] [--stage inflate|tokenize]

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/byte_source.hpp"
#include "platform/inflate.hpp"
#include "platform/xml.hpp"
#include "platform/zip.hpp"

extern char** environ;

namespace {

using namespace lorvane::platform;
using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "zipxml_bench: %s\n", what.c_str());
    std::exit(2);
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    auto src = FileSource::open(path);
    if (!src) die(path + ": " + src.error().message());
    std::vector<std::uint8_t> bytes;
    if (!src.value()->read_to_end(bytes)) die(path + ": read failed");
    return bytes;
}

std::unique_ptr<ByteSource> open_source(const std::string& path, const std::vector<std::uint8_t>* memory) {
    if (memory) return std::make_unique<MemorySource>(*memory);
    auto src = FileSource::open(path);
    if (!src) die(path + ": " + src.error().message());
    return std::move(src).value();
}

ZipArchive open_zip(const std::string& path, const std::vector<std::uint8_t>* memory, InflateBackend backend) {
    auto zip = ZipArchive::open(open_source(path, memory), ZipOptions{backend});
    if (!zip) die(path + ": " + zip.error().message());
    return std::move(zip).value();
}

// Inflate only: the entry read to its end through a 64 KiB buffer.
std::uint64_t inflate_only(const std::string& path, const std::string& part, InflateBackend backend) {
    ZipArchive zip = open_zip(path, nullptr, backend);
    auto reader = zip.open_entry(part);
    if (!reader) die(part + ": " + reader.error().message());
    std::vector<std::uint8_t> buf(64 * 1024);
    std::uint64_t total = 0;
    for (;;) {
        auto n = reader.value()->read(buf);
        if (!n) die("read: " + n.error().message());
        if (n.value() == 0) return total;
        total += n.value();
    }
}

// Every event, each one's kind and views read; returns a count of what was
// seen (and keeps the compiler honest).  What a reader then does with the
// events (comparing local names, parsing numbers) is the reader's cost.
std::uint64_t consume(XmlReader& xml) {
    std::uint64_t events = 0, bytes = 0;
    for (;;) {
        auto next = xml.next();
        if (!next) die("xml: " + next.error().message());
        const XmlEvent* ev = next.value();
        if (ev->kind == XmlEventKind::Eof) return events + (bytes & 1);
        ++events;
        bytes += ev->name.size() + ev->attrs.size() + ev->text.size();
    }
}

// Inflate + tokenize.
std::uint64_t tokenize(const std::string& path, const std::vector<std::uint8_t>* memory, const std::string& part) {
    ZipArchive zip = open_zip(path, memory, default_inflate_backend());
    auto reader = zip.open_entry(part);
    if (!reader) die(part + ": " + reader.error().message());
    XmlReader xml(std::move(reader).value());
    return consume(xml);
}

// `unzip -p FILE PART` with its output thrown away; no shell is involved.
void unzip_to_null(const std::string& path, const std::string& part) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {"unzip", "-p", path, part};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "unzip", &actions, nullptr, argv.data(), environ) != 0) die("cannot run unzip");
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("unzip failed");
}

double median_seconds(int repeat, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        const auto t0 = Clock::now();
        run();
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "usage: zipxml_bench FILE.xlsx [--part NAME] [--repeat N] [--stage inflate|tokenize]";
    std::string path, part = "xl/worksheets/sheet1.xml", stage;
    int repeat = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--part" && i + 1 < argc) {
            part = argv[++i];
        } else if (a == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--stage" && i + 1 < argc) {
            stage = argv[++i];
        } else if (path.empty() && a[0] != '-') {
            path = a;
        } else {
            die(usage);
        }
    }
    if (path.empty()) die(usage);
    if (stage == "inflate") return inflate_only(path, part, default_inflate_backend()) == 0;
    if (stage == "tokenize") return tokenize(path, nullptr, part) == 0;
    if (!stage.empty()) die(usage);

    const std::uint64_t xml_bytes = inflate_only(path, part, default_inflate_backend());
    const double mb = static_cast<double>(xml_bytes) / 1e6;
    std::printf("%s: %s, %.1f MB of XML, median of %d runs\n", path.c_str(), part.c_str(), mb, repeat);
    auto report = [&](const std::string& label, double seconds) {
        std::printf("  %-38s %8.1f ms %8.0f MB/s\n", label.c_str(), seconds * 1e3, mb / seconds);
        return mb / seconds;
    };

    double isal_inflate = 0;
    for (const InflateBackend b : {InflateBackend::Isal, InflateBackend::Zlib}) {
        if (!inflate_backend_available(b)) continue;
        const double s = median_seconds(repeat, [&] {
            if (inflate_only(path, part, b) != xml_bytes) die("inflated sizes differ");
        });
        const double rate = report("inflate alone (" + std::string(inflate_backend_name(b)) + ")", s);
        if (b == InflateBackend::Isal) isal_inflate = rate;
    }
    std::uint64_t sink = 0;
    const std::string backend(inflate_backend_name(default_inflate_backend()));
    const double tok = report("inflate + tokenize (" + backend + ", file)",
                              median_seconds(repeat, [&] { sink += tokenize(path, nullptr, part); }));
    const auto memory = read_file(path);
    report("inflate + tokenize (" + backend + ", memory)",
           median_seconds(repeat, [&] { sink += tokenize(path, &memory, part); }));
    auto zip = open_zip(path, &memory, default_inflate_backend());
    const auto xml_text = zip.read_entry(part);
    if (!xml_text) die(part + ": " + xml_text.error().message());
    report("tokenize alone (XML in memory)", median_seconds(repeat, [&] {
               XmlReader xml(std::span<const std::uint8_t>(xml_text.value()));
               sink += consume(xml);
           }));
    const double unzip = report("unzip -p > /dev/null", median_seconds(repeat, [&] { unzip_to_null(path, part); }));

    std::printf("  inflate + tokenize: %.2fx unzip -p", tok / unzip);
    if (isal_inflate > 0) std::printf(", %.0f%% of ISA-L inflate alone", 100 * tok / isal_inflate);
    std::printf("  (%llu)\n", static_cast<unsigned long long>(sink % 10));
    return 0;
}
