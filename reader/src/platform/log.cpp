#include "platform/log.hpp"

#include <mutex>

namespace lorvane::platform {

namespace {
std::mutex sink_mutex;
LogSink& sink_slot() {
    static LogSink sink;
    return sink;
}
}  // namespace

namespace detail {
std::atomic<unsigned char> log_max_level{0};

void emit(LogLevel level, std::string_view target, const std::string& message) {
    std::lock_guard<std::mutex> lock(sink_mutex);
    const LogSink& sink = sink_slot();
    if (sink) sink(LogRecord{level, target, message});
}
}  // namespace detail

void set_log_sink(LogSink sink, LogLevel max_level) {
    std::lock_guard<std::mutex> lock(sink_mutex);
    const bool installed = static_cast<bool>(sink);
    sink_slot() = std::move(sink);
    detail::log_max_level.store(installed ? static_cast<unsigned char>(max_level) : 0,
                                std::memory_order_relaxed);
}

}  // namespace lorvane::platform
