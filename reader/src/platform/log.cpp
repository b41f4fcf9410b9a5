/*
 * Routes a record that reaches emit to the calling thread's innermost hold, or without one to the
 * installed sink. Holds form a per-thread stack linked through outer_, so holding takes no lock.
 * The sink is shared by all threads under sink_mutex.
 */
#include "platform/log.hpp"

#include <mutex>

namespace lorvane::platform {

namespace {
std::mutex sink_mutex;
LogSink& sink_slot() {
    static LogSink sink;
    return sink;
}

thread_local LogHold* current_hold = nullptr;
}  // namespace

void detail_hold_record(LogLevel level, std::string_view target, const std::string& message) {
    current_hold->held_.push_back({level, std::string(target), message});
}

LogHold::LogHold() noexcept : outer_(current_hold) { current_hold = this; }

LogHold::~LogHold() {
    // Holds end in the order they began, on the thread that made them.
    current_hold = outer_;
}

void LogHold::release() {
    std::vector<Held> held = std::move(held_);
    held_.clear();
    LogHold* const self = current_hold;
    // While this hold is current, emit would put the records back into held_ instead of passing
    // them outward.
    current_hold = outer_;
    for (const Held& h : held) detail::emit(h.level, h.target, h.message);
    current_hold = self;
}

void LogHold::adopt(LogHold& other) {
    for (Held& h : other.held_) held_.push_back(std::move(h));
    other.held_.clear();
}

namespace detail {
std::atomic<unsigned char> log_max_level{0};

void emit(LogLevel level, std::string_view target, const std::string& message) {
    if (current_hold) {
        detail_hold_record(level, target, message);
        return;
    }
    // Stays locked while the sink runs, so a sink must not log or replace itself.
    std::lock_guard<std::mutex> lock(sink_mutex);
    const LogSink& sink = sink_slot();
    if (sink) sink(LogRecord{level, target, message});
}
}  // namespace detail

void set_log_sink(LogSink sink, LogLevel max_level) {
    std::lock_guard<std::mutex> lock(sink_mutex);
    const bool installed = static_cast<bool>(sink);
    sink_slot() = std::move(sink);
    // 0 is below Error (1), so without a sink log_enabled refuses every level.
    detail::log_max_level.store(installed ? static_cast<unsigned char>(max_level) : 0,
                                std::memory_order_relaxed);
}

}  // namespace lorvane::platform
