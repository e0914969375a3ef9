// Bounds on waits for real programs and real time, stretched where the build runs slowly: the sanitizer test
// presets set MORLIXA_TEST_TIME_FACTOR (a whole number, 1 to 20), as their programs run several times slower.
// A wait still ends as soon as its condition holds. Tests only.
#pragma once

#include <chrono>
#include <cstdlib>

inline int testTimeFactor()
{
    static const int factor = [] {
        const char* text = std::getenv("MORLIXA_TEST_TIME_FACTOR");
        const long value = text ? std::strtol(text, nullptr, 10) : 1;
        return value >= 1 && value <= 20 ? static_cast<int>(value) : 1;
    }();
    return factor;
}

inline std::chrono::milliseconds scaledTestTime(std::chrono::milliseconds time) { return time * testTimeFactor(); }
