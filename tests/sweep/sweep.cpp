// The truncation and corruption sweep: for a sample of workbook files of
// every format, each damaged copy that mutations.hpp plans is read by path
// (through the dispatch, chosen by the file's extension, as
// load_workbook(path) does), from memory as the path's format (the same
// reader over another source), and from bytes (every format tried in
// order, as load_workbook(file_like) does), each road walked whole
// (format_road.hpp).  Nothing may crash, hang or read past a buffer; the
// path and memory roads must answer the same, and the bytes road too
// whenever it opens the same format; and the heap may not grow past a
// small multiple of what the original file holds plus the ranges built.
//
//   sweep [--long] [--seconds N] [--files N] [--max-size BYTES] PATH...
//
// PATHs are files or folders (searched through; missing ones are passed
// over).  Files are taken by extension, sorted by path, and sampled evenly
// per format; the formats take turns file by file, so a run stopped by
// --seconds has swept every format.  The default depth fits CI; --long
// sweeps every prefix of files up to 16 KiB, three flips per offset and
// more files.  It ends with the count of inputs read; it exits non-zero on
// the first failure, naming the input and saving its bytes beside the
// temporary files (sweep-failure.bin).

#include <malloc.h>
#include <signal.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "dispatch.hpp"
#include "format_road.hpp"
#include "mutations.hpp"
#include "road_budget.hpp"
#include "ods/format.hpp"
#include "xls/format.hpp"
#include "xlsb/format.hpp"
#include "xlsx/format.hpp"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SWEEP_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SWEEP_SANITIZED 1
#endif
#ifdef SWEEP_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

// ---- Heap accounting: every allocation through operator new is counted, so
// the peak of one input's reads can be compared with what it holds.

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

void counted(void* p) {
    if (!p) return;
    const std::size_t now = live_bytes.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    std::size_t peak = peak_bytes.load();
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
}

void* allocate(std::size_t n, std::size_t align) {
    void* p = nullptr;
    if (align <= alignof(std::max_align_t)) p = std::malloc(n ? n : 1);
    else if (posix_memalign(&p, align, n ? n : 1) != 0) p = nullptr;
    counted(p);
    return p;
}

