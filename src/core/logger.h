// The one message sink of the client (`g_logger`). Filters by level, writes to the console and an optional
// log file through spdlog (standard error and a plain file stream when spdlog is unavailable), keeps the
// last 1,000 messages for scripts and ends the program on a fatal message.
//
// Threads: any thread may log. While the logic loop runs (its thread number is set), calls from other
// threads are re-posted to `g_dispatcher` and written on the logic thread; at other times one mutex
// serialises the sinks, the history and the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/const.h"

class Logger
{
public:
    struct LogMessage
    {
        Fw::LogLevel level;
        std::string text;
        int64_t time; // seconds since the Unix epoch
    };
    using OnLogCallback = std::function<void(Fw::LogLevel level, std::string_view text, int64_t time)>;

    static constexpr size_t MaxHistory = 1000;

    void log(Fw::LogLevel level, std::string_view text);
    // Writes the text followed by a location trace naming the function of the given signature.
    void logFunc(Fw::LogLevel level, std::string_view text, std::string_view functionSignature);

    void debug(std::string_view text) { log(Fw::LogDebug, text); }
    void info(std::string_view text) { log(Fw::LogInfo, text); }
    void warning(std::string_view text) { log(Fw::LogWarning, text); }
    void error(std::string_view text) { log(Fw::LogError, text); }
    void fatal(std::string_view text) { log(Fw::LogFatal, text); }

    // Formatting forms: the pattern is formatted on the calling thread, before any filtering.
    template<typename Arg, typename... Args>
    void debug(fmt::format_string<Arg, Args...> pattern, Arg&& arg, Args&&... args)
    { log(Fw::LogDebug, fmt::format(pattern, std::forward<Arg>(arg), std::forward<Args>(args)...)); }
    template<typename Arg, typename... Args>
    void info(fmt::format_string<Arg, Args...> pattern, Arg&& arg, Args&&... args)
    { log(Fw::LogInfo, fmt::format(pattern, std::forward<Arg>(arg), std::forward<Args>(args)...)); }
    template<typename Arg, typename... Args>
    void warning(fmt::format_string<Arg, Args...> pattern, Arg&& arg, Args&&... args)
    { log(Fw::LogWarning, fmt::format(pattern, std::forward<Arg>(arg), std::forward<Args>(args)...)); }
    template<typename Arg, typename... Args>
    void error(fmt::format_string<Arg, Args...> pattern, Arg&& arg, Args&&... args)
    { log(Fw::LogError, fmt::format(pattern, std::forward<Arg>(arg), std::forward<Args>(args)...)); }
    template<typename Arg, typename... Args>
    void fatal(fmt::format_string<Arg, Args...> pattern, Arg&& arg, Args&&... args)
    { log(Fw::LogFatal, fmt::format(pattern, std::forward<Arg>(arg), std::forward<Args>(args)...)); }

    void traceDebug(std::string_view text) { logFunc(Fw::LogDebug, text, traceLocation()); }
    void traceWarning(std::string_view text) { logFunc(Fw::LogWarning, text, traceLocation()); }
    void traceError(std::string_view text) { logFunc(Fw::LogError, text, traceLocation()); }
    template<typename Arg, typename... Args>
    void traceWarning(fmt::format_string<Arg, Args...> pattern, Arg&& arg, Args&&... args)
    { traceWarning(fmt::format(pattern, std::forward<Arg>(arg), std::forward<Args>(args)...)); }
    template<typename Arg, typename... Args>
    void traceError(fmt::format_string<Arg, Args...> pattern, Arg&& arg, Args&&... args)
    { traceError(fmt::format(pattern, std::forward<Arg>(arg), std::forward<Args>(args)...)); }

    // Directs the log to a file (UTF-8 name); a later call replaces the earlier file.
    // Throws the UTF-8 conversion error for a name that is not valid UTF-8.
    void setLogFile(std::string_view file);

    // Replays the history to onLog, oldest first, on the calling thread.
    void fireOldMessages();
    // onLog hears of each written message through a g_dispatcher event, never inside log(). Messages that
    // onLog itself writes (its failure included) are not handed to it again.
    void setOnLog(OnLogCallback callback);
    void setLevel(Fw::LogLevel level) { m_level = level; }
    Fw::LogLevel getLevel() const { return m_level; }

    // The small thread number of the logic loop, or -1 when it does not run.
    void setLogicThread(int16_t threadNumber) { m_logicThread = threadNumber; }
    int16_t getLogicThread() const { return m_logicThread; }

    std::vector<LogMessage> getHistory() const;
    // How many messages entered the history since start-up, including those it has since dropped.
    uint64_t getHistoryCount() const;

private:
    bool mustRepostFromThisThread() const;
    void write(Fw::LogLevel level, std::string_view text);
    [[noreturn]] void endProcessOnFatal(std::string_view text);
    static std::string_view traceLocation();

    mutable std::mutex m_mutex; // guards m_history, m_onLog, m_outFile and the sinks
    std::deque<LogMessage> m_history;
    uint64_t m_historyCount{0};
    OnLogCallback m_onLog;
    std::ofstream m_outFile;
    std::atomic<Fw::LogLevel> m_level{Fw::LogDebug};
    std::atomic<int16_t> m_logicThread{-1};
    std::atomic<bool> m_fatalExit{false};
};

extern Logger g_logger;
