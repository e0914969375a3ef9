#include "core/logger.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "app/platform/platform.h"
#include "core/event_dispatcher.h"
#include "core/thread_number.h"
#include "core/time_utils.h"
#include "core/unicode.h"
#include "lua/lua_interface.h"

Logger g_logger;

namespace {

constexpr const char* ConsolePattern = "[%Y-%m-%d %H:%M:%S.%e] [%^%l%$] %v";
constexpr const char* FilePattern = "[%Y-%m-%d %H:%M:%S.%e] [%l] %v";

// The spdlog logger is shared by the whole process and made on the first write; it stays empty when
// spdlog cannot make it, and then the fallback streams are used.
std::shared_ptr<spdlog::logger> spdlogLogger()
{
    static std::once_flag once;
    static std::shared_ptr<spdlog::logger> logger;
    std::call_once(once, [] {
        try {
            auto sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(spdlog::color_mode::always);
            sink->set_pattern(ConsolePattern);
            logger = std::make_shared<spdlog::logger>("vantor", std::move(sink));
            logger->set_level(spdlog::level::trace);
            logger->flush_on(spdlog::level::warn);
            spdlog::set_default_logger(logger);
        } catch (...) {
            logger.reset();
        }
    });
    return logger;
}

// The file sink of the last successful setLogFile, so the next call can remove it.
std::shared_ptr<spdlog::sinks::sink>& currentFileSink()
{
    static std::shared_ptr<spdlog::sinks::sink> sink;
    return sink;
}

spdlog::level::level_enum toSpdlogLevel(Fw::LogLevel level)
{
    switch (level) {
        case Fw::LogFine: return spdlog::level::trace;
        case Fw::LogDebug: return spdlog::level::debug;
        case Fw::LogInfo: return spdlog::level::info;
        case Fw::LogWarning: return spdlog::level::warn;
        case Fw::LogError: return spdlog::level::err;
        case Fw::LogFatal: return spdlog::level::critical;
    }
    return spdlog::level::info;
}

std::string_view fallbackPrefix(Fw::LogLevel level)
{
    switch (level) {
        case Fw::LogWarning: return "WARNING: ";
        case Fw::LogError: return "ERROR: ";
        case Fw::LogFatal: return "FATAL ERROR: ";
        default: return "";
    }
}

// The name of the function in a signature such as "void ns::Class::method(int)".
std::string_view functionName(std::string_view signature)
{
    std::string_view name = signature.substr(0, signature.find('('));
    if (const size_t blank = name.rfind(' '); blank != std::string_view::npos)
        name.remove_prefix(blank + 1);
    return name;
}

// Set while this thread runs onLog. What the callback writes meanwhile, its own failure included, is not
// handed to it again: a callback that logs would otherwise feed itself for ever.
thread_local bool t_runningOnLog = false;

void runOnLog(const Logger::OnLogCallback& callback, Fw::LogLevel level, std::string_view text, int64_t time)
{
    const bool outer = std::exchange(t_runningOnLog, true);
    struct Restore
    {
        bool value;
        ~Restore() { t_runningOnLog = value; }
    } restore{outer};
    callback(level, text, time);
}

} // namespace

bool Logger::mustRepostFromThisThread() const
{
    const int16_t logicThread = m_logicThread;
    return logicThread >= 0 && logicThread != stdext::threadNumber();
}

void Logger::log(Fw::LogLevel level, std::string_view text)
{
    if (level < Fw::LogInfo || level < m_level || (m_fatalExit && level < Fw::LogWarning))
        return;

    if (mustRepostFromThisThread()) {
        g_dispatcher.addEvent([this, level, copy = std::string(text)] { log(level, copy); });
        return;
    }

    write(level, text);

    if (level == Fw::LogFatal)
        endProcessOnFatal(text);
}

