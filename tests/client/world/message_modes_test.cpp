// The message-mode table per protocol version: the bracket edges, the bytes two modes share and the modes
// that have no byte.
#include <gtest/gtest.h>

#include "client/world/message_modes.h"

namespace {

// In WireBytesToModes a mode of 255 likewise means the byte has no mode.
struct ModeCase
{
    int version;
    int mode;
    int wire; // 255: none
};

class MessageModesTest : public testing::Test
{
protected:
    // Version 0 leaves the table with no mapping, so later tests start from an empty table.
    void TearDown() override { buildMessageModeTable(0); }
};

} // namespace

TEST_F(MessageModesTest, ModesToWireBytes)
{
    // The cases sit on both sides of each version edge: 1098/1055, 1054/1041, 1040/1036, 1035/900,
    // 899/861, 860/840 and 839/740. Mode 42, for example, is byte 43 at 1036 but 42 at 1035. Below
    // 740 no mode has a byte.
    const ModeCase cases[] = {
        {1098, 41, 43}, {1098, 50, 20}, {1098, 10, 11}, {1098, 19, 21}, {1098, 28, 30}, {1098, 52, 48},
        {1098, 56, 52}, {1098, 43, 255}, {1098, 57, 255}, {1055, 51, 10},
        {1054, 38, 49}, {1054, 39, 40}, {1054, 41, 255}, {1054, 51, 10}, {1041, 20, 21},
        {1040, 10, 10}, {1040, 11, 12}, {1040, 42, 43}, {1040, 51, 255}, {1036, 42, 43},
        {1035, 42, 42}, {900, 11, 11}, {900, 43, 255},
        {899, 4, 6}, {899, 5, 6}, {899, 46, 21}, {861, 10, 5}, {861, 28, 18},
        {860, 4, 6}, {860, 5, 6}, {860, 8, 15}, {860, 51, 5}, {860, 49, 11}, {840, 22, 255},
        {839, 4, 4}, {839, 7, 5}, {839, 6, 255}, {740, 49, 8}, {740, 46, 24},
        {739, 0, 255}, {700, 1, 255}, {0, 1, 255},
    };
    for (const auto& c : cases) {
        buildMessageModeTable(c.version);
        EXPECT_EQ(messageModeToWire(static_cast<uint8_t>(c.mode)), c.wire)
            << "mode " << c.mode << " at " << c.version;
    }
}

TEST_F(MessageModesTest, WireBytesToModes)
{
    // Two modes can share one byte. At 860 and 899 modes 4 and 5 both send 6, and reading 6 gives
    // 4.
    const ModeCase cases[] = {
        {1098, 50, 20}, {1098, 51, 10}, {1098, 19, 21}, {1098, 255, 255},
        {1054, 38, 49}, {1054, 255, 39},
        {1040, 255, 11}, {1040, 11, 12},
        {860, 4, 6}, {860, 15, 14}, {860, 8, 15}, {860, 51, 5},
        {899, 4, 6}, {899, 15, 11}, {899, 11, 4},
        {740, 4, 4}, {740, 15, 11},
        {700, 255, 1}, {700, 255, 0},
    };
    for (const auto& c : cases) {
        buildMessageModeTable(c.version);
        EXPECT_EQ(messageModeFromWire(static_cast<uint8_t>(c.wire)), c.mode)
            << "wire " << c.wire << " at " << c.version;
    }
}

TEST_F(MessageModesTest, ARebuildForgetsTheOldVersion)
{
    buildMessageModeTable(1098);
    buildMessageModeTable(1040);
    // After rebuilding for 1040 the 1098 mapping of 50 to byte 20 is gone, and byte 20 reads as
    // 19.
    EXPECT_EQ(messageModeToWire(50), 255);
    EXPECT_EQ(messageModeFromWire(20), 19);
    buildMessageModeTable(700);
    EXPECT_EQ(messageModeToWire(0), 255);
    EXPECT_EQ(messageModeFromWire(0), 255);
}
