/*
 * Checks the time helpers: wall-clock seconds, monotonic microsecond and millisecond counters,
 * sleeps, and local date formatting. The death test runs each huge sleep in a child process. There
 * it reads the sleeping thread's current system call from /proc to see that the requested timeout
 * was clamped to the far future, rather than wrapped into the past. date_time_string is checked on
 * its default shape, on strftime escapes and on a 127-character limit for its result.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <limits>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/exception.h"
#include "core/time_utils.h"

using ::testing::MatchesRegex;
using ::testing::ThrowsMessage;

namespace {

constexpr int64_t Int64Max = std::numeric_limits<int64_t>::max();

TEST(TimeUtils, TimeIsWallClockSeconds)
{
    // The std::time reads on both sides allow a second boundary to pass during the call.
    const std::time_t before = std::time(nullptr);
    const int64_t now = stdext::time();
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST(TimeUtils, MicrosAndMillisNeverDecreaseAndAgree)
{
    int64_t lastMicros = stdext::micros();
    int64_t lastMillis = stdext::millis();
    EXPECT_GE(lastMicros, 0);
    // Each round reads millis before micros. millis is therefore bounded above by this round's
    // micros / 1000 and below by the previous round's, which was read before it.
    for (int reading = 0; reading < 10000; ++reading) {
        const int64_t millis = stdext::millis();
        const int64_t micros = stdext::micros();
        ASSERT_GE(micros, lastMicros);
        ASSERT_GE(millis, lastMillis);
        ASSERT_LE(millis, micros / 1000) << "millis is read first, so it cannot be ahead";
        ASSERT_GE(millis, lastMicros / 1000);
        lastMicros = micros;
        lastMillis = millis;
    }
}

TEST(TimeUtils, NonPositiveSleepsReturnAtOnce)
{
    // Zero, a negative span and the int64 minimum must return without blocking, or the test would
    // stall.
    for (const int64_t span : {int64_t{0}, int64_t{-1}, std::numeric_limits<int64_t>::min()}) {
        stdext::microsleep(span);
        stdext::millisleep(span);
    }
}

TEST(TimeUtils, SleepsWaitAtLeastTheirSpan)
{
    // 2000 microseconds and 2 milliseconds are the same span, so both are measured against the
    // same bound in microseconds.
    int64_t start = stdext::micros();
    stdext::microsleep(2000);
    EXPECT_GE(stdext::micros() - start, 2000);

    start = stdext::micros();
    stdext::millisleep(2);
    EXPECT_GE(stdext::micros() - start, 2000);
}

// Runs the sleep on a second thread and inspects the system call it blocks in: a deadline that overflowed
// would lie in the past and the sleep would return at once instead.
[[noreturn]] void probeHugeSleep(void (*sleep)())
{
    std::atomic<pid_t> sleeper{0};
    // The thread id is published just before the sleep begins, so the loop below keeps rereading
    // /proc until a sleep call appears there.
    std::thread([&sleeper, sleep] {
        sleeper = static_cast<pid_t>(::syscall(SYS_gettid));
        sleep();
        _exit(3); // returned: the deadline was not saturated
    }).detach();

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (sleeper != 0) {
            // The file holds the system call number and then its arguments in hexadecimal. The
            // requested timespec is the third argument of clock_nanosleep and the first of
            // nanosleep. The pointer can be read here because the sleeping thread shares this
            // process's memory.
            std::ifstream file("/proc/self/task/" + std::to_string(sleeper.load()) + "/syscall");
            long number = -1;
            std::uintptr_t args[4] = {};
            if (file >> number >> std::hex >> args[0] >> args[1] >> args[2] >> args[3]) {
                const timespec* request = nullptr;
                if (number == SYS_clock_nanosleep)
                    request = reinterpret_cast<const timespec*>(args[2]);
                else if (number == SYS_nanosleep)
                    request = reinterpret_cast<const timespec*>(args[0]);
                if (request) {
                    // The exit code tells the parent what was seen. 0 means a request beyond a
                    // century and 4 a shorter one; 3 means the sleep returned and 5 that no sleep
                    // showed within 20 seconds.
                    constexpr time_t Century = 100LL * 365 * 24 * 3600;
                    _exit(request->tv_sec > Century ? 0 : 4);
                }
            }
        }
        std::this_thread::yield();
    }
    _exit(5); // never reached the sleep
}

TEST(TimeUtilsDeathTest, HugeSleepsSaturateInsteadOfOverflowing)
{
    if (!std::ifstream("/proc/self/syscall"))
        GTEST_SKIP() << "this kernel does not show the system call a thread blocks in";
    // With the threadsafe style, each death test re-runs the test binary, so the child that starts
    // the sleeper thread does not inherit this process's threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");

    // Whole-range values, a product that overflows only when scaled, and a sum that overflows only when
    // added to the current time.
    EXPECT_EXIT(probeHugeSleep([] { stdext::microsleep(Int64Max); }), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(probeHugeSleep([] { stdext::millisleep(Int64Max); }), ::testing::ExitedWithCode(0), "");
    // Int64Max / 1000 + 1 microseconds fits in int64, but scaling it by 1000 to nanoseconds does
    // not; the next line's millisecond value fails the same way when scaled by 1000000.
    EXPECT_EXIT(probeHugeSleep([] { stdext::microsleep(Int64Max / 1000 + 1); }), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(probeHugeSleep([] { stdext::millisleep(Int64Max / 1000000 + 1); }), ::testing::ExitedWithCode(0), "");
    // Int64Max / 1000 microseconds still fits after scaling to nanoseconds, so only adding it to
    // the current time can overflow.
    EXPECT_EXIT(probeHugeSleep([] { stdext::microsleep(Int64Max / 1000); }), ::testing::ExitedWithCode(0), "");
}

TEST(TimeUtils, DateTimeStringFormatsLocalTime)
{
    // The default result must look like a month abbreviation, day, four-digit year and time. A
    // format of "100%%" must come back as "100%", since %% is the strftime escape for a percent
    // sign.
    EXPECT_THAT(stdext::date_time_string(),
                MatchesRegex("[A-Z][a-z][a-z] [0-9][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9]"));
    EXPECT_EQ(stdext::date_time_string("100%%"), "100%");
    // 127 characters without conversions come back unchanged; this is the longest result accepted.
    const std::string longest(127, 'x');
    EXPECT_EQ(stdext::date_time_string(longest.c_str()), longest);
}

TEST(TimeUtils, DateTimeStringRejectsEmptyAndOverlongResults)
{
    // A pattern of 128 characters is too long as it stands.
    const std::string tooLong(128, 'x');
    std::string expandsTooLong;
    // 32 copies of a four-digit year give a 64-character pattern but a 128-character result. So
    // the limit applies to the formatted text, not to the pattern.
    for (int year = 0; year < 32; ++year)
        expandsTooLong += "%Y"; // 128 characters once formatted
    for (const char* pattern : {"", tooLong.c_str(), expandsTooLong.c_str()}) {
        SCOPED_TRACE(pattern);
        EXPECT_THAT([pattern] { (void)stdext::date_time_string(pattern); },
                    ThrowsMessage<stdext::string_error>("Failed to format date-time string"));
    }
}

} // namespace