void Logger::write(Fw::LogLevel level, std::string_view text)
{
    const auto logger = spdlogLogger();
    const std::string written = logger ? std::string(text) : std::string(fallbackPrefix(level)).append(text);
    const int64_t now = stdext::time();

    bool notify = false;
    {
        std::lock_guard lock(m_mutex);
        if (logger) {
            logger->log(toSpdlogLevel(level), "{}", written);
            if (level >= Fw::LogError)
                logger->flush();
        } else {
            std::cerr << written << std::endl;
        }

        if (m_outFile.is_open() && m_outFile.good()) {
            m_outFile << written << '\n';
            m_outFile.flush();
        }

        m_history.push_back({level, written, now});
        ++m_historyCount;
        if (m_history.size() > MaxHistory)
            m_history.pop_front();
        notify = m_onLog && !t_runningOnLog;
    }

    // onLog never runs inside log(): scripts hear of the message on the next dispatcher poll.
    if (notify) {
        g_dispatcher.addEvent([this, level, written, now] {
            OnLogCallback callback;
            {
                std::lock_guard lock(m_mutex);
                callback = m_onLog;
            }
            if (callback)
                runOnLog(callback, level, written, now);
        });
    }
}

void Logger::endProcessOnFatal(std::string_view text)
{
    // The fatal-error box of this platform is the standard error stream.
    std::cerr << text << std::endl;
    m_fatalExit = true;
    if (const auto logger = spdlogLogger())
        logger->flush();
    {
        std::lock_guard lock(m_mutex);
        if (m_outFile.is_open())
            m_outFile.flush();
    }
    std::fflush(nullptr);
    // Other threads may still run, so static destructors must not: leave without them.
    std::_Exit(-1);
}

void Logger::logFunc(Fw::LogLevel level, std::string_view text, std::string_view functionSignature)
{
    if (mustRepostFromThisThread()) {
        g_dispatcher.addEvent([this, level, copy = std::string(text), signature = std::string(functionSignature)] {
            logFunc(level, copy, signature);
        });
        return;
    }

    std::string message(text);
    const std::string_view name = functionName(functionSignature);
    if (!name.empty()) {
        // Inside a function called from a script, the script's stack says more than the C++ name.
        if (g_lua.getNativeCallDepth() != 0)
            message += g_lua.traceback("", 1);
        message += Platform::traceback(name);
    }
    log(level, message);
}

std::string_view Logger::traceLocation()
{
    // A fixed identifier of the trace operation itself, without "(" or blanks.
    return "Logger::logFunc";
}

void Logger::setLogFile(std::string_view file)
{
    if (mustRepostFromThisThread()) {
        g_dispatcher.addEvent([this, copy = std::string(file)] { setLogFile(copy); });
        return;
    }

    const std::string fileName = stdext::utf8_to_latin1(file);

    if (const auto logger = spdlogLogger()) {
        try {
            auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(fileName, true);
            sink->set_pattern(FilePattern);
            {
                std::lock_guard lock(m_mutex);
                auto& sinks = logger->sinks();
                auto& previous = currentFileSink();
                if (previous)
                    std::erase(sinks, previous);
                previous = sink;
                sinks.push_back(sink);
                logger->flush();
            }
            return;
        } catch (const spdlog::spdlog_ex& e) {
            error("Unable to save log to '{}' using spdlog: {}", file, e.what());
        }
    }

    bool opened = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_outFile.is_open())
            m_outFile.close();
        m_outFile.clear();
        m_outFile.open(fileName, std::ios::out | std::ios::app);
        if (m_outFile.is_open() && m_outFile.good()) {
            m_outFile.flush();
            opened = true;
        }
    }
    if (!opened)
        error("Unable to save log to '{}'", file);
}

void Logger::fireOldMessages()
{
    std::vector<LogMessage> history;
    OnLogCallback callback;
    {
        std::lock_guard lock(m_mutex);
        if (!m_onLog)
            return;
        callback = m_onLog;
        history.assign(m_history.begin(), m_history.end());
    }
    for (const auto& entry : history)
        runOnLog(callback, entry.level, entry.text, entry.time);
}

void Logger::setOnLog(OnLogCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_onLog = std::move(callback);
}

std::vector<Logger::LogMessage> Logger::getHistory() const
{
    std::lock_guard lock(m_mutex);
    return {m_history.begin(), m_history.end()};
}

uint64_t Logger::getHistoryCount() const
{
    std::lock_guard lock(m_mutex);
    return m_historyCount;
}
