// Every thread of the client starts through startThread, which gives it a signal stack for the crash handler
// and a name of its own: a thread started any other way would die of a stack overflow without a report. The
// rule is checked on the sources, so it holds for threads added later too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The one place that may construct a thread.
constexpr const char* Starter = "src/core/thread_signal_stack.h";

// The text with comments and string and character literals blanked out, line breaks kept, so that only code
// is searched and line numbers still match.
std::string codeOnly(const std::string& text)
{
    std::string code = text;
    const auto blank = [&](size_t from, size_t to) {
        for (size_t i = from; i < to && i < code.size(); ++i) {
            if (code[i] != '\n')
                code[i] = ' ';
        }
    };
    const auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == '/' && next == '/') {
            const size_t end = text.find('\n', i);
            blank(i, end == std::string::npos ? text.size() : end);
            i = end == std::string::npos ? text.size() : end;
        } else if (c == '/' && next == '*') {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == 'R' && next == '"' && (i == 0 || !isWordChar(text[i - 1]) || text[i - 1] == '8' ||
                                                text[i - 1] == 'u' || text[i - 1] == 'U' || text[i - 1] == 'L')) {
            const size_t open = text.find('(', i + 2);
            if (open == std::string::npos) {
                ++i;
                continue;
            }
            const std::string closing = ")" + text.substr(i + 2, open - i - 2) + "\"";
            const size_t end = text.find(closing, open);
            const size_t stop = end == std::string::npos ? text.size() : end + closing.size();
            blank(i, stop);
            i = stop;
        } else if (c == '"' || (c == '\'' && (i == 0 || !isWordChar(text[i - 1])))) {
            // A quote after a digit or a letter is a digit separator (1'000), not a character literal.
            size_t j = i + 1;
            while (j < text.size() && text[j] != c && text[j] != '\n')
                j += text[j] == '\\' ? 2 : 1;
            const size_t stop = std::min(j + 1, text.size());
            blank(i, stop);
            i = stop;
        } else {
            ++i;
        }
    }
    return code;
}

// The lines ("<line>: <text>") of the file's code that start a thread.
std::vector<std::string> threadStarts(const std::string& text)
{
    // A constructed std::thread (a temporary, or a variable given arguments), any std::jthread, std::async
    // and pthread_create. A std::thread declared without arguments starts nothing.
    static const std::regex start(
        R"(\bstd::thread\s*[({]|\bstd::thread\s+\w+\s*[({]|\bstd::jthread\b|\bstd::async\b|\bpthread_create\b)");
    std::vector<std::string> found;
    std::istringstream code(codeOnly(text));
    std::istringstream original(text);
    std::string line;
    std::string originalLine;
    for (int number = 1; std::getline(code, line) && std::getline(original, originalLine); ++number) {
        // The expression is slow to run on every line of the client.
        const bool mayStart = line.find("thread") != std::string::npos || line.find("async") != std::string::npos;
        if (mayStart && std::regex_search(line, start))
            found.push_back(std::to_string(number) + ": " + originalLine);
    }
    return found;
}

} // namespace

TEST(ThreadStartRule, FindsThreadStartsInCodeOnly)
{
    struct Case
    {
        const char* text;
        bool starts;
    };
    const Case cases[] = {
        {"m_thread = std::thread([this] { run(); });", true},
        {"std::thread worker(&Loop::run, this);", true},
        {"std::thread worker{[] {}};", true},
        {"auto done = std::async(std::launch::async, task);", true},
        {"std::jthread worker;", true},
        {"pthread_create(&id, nullptr, run, nullptr);", true},
        {"std::thread m_thread;", false},
        {"std::vector<std::thread> m_threads;", false},
        {"for (std::thread& thread : m_threads)", false},
        {"const unsigned cores = std::thread::hardware_concurrency();", false},
        {"m_thread = startThread(\"decoder\", [this] { run(); });", false},
        {"// std::thread([] {}) in a comment", false},
        {"/* std::thread([] {})\n   spanning lines */ int x;", false},
        {"log(\"std::thread(\"); const int n = 1'000; char q = '\"';", false},
        {"const char* lua = R\"(std::thread(\"x\"))\";", false},
        {"int n = 1'000; std::thread t([] {});", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(threadStarts(c.text).empty(), !c.starts) << c.text;
    EXPECT_THAT(threadStarts("int a;\n// std::thread(\nstd::thread t([] {});\n"),
                ElementsAre("3: std::thread t([] {});"));
}

TEST(ThreadStartRule, EveryThreadOfTheClientStartsThroughStartThread)
{
    const std::filesystem::path root = MORLIXA_SOURCE_DIR;
    const std::filesystem::path starter = root / Starter;
    ASSERT_TRUE(std::filesystem::exists(starter)) << starter;
    std::vector<std::string> offenders;
    size_t scanned = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "src")) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h" && extension != ".hpp"))
            continue;
        if (std::filesystem::equivalent(entry.path(), starter))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        ++scanned;
        for (const std::string& start : threadStarts(text.str()))
            offenders.push_back(std::filesystem::relative(entry.path(), root).string() + ":" + start);
    }
    EXPECT_GT(scanned, 100u) << "the sources were not found under " << root;
    EXPECT_THAT(offenders, IsEmpty()) << "start these threads with startThread (" << Starter << ")";
}
