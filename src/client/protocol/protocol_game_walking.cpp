// The client's walking messages (steps 0x65-0x68 and 0x6A-0x6D, stop 0x69, turns 0x6F-0x72, the
// automatic walk 0x64) and the server's walk answers (0xB5 walk cancel, 0xB6 walk lock).
#include <vector>

#include "client/map/local_player.h"
#include "client/protocol/protocol_game.h"
#include "client/world/game.h"

namespace {

// Each is the first byte of a client message. Every one except the automatic walk is sent with no
// payload.
constexpr uint8_t ClientAutoWalk = 0x64;
constexpr uint8_t ClientWalkNorth = 0x65;
constexpr uint8_t ClientWalkEast = 0x66;
constexpr uint8_t ClientWalkSouth = 0x67;
constexpr uint8_t ClientWalkWest = 0x68;
constexpr uint8_t ClientStop = 0x69;
constexpr uint8_t ClientWalkNorthEast = 0x6A;
constexpr uint8_t ClientWalkSouthEast = 0x6B;
constexpr uint8_t ClientWalkSouthWest = 0x6C;
constexpr uint8_t ClientWalkNorthWest = 0x6D;
constexpr uint8_t ClientTurnNorth = 0x6F;
constexpr uint8_t ClientTurnEast = 0x70;
constexpr uint8_t ClientTurnSouth = 0x71;
constexpr uint8_t ClientTurnWest = 0x72;

// The automatic walk's code for each step; 0 for a direction that is none.
uint8_t autoWalkStepCode(Vtr::Direction direction)
{
    // Example: a path of North then East makes the bytes 0x64, 2, 3, 1, which is the count
    // followed by one code per step.
    switch (direction) {
    case Vtr::North: return 3;
    case Vtr::East: return 1;
    case Vtr::South: return 7;
    case Vtr::West: return 5;
    case Vtr::NorthEast: return 2;
    case Vtr::SouthEast: return 8;
    case Vtr::SouthWest: return 6;
    case Vtr::NorthWest: return 4;
    default: return 0;
    }
}

// Builds and sends a message holding only the opcode byte.
void sendOpcode(ProtocolGame& protocol, uint8_t opcode)
{
    const auto msg = OutputMessage::create();
    msg->addU8(opcode);
    protocol.send(msg);
}

} // namespace

void ProtocolGame::sendWalkNorth() { sendOpcode(*this, ClientWalkNorth); }
void ProtocolGame::sendWalkEast() { sendOpcode(*this, ClientWalkEast); }
void ProtocolGame::sendWalkSouth() { sendOpcode(*this, ClientWalkSouth); }
void ProtocolGame::sendWalkWest() { sendOpcode(*this, ClientWalkWest); }
void ProtocolGame::sendWalkNorthEast() { sendOpcode(*this, ClientWalkNorthEast); }
void ProtocolGame::sendWalkSouthEast() { sendOpcode(*this, ClientWalkSouthEast); }
void ProtocolGame::sendWalkSouthWest() { sendOpcode(*this, ClientWalkSouthWest); }
void ProtocolGame::sendWalkNorthWest() { sendOpcode(*this, ClientWalkNorthWest); }
void ProtocolGame::sendStop() { sendOpcode(*this, ClientStop); }
void ProtocolGame::sendTurnNorth() { sendOpcode(*this, ClientTurnNorth); }
void ProtocolGame::sendTurnEast() { sendOpcode(*this, ClientTurnEast); }
void ProtocolGame::sendTurnSouth() { sendOpcode(*this, ClientTurnSouth); }
void ProtocolGame::sendTurnWest() { sendOpcode(*this, ClientTurnWest); }

void ProtocolGame::sendAutoWalk(const std::vector<Vtr::Direction>& path)
{
    const auto msg = OutputMessage::create();
    msg->addU8(ClientAutoWalk);
    msg->addU8(static_cast<uint8_t>(path.size()));
    for (const Vtr::Direction direction : path)
        msg->addU8(autoWalkStepCode(direction));
    send(msg);
}

// The direction byte is passed on to Game unchanged.
void ProtocolGame::parseWalkCancel(const InputMessagePtr& msg)
{
    const auto direction = static_cast<Vtr::Direction>(msg->getU8());
    g_game.processWalkCancel(direction);
}

void ProtocolGame::parseWalkLock(const InputMessagePtr& msg)
{
    // The lock time is a u16 in milliseconds. It is ignored when there is no local player.
    const uint16_t milliseconds = msg->getU16();
    if (const LocalPlayerPtr& player = g_game.getLocalPlayer())
        player->lockWalk(milliseconds);
}
