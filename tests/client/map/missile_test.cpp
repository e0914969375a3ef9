#include <gtest/gtest.h>

#include "client/map/missile.h"
#include "client/map/map_fixture.h"
#include "core/event_dispatcher.h"

namespace {

using MissileTest = MapObjectTest;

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
    EXPECT_NEAR(missile->getDuration(), 335.41, 0.01);
    EXPECT_EQ(missile->getDelta(), Point(96, -128));
    EXPECT_EQ(missile->getDistance(), 5);

    setClock(100000 + 167);
    EXPECT_NEAR(missile->getFraction(), 167 / 335.41, 0.001);
    EXPECT_EQ(missile.use_count(), 2);
    setClock(100000 + 335);
    g_dispatcher.poll();
    EXPECT_EQ(missile.use_count(), 1);
}

TEST_F(MissileTest, DirectionAndPatternBySector)
{
    const Position from(100, 100, 7);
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
    EXPECT_EQ(missile->getDirection(), Vtr::InvalidDirection);
    EXPECT_FLOAT_EQ(missile->getFraction(), 1.0f);
    g_dispatcher.poll();
    EXPECT_EQ(missile.use_count(), 1);
}

TEST_F(MissileTest, UnknownIdsBecomeZero)
{
    Missile missile;
    missile.setId(2);
    EXPECT_EQ(missile.getId(), 2u);
    missile.setId(3);
    EXPECT_EQ(missile.getId(), 0u);
}
