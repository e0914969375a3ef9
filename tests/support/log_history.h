// Reads what `g_logger` logged after a point of a test: a LogMark remembers how long the history was when made.
// Tests only; make and read a mark on the test's thread (messages from other threads count once written).
//
// The history keeps the newest Logger::MaxHistory messages, so a mark is an index that holds only until the
// history is full; a mark read then fails the test instead of answering with the wrong messages. Tests run
// one per process, far from that limit.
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
    LogMark() : m_start(g_logger.getHistory().size()) {}

    // Every message logged since the mark, oldest first.
    std::vector<Logger::LogMessage> records() const
    {
        std::vector<Logger::LogMessage> history = g_logger.getHistory();
        if (history.size() >= Logger::MaxHistory) {
            ADD_FAILURE() << "the log history is full (" << history.size()
                          << " messages): a mark made at " << m_start << " no longer tells what came after it";
            return {};
        }
        const auto start = static_cast<std::ptrdiff_t>(std::min(m_start, history.size()));
        history.erase(history.begin(), history.begin() + start);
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
    size_t m_start;
};

// The newest message's text, or "" when nothing was logged yet.
inline std::string lastLogText()
{
    const std::vector<Logger::LogMessage> history = g_logger.getHistory();
    return history.empty() ? std::string() : history.back().text;
}
