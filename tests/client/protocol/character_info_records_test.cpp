// The character-info message's head, where the record's end depends on its first bytes: what a page the client
// does not know leaves behind, and the records that follow a page without content. A trailing feature record
// shows whether the records after the page were read.
#include "world_records_fixture.h"

#include "client/things/bytes.h"

namespace {

constexpr uint8_t CharacterInfoOpcode = 0xDA;

} // namespace

using CharacterInfoRecordsTest = WorldRecordsTest;

TEST_F(CharacterInfoRecordsTest, AnUnknownInfoTypeDropsTheRestOfTheMessage)
{
    // 0x43 after an unknown page would otherwise be read as a record.
    Bytes bytes;
    bytes.u8(CharacterInfoOpcode).u8(16).u8(0).u8(0x43).u16(1).u8(MarkerFeature).u8(1);
    g_game.disableFeature(MarkerFeature);
    feed(bytes);
    EXPECT_FALSE(g_game.getFeature(MarkerFeature));
    EXPECT_TRUE(logged("unknown info type 16; 5 bytes skipped"));
    EXPECT_FALSE(packetLogged());
}

TEST_F(CharacterInfoRecordsTest, PagesWithoutContentAndErrorsEndAfterTwoBytes)
{
    for (const auto& [type, errorCode] : {std::pair{5, 0}, std::pair{12, 0}, std::pair{1, 1}, std::pair{15, 3}}) {
        SCOPED_TRACE(testing::Message() << "type " << type << ", error code " << errorCode);
        Bytes bytes;
        bytes.u8(CharacterInfoOpcode).u8(static_cast<uint8_t>(type)).u8(static_cast<uint8_t>(errorCode));
        feedAndExpectInStep(bytes);
    }
    EXPECT_FALSE(packetLogged());
}
