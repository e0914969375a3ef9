#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/timer.h"

TEST(Clock, MillisAndSecondsDeriveFromOneMicrosReading)
{
    Clock clock;
    clock.setMicros(1999999);
    EXPECT_EQ(clock.micros(), 1999999);
    EXPECT_EQ(clock.millis(), 1999);
    EXPECT_NEAR(clock.seconds(), 2.0f, 1e-5f);
}
