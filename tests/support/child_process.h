// Runs a real program for a test: argument vector (no shell), working directory, environment additions,
// captured standard output and error, bounded waits. Tests only.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

class ChildProcess
{
public:
    struct Options
    {
        std::filesystem::path workingDir;
        std::map<std::string, std::string> extraEnv;
    };

    // Starts the program; throws std::runtime_error when it cannot be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads output until the text appears in standard output (from its byte `from` on) or error; false at the
    // deadline or when the program ended without printing it.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout, size_t from = 0);
    // Waits for the end and returns the exit status (128 + signal when killed), or nothing at the deadline.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void signal(int signalNumber);

    pid_t pid() const { return m_pid; }
    const std::string& out() const { return m_out; }
    const std::string& err() const { return m_err; }

private:
    // Moves whatever the pipes hold into out/err, waiting at most the given time for some; false when
    // nothing came (or both pipes are closed).
    bool pump(std::chrono::milliseconds timeout);

    pid_t m_pid{-1};
    int m_outFd{-1};
    int m_errFd{-1};
    std::string m_out;
    std::string m_err;
    std::optional<int> m_status;
};

// Runs a program to its end (bounded) and returns it for inspection.
struct ProgramResult
{
    int status;
    std::string out;
    std::string err;
};
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const ChildProcess::Options& options,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));
