/*
 * Reports wall-clock seconds, gives steady microsecond and millisecond counts measured from one
 * start instant, sleeps for spans that saturate instead of overflowing, and formats the local
 * time. The start instant lives in a function-local static inside programStart, and the
 * namespace-scope read of it fixes that instant before main.
 */
#include "core/time_utils.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "core/exception.h"

namespace stdext {

namespace {

// Taken on first use, and forced during static initialisation below, so objects built in other files'
// static initialisers already count from it.
std::chrono::steady_clock::time_point programStart()
{
    static const auto start = std::chrono::steady_clock::now();
    return start;
}
[[maybe_unused]] const auto forcedProgramStart = programStart();

void sleepUntilOffset(std::chrono::nanoseconds::rep count, std::chrono::nanoseconds::rep unit)
{
    // Zero or negative spans return at once without reading the clock.
    if (count <= 0)
        return;
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    // How many whole units fit between now and the clock's last instant; comparing count against
    // it keeps count * unit from overflowing.
    const auto room = (Clock::time_point::max() - now).count() / unit;
    // Example: millisleep(5) gives count 5 and unit 1000000, so the deadline is now + 5000000 ns;
    // a count at or beyond room sleeps until time_point::max().
    const auto deadline = count >= room ? Clock::time_point::max() : now + std::chrono::nanoseconds(count * unit);
    std::this_thread::sleep_until(deadline);
}

int64_t nanosSinceStart()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - programStart())
        .count();
}

} // namespace

int64_t time()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Integer division truncates: 1999999 ns gives 1999 microseconds.
int64_t micros() { return nanosSinceStart() / 1000; }

int64_t millis() { return nanosSinceStart() / 1000000; }

void microsleep(int64_t us) { sleepUntilOffset(us, 1000); }

void millisleep(int64_t ms) { sleepUntilOffset(ms, 1000000); }

std::string date_time_string(const char* pattern)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills this local struct rather than a shared static one, so concurrent callers
    // do not overwrite each other.
    localtime_r(&now, &local);
    char buffer[128];
    const size_t length = std::strftime(buffer, sizeof(buffer), pattern, &local);
    // strftime returns 0 both for an empty result and when the text plus its terminator does not
    // fit in 128 bytes.
    if (length == 0)
        throw string_error(std::string("Failed to format date-time string"));
    return std::string(buffer, length);
}

} // namespace stdext
