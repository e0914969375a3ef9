// Reads what `g_logger` logged after a point of a test: a LogMark remembers how many messages had entered the
// history when made. Tests only; make and read a mark on the test's thread (messages from other threads count
// once written).
//
// The history keeps the newest Logger::MaxHistory messages, so a mark read after more than that many newer
// messages fails the test instead of answering with only part of them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/logger.h"

class LogMark
{
public:
    LogMark() : m_start(g_logger.getHistoryCount()) {}

    // Every message logged since the mark, oldest first.
    std::vector<Logger::LogMessage> records() const
    {
        // Read the count and the history together: a message written between the two would shift the cut.
        uint64_t count = 0;
        std::vector<Logger::LogMessage> history;
        do {
            count = g_logger.getHistoryCount();
            history = g_logger.getHistory();
        } while (count != g_logger.getHistoryCount());
        const uint64_t since = count - m_start;
        if (since > history.size()) {
            ADD_FAILURE() << since << " messages were logged since the mark, more than the history keeps ("
                          << Logger::MaxHistory << ")";
            return {};
        }
        history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(since));
        return history;
    }

    // The texts logged since the mark, oldest first.
    std::vector<std::string> texts() const
    {
        std::vector<std::string> texts;
        for (auto& message : records())
            texts.push_back(std::move(message.text));
        return texts;
    }

    // The texts of one level logged since the mark, oldest first.
    std::vector<std::string> texts(Fw::LogLevel level) const
    {
        std::vector<std::string> texts;
        for (auto& message : records()) {
            if (message.level == level)
                texts.push_back(std::move(message.text));
        }
        return texts;
    }

private:
    uint64_t m_start;
};

// The newest message's text, or "" when nothing was logged yet.
inline std::string lastLogText()
{
    const std::vector<Logger::LogMessage> history = g_logger.getHistory();
    return history.empty() ? std::string() : history.back().text;
}
