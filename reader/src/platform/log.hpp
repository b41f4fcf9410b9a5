#pragma once
// Logging facade.  The library reports recoverable oddities (a capped repeat
// count, an unreadable theme) as records with a level and a target such as
// "lorvane::xlsx".  Records go to the one installed sink; with no sink, or
// above the maximum level, they are dropped before their text is built.

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_format.hpp"

namespace lorvane::platform {

enum class LogLevel : unsigned char { Error = 1, Warn, Info, Debug, Trace };

struct LogRecord {
    LogLevel level;
    std::string_view target;
    std::string_view message;
};

using LogSink = std::function<void(const LogRecord&)>;

// Installs (or, with an empty function, removes) the sink and the most
// verbose level it receives.  Not meant to race with logging calls: tests
// install a sink before the code under test runs.
void set_log_sink(LogSink sink, LogLevel max_level = LogLevel::Trace);

// Holds back the records the current thread sends while it lives (the
// level check still applies): a read that may be done again on another road
// sends what it logged only once it knows it stands.  release() sends the
// held records on, in order; a hold dropped without it discards them.  Holds
// nest: an inner hold's released records go to the outer one.
class LogHold {
public:
    LogHold() noexcept;
    ~LogHold();
    LogHold(const LogHold&) = delete;
    LogHold& operator=(const LogHold&) = delete;

    void release();
    // Takes over the records another hold kept (sent after its own).
    void adopt(LogHold& other);

private:
    friend void detail_hold_record(LogLevel, std::string_view, const std::string&);
    struct Held {
        LogLevel level;
        std::string target;
        std::string message;
    };
    std::vector<Held> held_;
    LogHold* outer_;
};

namespace detail {
extern std::atomic<unsigned char> log_max_level;  // 0: no sink installed
void emit(LogLevel level, std::string_view target, const std::string& message);
}  // namespace detail

inline bool log_enabled(LogLevel level) {
    return static_cast<unsigned char>(level) <=
           detail::log_max_level.load(std::memory_order_relaxed);
}

template <class... Args>
void log(LogLevel level, std::string_view target, std::string_view pattern, const Args&... args) {
    if (!log_enabled(level)) return;
    detail::emit(level, target, format(pattern, args...));
}

template <class... Args>
void log_warn(std::string_view target, std::string_view pattern, const Args&... args) {
    log(LogLevel::Warn, target, pattern, args...);
}

template <class... Args>
void log_debug(std::string_view target, std::string_view pattern, const Args&... args) {
    log(LogLevel::Debug, target, pattern, args...);
}

}  // namespace lorvane::platform
