/*
 * Checks how a missile turns a path into a flight: setPath derives the direction, the sprite
 * pattern cell, a pixel delta of 32 per tile, a stored tile distance capped at 255 and a duration
 * of 150 times the square root of the true tile distance. The fixture's clock and the dispatcher's
 * poll drive the end of a flight, which drops the extra reference held while it flies. A path of
 * length zero, or one longer than any map view can span, gets no flight and is released at the
 * first poll; the long one also logs an error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "client/map/missile.h"
#include "client/map/map_fixture.h"
#include "core/event_dispatcher.h"

namespace {

using MissileTest = MapObjectTest;

// Expected direction and pattern cell for one target from a fixed start; in the table below,
// pattern X runs 0 to 2 from west to east and pattern Y 0 to 2 from north to south.
struct Flight
{
    Position to;
    Vtr::Direction direction;
    int patternX;
    int patternY;
};

} // namespace

TEST_F(MissileTest, FlightNorthEast)
{
    auto missile = std::make_shared<Missile>();
    missile->setId(1);
    missile->setPath(Position(100, 100, 7), Position(103, 96, 7));
    EXPECT_EQ(missile->getPosition(), Position(100, 100, 7));
    EXPECT_EQ(missile->getDirection(), Vtr::NorthEast);
    EXPECT_EQ(missile->getPatternX(), 2);
    EXPECT_EQ(missile->getPatternY(), 0);
    // Worked: dx 3 and dy -4 give 5 tiles, and sqrt(5) × 150 ≈ 335.41.
    EXPECT_NEAR(missile->getDuration(), 335.41, 0.01);
    EXPECT_EQ(missile->getDelta(), Point(96, -128));
    EXPECT_EQ(missile->getDistance(), 5);

    // Partway through, the fraction is elapsed time over duration, 167 / 335.41 ≈ 0.498, and
    // something besides the test still holds the missile.
    setClock(100000 + 167);
    EXPECT_NEAR(missile->getFraction(), 167 / 335.41, 0.001);
    EXPECT_EQ(missile.use_count(), 2);
    // Once the dispatcher runs at 335, the test is the missile's only holder.
    setClock(100000 + 335);
    g_dispatcher.poll();
    EXPECT_EQ(missile.use_count(), 1);
}

TEST_F(MissileTest, DirectionAndPatternBySector)
{
    const Position from(100, 100, 7);
    // The last two targets lie on either side of the East/SouthEast boundary: 21.8° below east
    // stays East, while 26.6° turns SouthEast.
    const Flight flights[] = {
        {Position(105, 100, 7), Vtr::East, 2, 1},      {Position(105, 95, 7), Vtr::NorthEast, 2, 0},
        {Position(100, 95, 7), Vtr::North, 1, 0},      {Position(95, 95, 7), Vtr::NorthWest, 0, 0},
        {Position(95, 100, 7), Vtr::West, 0, 1},       {Position(95, 105, 7), Vtr::SouthWest, 0, 2},
        {Position(100, 105, 7), Vtr::South, 1, 2},     {Position(105, 105, 7), Vtr::SouthEast, 2, 2},
        {Position(110, 104, 7), Vtr::East, 2, 1}, // 338.2 degrees
        {Position(110, 105, 7), Vtr::SouthEast, 2, 2}, // 333.4 degrees
    };
    for (const auto& flight : flights) {
        auto missile = std::make_shared<Missile>();
        missile->setPath(from, flight.to);
        EXPECT_EQ(missile->getDirection(), flight.direction) << flight.to.toString();
        EXPECT_EQ(missile->getPatternX(), flight.patternX) << flight.to.toString();
        EXPECT_EQ(missile->getPatternY(), flight.patternY) << flight.to.toString();
    }
}

TEST_F(MissileTest, NoFlightWhenFromIsTo)
{
    auto missile = std::make_shared<Missile>();
    missile->setPath(Position(100, 100, 7), Position(100, 100, 7));
    // A path of length zero has no direction, and the fraction reads 1 at once, as for a finished
    // flight.
    EXPECT_EQ(missile->getDirection(), Vtr::InvalidDirection);
    EXPECT_FLOAT_EQ(missile->getFraction(), 1.0f);
    g_dispatcher.poll();
    EXPECT_EQ(missile.use_count(), 1);
}

TEST_F(MissileTest, FarFlightsKeepTheirTimeAndStoreAtMost255Tiles)
{
    struct Case
    {
        Position to;
        double tiles;
    };
    const Position from(100, 100, 7);
    // The distance stops at 255 but the duration uses the true length: 300 tiles give 255 and
    // sqrt(300) × 150 ≈ 2598.08. The delta is not capped either, so 510 tiles make 16320 pixels.
    const Case flights[] = {
        {Position(355, 100, 7), 255},
        {Position(400, 100, 7), 300},
        // 510 each way: as far apart as two squares of one view can be.
        {Position(610, 610, 7), std::hypot(510, 510)},
        {Position(0, 0, 7), std::hypot(100, 100)},
    };
    for (const Case& flight : flights) {
        SCOPED_TRACE(flight.to.toString());
        auto missile = std::make_shared<Missile>();
        missile->setPath(from, flight.to);
        EXPECT_EQ(missile->getDistance(), static_cast<int>(std::min(flight.tiles, 255.0)));
        EXPECT_NEAR(missile->getDuration(), std::sqrt(flight.tiles) * 150, 0.01);
        EXPECT_EQ(missile->getDelta(), Point((flight.to.x - from.x) * 32, (flight.to.y - from.y) * 32));
    }
    EXPECT_THAT(logged(Fw::LogError), testing::IsEmpty());
}

TEST_F(MissileTest, FlightsLongerThanAnyViewAreSkipped)
{
    // Each path is past the 510-tile reach: 65337 tiles west, 511 south, and a span across the
    // whole int range.
    const std::pair<Position, Position> paths[] = {
        {Position(65436, 64155, 7), Position(99, 100, 7)},
        {Position(100, 100, 7), Position(100, 611, 7)},
        {Position(-2147483647, 0, 7), Position(2147483647, 0, 7)},
    };
    for (const auto& [from, to] : paths) {
        SCOPED_TRACE(from.toString() + " to " + to.toString());
        logMark = LogMark();
        auto missile = std::make_shared<Missile>();
        missile->setId(1);
        missile->setPath(from, to);
        EXPECT_EQ(missile->getDuration(), 0.0f);
        EXPECT_EQ(missile->getDistance(), 0);
        EXPECT_THAT(logged(Fw::LogError), testing::ElementsAre("Missile 1 from " + from.toString() + " to " +
                                                               to.toString() +
                                                               " skipped: no map view spans a flight that long"));
        g_dispatcher.poll();
        EXPECT_EQ(missile.use_count(), 1) << "removed at once";
    }
}

TEST_F(MissileTest, UnknownIdsBecomeZero)
{
    // A later setId replaces an earlier one, and id 3 reads back as 0 rather than keeping 2.
    Missile missile;
    missile.setId(2);
    EXPECT_EQ(missile.getId(), 2u);
    missile.setId(3);
    EXPECT_EQ(missile.getId(), 0u);
}
