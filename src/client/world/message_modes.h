// The wire bytes of the message modes (`Vtr::MessageMode`), which differ between protocol versions. One table
// for the program, rebuilt by Game::setProtocolVersion and empty until a version is set. Logic-loop thread
// only (the version setter, the talk sender and the protocol's parsers); no lock.
#pragma once

#include <cstdint>

#include "client/world/game_enums.h"

// Empties the table and fills it with the modes of that protocol version (none below 740).
void buildMessageModeTable(int protocolVersion);

constexpr uint8_t NoMessageModeWire = 255;
constexpr Vtr::MessageMode NoMessageMode = 255;

// NoMessageModeWire when the mode has no wire byte at the current version.
uint8_t messageModeToWire(Vtr::MessageMode mode);
// NoMessageMode when no mode has that byte. Where two modes share a byte the lower one's counterpart wins
// as the servers mean it: 4 for the byte of 4 and 5, 15 for the byte of 14 and 15.
Vtr::MessageMode messageModeFromWire(uint8_t wire);
