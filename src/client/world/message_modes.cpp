/*
 * Keeps the two lookup maps between message modes and their wire bytes for one protocol version
 * and answers lookups from them. buildMessageModeTable asks wireFor about each mode from 0 to 56.
 * wireFor uses arithmetic rules for 900 and above, and a fixed column for 740 to 899. A mode with
 * no byte is left out of both maps, so a lookup gives the 255 markers until a version has been
 * built.
 */
#include "client/world/message_modes.h"

#include <array>
#include <optional>
#include <unordered_map>

namespace {

constexpr int LastMessageMode = 56;
constexpr int None = -1;

std::unordered_map<uint8_t, uint8_t> modeToWire;
std::unordered_map<uint8_t, uint8_t> wireToMode;

using Column = std::array<int, LastMessageMode + 1>;

// The three oldest brackets have no pattern: modes 0 to 56, -1 for none.
constexpr Column Column861To899 = {0,  1,  2,  3,  6,  6,  8,  7,  12, -1, 5,  4,  9,  10, 11, 11, 17, 15, 16, 20,
                                   19, -1, -1, -1, -1, -1, -1, -1, 18, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                   -1, -1, -1, 14, 13, 22, 21, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
constexpr Column Column840To860 = {0,  1,  2,  3,  6,  6,  8,  7,  15, -1, -1, 4,  12, 13, 14, 14, 23, 21, 22, 26,
                                   25, -1, -1, -1, -1, -1, -1, -1, 24, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                   -1, -1, -1, 20, 19, 18, 27, 9,  10, 11, -1, 5,  -1, -1, -1, -1, -1};
constexpr Column Column740To839 = {0,  1,  2,  3,  4,  4,  -1, 5,  12, -1, -1, -1, 9,  10, 11, 11, 20, 18, 19, 23,
                                   22, -1, -1, -1, -1, -1, -1, -1, 21, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                   -1, -1, -1, 17, 16, 25, 24, 6,  7,  8,  -1, -1, -1, -1, -1, -1, -1};

// Modes up to 9 keep their number, 10 to 18 move up one, 19 to 42 up two, and 52 on move down
// four. Modes 50 and 51 take bytes 20 and 10, which the shifts leave free. For example, mode 12
// sends 13, mode 53 sends 49, and modes 43 to 49 have no byte.
int wireFrom1055(int mode)
{
    if (mode <= 9)
        return mode;
    if (mode <= 18)
        return mode + 1;
    if (mode <= 42)
        return mode + 2;
    if (mode == 50)
        return 20;
    if (mode == 51)
        return 10;
    if (mode >= 52)
        return mode - 4;
    return None;
}

// Mode 38 jumps to 49, so byte 39 is never sent. Mode 51 takes byte 10, which the one-up shift of
// modes 10 to 40 leaves free, and modes 41 to 50 and 52 on have no byte.
int wire1041To1054(int mode)
{
    if (mode <= 9)
        return mode;
    if (mode == 38)
        return 49;
    if (mode <= 40)
        return mode + 1;
    if (mode == 51)
        return 10;
    return None;
}

int wire1036To1040(int mode)
{
    if (mode <= 10)
        return mode;
    if (mode <= 42)
        return mode + 1;
    return None;
}

int wireFor(int protocolVersion, int mode)
{
    if (protocolVersion >= 1055)
        return wireFrom1055(mode);
    if (protocolVersion >= 1041)
        return wire1041To1054(mode);
    if (protocolVersion >= 1036)
        return wire1036To1040(mode);
    if (protocolVersion >= 900)
        return mode <= 42 ? mode : None;
    if (protocolVersion >= 861)
        return Column861To899[mode];
    if (protocolVersion >= 840)
        return Column840To860[mode];
    if (protocolVersion >= 740)
        return Column740To839[mode];
    return None;
}

} // namespace

void buildMessageModeTable(int protocolVersion)
{
    modeToWire.clear();
    wireToMode.clear();
    for (int mode = 0; mode <= LastMessageMode; ++mode) {
        const int wire = wireFor(protocolVersion, mode);
        if (wire == None)
            continue;
        modeToWire[static_cast<uint8_t>(mode)] = static_cast<uint8_t>(wire);
        // The lowest mode keeps a shared byte, but 15 takes the one it shares with 14.
        const bool sharedWith14 = mode == 15 && wireFor(protocolVersion, 14) == wire;
        // Modes arrive in ascending order, so try_emplace leaves a shared byte with the lowest
        // mode. In the 861 column, modes 4 and 5 both give 6 and byte 6 reads back as 4, while 14
        // and 15 both give 11 and the overwrite makes byte 11 read back as 15.
        if (sharedWith14)
            wireToMode[static_cast<uint8_t>(wire)] = static_cast<uint8_t>(mode);
        else
            wireToMode.try_emplace(static_cast<uint8_t>(wire), static_cast<uint8_t>(mode));
    }
}

uint8_t messageModeToWire(Vtr::MessageMode mode)
{
    const auto it = modeToWire.find(mode);
    return it == modeToWire.end() ? NoMessageModeWire : it->second;
}

Vtr::MessageMode messageModeFromWire(uint8_t wire)
{
    const auto it = wireToMode.find(wire);
    return it == wireToMode.end() ? NoMessageMode : it->second;
}
