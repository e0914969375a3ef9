#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ProgramResult crash(const TempDir& dir, const std::string& mode, const std::vector<std::string>& more = {})
{
    std::vector<std::string> args{mode};
    args.insert(args.end(), more.begin(), more.end());
    // The probe's faults are undefined behaviour on purpose, and a crash handler does what a signal handler
    // should not: sanitized builds must let both through.
    return runProgram(CRASH_PROBE_BINARY, args,
                      {.workingDir = dir.path(),
                       .extraEnv = {{"UBSAN_OPTIONS", "halt_on_error=0"}, {"TSAN_OPTIONS", "report_signal_unsafe=0"}}});
}

struct CrashCase
{
    std::string mode;
    int signal;
    std::string exceptionLine;
    std::string crashingFunction; // empty: the fault is inside the C library
};

const CrashCase crashCases[] = {
    {"null-write", SIGSEGV, "exception: Access violation (0xC0000005)", "crash_probe::writeThroughNull()"},
    {"divide", SIGFPE, "exception: Integer divide by zero (0xC0000094)", "crash_probe::divideByZero(int)"},
    {"recursion", SIGSEGV, "exception: Stack overflow (0xC00000FD)", "crash_probe::recurseForever(int)"},
    // The logic loop runs scripts on a pool worker: its overflow is reported too.
    {"worker-recursion", SIGSEGV, "exception: Stack overflow (0xC00000FD)", "crash_probe::recurseForever(int)"},
    // The sound decoder's thread decodes the streams.
    {"decoder-recursion", SIGSEGV, "exception: Stack overflow (0xC00000FD)", "crash_probe::recurseForever(int)"},
    {"illegal", SIGILL, "exception: Illegal instruction (0xC000001D)",
     "crash_probe::executeIllegalInstruction()"},
    {"abort", SIGABRT, "exception: Unknown exception (0x00000006)", ""},
};

} // namespace

TEST(CrashHandler, ReportsEachKindOfCrashAndEndsByTheSignal)
{
    for (const auto& c : crashCases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        const ProgramResult result = crash(dir, c.mode);
        EXPECT_EQ(result.status, 128 + c.signal);

        const std::string report = readFile(dir / "crashreport.log");
        EXPECT_THAT(report, AllOf(HasSubstr("== application crashed\napp name: Vantor - Ashfall\n"),
                                  HasSubstr("app version: 4.x\n"), HasSubstr("build revision: 0.000 (desenv)\n"),
                                  HasSubstr(c.exceptionLine + "\n"), HasSubstr("\n  backtrace:\n    0: ")));
        EXPECT_TRUE(report.ends_with("\n\n"));
        if (!c.crashingFunction.empty()) {
            // The first frame is the faulting instruction, in the probe, named. Under a sanitizer a stack
            // overflow may fault in the runtime's check called from the probe: the probe is then one frame up.
            std::smatch address;
            ASSERT_TRUE(std::regex_search(report, address, std::regex("exception address: 0x([0-9A-F]{8,})\n")));
            const std::string padded = std::string(16 - address[1].length(), '0') + address[1].str();
            const size_t firstLine = report.find("    0: ");
            const std::string firstFrame = report.substr(firstLine, report.find('\n', firstLine) - firstLine);
            EXPECT_THAT(firstFrame, MatchesRegex(".*\\+0x[0-9a-f]+\\) \\[0x" + padded + "\\]"));
            const bool inSanitizer = std::regex_search(firstFrame, std::regex("/lib[at]san\\.so"));
            const std::string expectedFrame = (inSanitizer ? "    1: " : "    0: ") + std::string(CRASH_PROBE_BINARY) +
                                              "(" + c.crashingFunction + "+0x";
            EXPECT_THAT(report, HasSubstr(expectedFrame));
        }
        EXPECT_THAT(result.err, HasSubstr("The application has crashed.\n\nA crash report has been written to:\n" +
                                          (dir / "crashreport.log").string() + "\n"));
    }
}

TEST(CrashHandler, AppendsReportsOfLaterCrashes)
{
    TempDir dir;
    crash(dir, "divide");
    crash(dir, "null-write");
    const std::string report = readFile(dir / "crashreport.log");
    const size_t first = report.find("exception: Integer divide by zero");
    const size_t second = report.find("exception: Access violation");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_EQ(report.find("== application crashed"), 0u);
    EXPECT_NE(report.find("== application crashed", 1), std::string::npos);
}

TEST(CrashHandler, StillEndsByTheSignalWhenTheReportCannotBeWritten)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "crashreport.log"); // a folder cannot be opened for appending
    const ProgramResult result = crash(dir, "null-write");
    EXPECT_EQ(result.status, 128 + SIGSEGV);
    // The report and the failure reach the log (the console) instead.
    EXPECT_THAT(result.out + result.err,
                AllOf(HasSubstr("exception: Access violation"),
                      HasSubstr("Failed to save crash report to " + (dir / "crashreport.log").string())));
}

TEST(CrashHandler, ReportNamesTheApplicationByItsCurrentName)
{
    TempDir dir;
    // Scripts rename the application after the handler was installed.
    const ProgramResult result = crash(dir, "null-write", {"Renamed Client"});
    EXPECT_EQ(result.status, 128 + SIGSEGV);
    EXPECT_THAT(readFile(dir / "crashreport.log"), HasSubstr("== application crashed\napp name: Renamed Client\n"));
}