void release(void* p) noexcept {
    if (!p) return;
    live_bytes.fetch_sub(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) {
    if (void* p = allocate(n, 0)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = allocate(n, 0)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = allocate(n, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    if (void* p = allocate(n, static_cast<std::size_t>(a))) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n, 0); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace {

using namespace lorvane;
namespace fs = std::filesystem;
using sweep::Bytes;

// Ranges past this are not built (road_budget.hpp); the heap bound counts
// what is built.
constexpr std::uint64_t max_built_cells = std::uint64_t{1} << 22;
// Seconds one input may take on all its roads (sanitized, on a busy machine).
constexpr unsigned input_seconds = 120;

// ---- What is being read, for the report of a crash, a hang or a failure.

char current_label[1024];
const Bytes* current_input = nullptr;
char failure_path[4096];

void write_all(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Async-signal-safe: names the input and saves its bytes.
void report_current() {
    static const char head[] = "\nsweep: failed while reading ";
    write_all(2, head, sizeof head - 1);
    write_all(2, current_label, std::strlen(current_label));
    write_all(2, "\n", 1);
    if (current_input && failure_path[0]) {
        const int fd = ::open(failure_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            write_all(fd, current_input->data(), current_input->size());
            ::close(fd);
            static const char saved[] = "sweep: its bytes are in ";
            write_all(2, saved, sizeof saved - 1);
            write_all(2, failure_path, std::strlen(failure_path));
            write_all(2, "\n", 1);
        }
    }
}

void on_signal(int sig) {
    if (sig == SIGALRM) {
        static const char hang[] = "\nsweep: an input took too long (a hang)";
        write_all(2, hang, sizeof hang - 1);
    }
    report_current();
    signal(sig, SIG_DFL);
    raise(sig == SIGALRM ? SIGABRT : sig);
}

[[noreturn]] void fail_input(const std::string& why) {
    std::fprintf(stderr, "sweep: %s\n", why.c_str());
    report_current();
    std::exit(1);
}

// ---- The files.

struct Format {
    WorkbookFormat format;
    const FormatEntry* entry;
    const char* name;
};

constexpr Format formats[] = {
    {WorkbookFormat::Xls, &xls::format, "xls"},
    {WorkbookFormat::Xlsx, &xlsx::format, "xlsx"},
    {WorkbookFormat::Xlsb, &xlsb::format, "xlsb"},
    {WorkbookFormat::Ods, &ods::format, "ods"},
};

std::optional<std::size_t> format_of(const fs::path& p) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ext == ".xls" || ext == ".xla") return 0;
    if (ext == ".xlsx" || ext == ".xlsm" || ext == ".xlam") return 1;
    if (ext == ".xlsb") return 2;
    if (ext == ".ods") return 3;
    return std::nullopt;
}

Bytes load(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// ---- One input on all roads.

struct Tally {
    std::uint64_t inputs = 0, opened = 0, skipped_large = 0, bytes_differs = 0;
    double worst_ratio = 0;
    std::string worst_label;
};

testing::RoadAnswer walk(Result<WorkbookReader, WorkbookError> opened, const Bytes& bytes) {
    if (!opened) return testing::walk_dispatched(std::move(opened));
    auto budget = testing::budget_for(opened->format(), bytes, max_built_cells);
    if (!budget) fail_input("an xls workbook too large to build was opened");
    return testing::walk_dispatched(std::move(opened), *budget);
}

std::string with_format(std::size_t f, const std::string& text) {
    return "format " + std::to_string(static_cast<int>(formats[f].format)) + "\n" + text;
}

// The heap an input may take: a multiple of what the original holds (its
// bytes, and what its ZIP parts inflate to), the cells built, and a fixed
// working set.
std::uint64_t heap_bound(std::uint64_t content_bytes, std::uint64_t largest_range) {
    return 16 * content_bytes + 64 * largest_range + (std::uint64_t{48} << 20);
}

void read_input(const Bytes& bytes, std::size_t f, const fs::path& original, std::uint64_t content_bytes,
                const fs::path& scratch, Tally& tally) {
    current_input = &bytes;
    ++tally.inputs;
    // An xls workbook builds every sheet at open: one whose cells span a
    // large rectangle is not read (legitimate memory, not a finding).
    if (!testing::xls_cells_fit(bytes, max_built_cells)) {
        ++tally.skipped_large;
        return;
    }
    const fs::path path = scratch / ("input" + original.extension().string());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    alarm(input_seconds);
    const std::size_t base = live_bytes.load();
    peak_bytes.store(base);

    const testing::RoadAnswer by_path = walk(open_auto_by_path(path.string()), bytes);
    const Format& format = formats[f];
    // The dispatch compares extensions exactly.
    const std::string extension = original.extension().string();
    bool known_extension = false;
    for (const std::string_view e : format.entry->extensions)
        if (!extension.empty() && e == std::string_view(extension).substr(1)) known_extension = true;
    std::optional<testing::RoadAnswer> memory;
    if (known_extension) {
        auto budget = testing::budget_for(format.format, bytes, max_built_cells);
        memory = testing::walk_format(*format.entry, std::make_unique<platform::MemorySource>(bytes),
                                      budget.value_or(testing::RoadBudget{}));
        const bool opened = by_path.text.rfind("format ", 0) == 0;
        const std::string expected = opened ? with_format(f, memory->text) : memory->text;
        if (by_path.text != expected)
            fail_input("the path and memory roads answer differently:\n--- path\n" + by_path.text +
                       "--- memory\n" + memory->text);
    }
    const testing::RoadAnswer from_bytes =
        walk(open_auto_from_bytes(std::make_shared<const Bytes>(bytes)), bytes);
    const bool path_opened = by_path.text.rfind("format ", 0) == 0;
    if (!known_extension) {
        // Without a known extension the path road tries every format in the
        // order the bytes road does.
        if (from_bytes != by_path)
            fail_input("the path and bytes roads answer differently:\n--- path\n" + by_path.text + "--- bytes\n" +
                       from_bytes.text);
    } else if (path_opened) {
        if (from_bytes.text.rfind(with_format(f, ""), 0) == 0) {
            if (from_bytes != by_path)
                fail_input("the path and bytes roads opened the same format and answer differently:\n--- path\n" +
                           by_path.text + "--- bytes\n" + from_bytes.text);
        } else {
            // Another format took the bytes first, or none did.
            ++tally.bytes_differs;
        }
    }
    alarm(0);
    if (path_opened) ++tally.opened;

    const std::uint64_t largest = std::max({by_path.largest_range, from_bytes.largest_range,
                                            memory ? memory->largest_range : 0});
    const std::uint64_t used = peak_bytes.load() - base;
    const std::uint64_t bound = heap_bound(content_bytes, largest);
    const double ratio = static_cast<double>(used) / static_cast<double>(bound);
    if (ratio > tally.worst_ratio) {
        tally.worst_ratio = ratio;
        tally.worst_label = current_label;
    }
    if (used > bound)
        fail_input("the heap grew to " + std::to_string(used) + " bytes, past the bound of " +
                   std::to_string(bound) + " (file content " + std::to_string(content_bytes) + " bytes, " +
                   std::to_string(largest) + " cells built)");
    current_input = nullptr;
}

// What the original holds: its bytes, or what its ZIP parts inflate to.
std::uint64_t content_of(const Bytes& file) {
    std::uint64_t total = file.size();
    auto zip = platform::ZipArchive::open(std::make_unique<platform::MemorySource>(file));
    if (!zip) return total;
    for (const platform::ZipEntry& e : zip->entries()) total += std::min<std::uint64_t>(e.uncompressed_size, 1u << 30);
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    bool long_mode = false;
    double seconds = 0;
    std::size_t files_per_format = 0;
    std::uint64_t max_size = 0;
    std::vector<fs::path> roots;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--long") long_mode = true;
        else if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (a == "--files" && i + 1 < argc) files_per_format = std::strtoul(argv[++i], nullptr, 10);
        else if (a == "--max-size" && i + 1 < argc) max_size = std::strtoull(argv[++i], nullptr, 10);
        else roots.emplace_back(a);
    }
    sweep::Depth depth;
    if (long_mode) {
        depth = {16384, 4096, 4096, 4096, 1024, 3};
        if (!files_per_format) files_per_format = 30;
        if (!max_size) max_size = 256 * 1024;
    } else {
        depth = {0, 128, 96, 64, 32, 1};
        if (!files_per_format) files_per_format = 12;
        if (!max_size) max_size = 24 * 1024;
    }

    std::vector<std::vector<fs::path>> by_format(std::size(formats));
    for (const fs::path& root : roots) {
        std::error_code ec;
        if (fs::is_regular_file(root, ec)) {
            if (auto f = format_of(root)) by_format[*f].push_back(root);
            continue;
        }
        if (!fs::is_directory(root, ec)) continue;
        for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            const auto f = format_of(it->path());
            if (f && it->file_size(ec) <= max_size && it->file_size(ec) > 0) by_format[*f].push_back(it->path());
        }
    }
    std::vector<std::vector<fs::path>> sample(std::size(formats));
    for (std::size_t f = 0; f < std::size(formats); ++f) {
        auto& all = by_format[f];
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        const std::size_t n = std::min(all.size(), files_per_format);
        for (std::size_t i = 0; i < n; ++i) sample[f].push_back(all[i * all.size() / n]);
        if (sample[f].empty()) {
            std::fprintf(stderr, "sweep: no %s file to sweep\n", formats[f].name);
            return 1;
        }
    }

    const fs::path scratch = fs::temp_directory_path() / ("lorvane-sweep-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    std::snprintf(failure_path, sizeof failure_path, "%s", (scratch / "sweep-failure.bin").c_str());
    for (const int sig : {SIGALRM, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) signal(sig, on_signal);
#ifdef SWEEP_SANITIZED
    __sanitizer_set_death_callback(report_current);
#endif

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    Tally tally;
    std::vector<std::uint64_t> per_format(std::size(formats), 0);
    std::size_t files_swept = 0;
    bool stopped = false;
    for (std::size_t round = 0; !stopped; ++round) {
        bool any = false;
        for (std::size_t f = 0; f < std::size(formats) && !stopped; ++f) {
            if (round >= sample[f].size()) continue;
            any = true;
            const fs::path& path = sample[f][round];
            auto content = std::make_shared<const Bytes>(load(path));
            const std::uint64_t content_bytes = content_of(*content);
            const auto mutations = sweep::plan(content, depth);
            for (const sweep::Mutation& m : mutations) {
                if (seconds > 0 && elapsed() > seconds) {
                    stopped = true;
                    break;
                }
                std::snprintf(current_label, sizeof current_label, "%s: %s", path.c_str(), m.label.c_str());
                const Bytes bytes = m.make();
                read_input(bytes, f, path, content_bytes, scratch, tally);
                ++per_format[f];
            }
            ++files_swept;
            if (long_mode)
                std::printf("sweep: %s: %zu inputs, %llu read in all, %.0f s\n", path.c_str(), mutations.size(),
                            static_cast<unsigned long long>(tally.inputs), elapsed());
            std::fflush(stdout);
        }
        if (!any) break;
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    std::printf("sweep: %llu inputs read from %zu files in %.0f s (xls %llu, xlsx %llu, xlsb %llu, ods %llu); "
                "%llu opened, %llu not built (too large), %llu opened by the bytes road as another format or "
                "none; heap at most %.2f of its bound (%s)%s\n",
                static_cast<unsigned long long>(tally.inputs), files_swept, elapsed(),
                static_cast<unsigned long long>(per_format[0]), static_cast<unsigned long long>(per_format[1]),
                static_cast<unsigned long long>(per_format[2]), static_cast<unsigned long long>(per_format[3]),
                static_cast<unsigned long long>(tally.opened), static_cast<unsigned long long>(tally.skipped_large),
                static_cast<unsigned long long>(tally.bytes_differs), tally.worst_ratio, tally.worst_label.c_str(),
                stopped ? "; stopped at the time limit" : "");
    return 0;
}
