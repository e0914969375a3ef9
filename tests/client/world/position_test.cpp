/*
 * Tests the map position type: which coordinates count as valid, distance and angle between two
 * spots, the compass direction toward a neighbour, floor moves that change the position only when
 * they succeed, and the text and hash forms. The expected values put z between 0 (top) and 15, and
 * x and y up to 65534. The covered moves shift x and y along with the floor. The
 * extreme-coordinate table shows that these moves return false and leave the position as it was
 * rather than wrapping.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <numbers>

#include "client/world/position.h"

TEST(Position, ValidityFollowsTheMapLimits)
{
    EXPECT_TRUE(Position(0, 0, 0).isValid());
    EXPECT_TRUE(Position(65534, 65534, 15).isValid());
    EXPECT_FALSE(Position(65535, 0, 0).isValid());
    EXPECT_FALSE(Position(-1, 0, 0).isValid());
    EXPECT_FALSE(Position(0, 0, 16).isValid());
    EXPECT_FALSE(Position().isValid());
}

TEST(Position, DistanceAndAngles)
{
    // Only x and y count here: the floors differ by five, yet the distance is the 3-4-5
    // hypotenuse.
    EXPECT_DOUBLE_EQ(Position(0, 0, 7).distance(Position(3, 4, 2)), 5.0);
    const Position from(10, 10, 7);
    // Angles run counter-clockwise from east with y growing southward, so the tile at y - 1
    // (north) gives pi/2.
    EXPECT_DOUBLE_EQ(from.getAngleFromPos(Position(11, 10, 7)), 0.0);
    EXPECT_DOUBLE_EQ(from.getAngleFromPos(Position(10, 9, 7)), std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(from.getAngleFromPos(Position(9, 10, 7)), std::numbers::pi);
    EXPECT_NEAR(from.getAngleFromPos(Position(10, 11, 7)), 3 * std::numbers::pi / 2, 1e-6);
    // A target on another floor gives -1 instead of an angle.
    EXPECT_EQ(from.getAngleFromPos(Position(10, 10, 3)), -1.0);
}

TEST(Position, DirectionsByCompassSector)
{
    const Position from(10, 10, 7);
    struct Case
    {
        Position to;
        Vtr::Direction direction;
    };
    // The last case lies on another floor, and it is expected to give East.
    for (const Case c : {Case{{11, 10, 7}, Vtr::East}, Case{{11, 9, 7}, Vtr::NorthEast}, Case{{10, 9, 7}, Vtr::North},
                         Case{{9, 9, 7}, Vtr::NorthWest}, Case{{9, 10, 7}, Vtr::West}, Case{{9, 11, 7}, Vtr::SouthWest},
                         Case{{10, 11, 7}, Vtr::South}, Case{{11, 11, 7}, Vtr::SouthEast},
                         Case{{10, 10, 3}, Vtr::East}}) {
        EXPECT_EQ(from.getDirectionFromPos(c.to), c.direction) << c.to.toString();
    }
}

TEST(Position, FloorMovesChangeOnlyOnSuccess)
{
    Position top(5, 5, 0);
    // z 0 is the top floor, so up() fails and leaves the position unchanged.
    EXPECT_FALSE(top.up());
    EXPECT_EQ(top, Position(5, 5, 0));
    Position deep(5, 5, 17);
    // z 17 lies below the last floor, 15, so up() fails there as well.
    EXPECT_FALSE(deep.up());
    Position middle(5, 5, 7);
    EXPECT_TRUE(middle.up(2));
    EXPECT_EQ(middle.z, 5);

    Position edge(65534, 10, 5);
    // coveredUp() moves one tile east and south per floor up, and x may reach 65535 but not pass
    // it, as the next case shows.
    EXPECT_TRUE(edge.coveredUp());
    EXPECT_EQ(edge, Position(65535, 11, 4));
    Position beyond(65535, 10, 5);
    EXPECT_FALSE(beyond.coveredUp());
    EXPECT_EQ(beyond, Position(65535, 10, 5));
    Position roof(10, 10, 0);
    EXPECT_FALSE(roof.coveredUp());

    Position west(0, 10, 5);
    // coveredDown() moves the other way, one tile west and north per floor down, so an x of 0 or a
    // z of 15 blocks it.
    EXPECT_FALSE(west.coveredDown());
    Position bottom(1, 1, 15);
    EXPECT_FALSE(bottom.coveredDown());
    Position corner(1, 1, 5);
    EXPECT_TRUE(corner.coveredDown());
    EXPECT_EQ(corner, Position(0, 0, 6));
}

TEST(Position, CoveredMovesFromTheExtremeCoordinatesFailWithoutOverflow)
{
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    constexpr int32_t Min = std::numeric_limits<int32_t>::min();
    struct Case
    {
        Position from;
        int8_t n;
        bool up;
    };
    // In each case the move would push x or y past the int32 range; n is the floor count, and a
    // negative n reverses the direction.
    const Case cases[] = {
        {{Max, 10, 5}, 1, true},    {{10, Max, 5}, 1, true},    {{Min, 10, 5}, -1, true},
        {{Max, Max, 5}, 127, true}, {{Min, 10, 5}, 1, false},   {{10, Min, 5}, 1, false},
        {{Max, 10, 5}, -1, false},  {{Min, Min, 5}, 127, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from.toString() + (c.up ? " up " : " down ") + std::to_string(c.n));
        Position moved = c.from;
        EXPECT_FALSE(c.up ? moved.coveredUp(c.n) : moved.coveredDown(c.n));
        EXPECT_EQ(moved, c.from);
    }
    // A negative coordinate that lands on 0 passes, as the unsigned comparison lets it.
    Position westOfTheMap(-1, -1, 5);
    EXPECT_TRUE(westOfTheMap.coveredUp());
    EXPECT_EQ(westOfTheMap, Position(0, 0, 4));
}

TEST(Position, TextAndHashKey)
{
    EXPECT_EQ(Position(100, 200, 7).toString(), "100,200,7");
    // The key packs x, y and z: for (1, 2, 3) it is (8192 + 2) * 16 + 3 = 131107.
    EXPECT_EQ(Position(1, 2, 3).hash(), ((1u * 8192) + 2) * 16 + 3);
}
