// The outfit window's requests on the wire: asking for the window, changing the outfit, mounting.
#include "client/protocol/protocol_game.h"
#include "client/world/game.h"
#include "core/logger.h"
#include "net/output_message.h"

namespace {

constexpr Vtr::GameFeature GamePlayerMounts = 12;
constexpr Vtr::GameFeature GameLooktypeU16 = 42;
constexpr Vtr::GameFeature GamePlayerAddons = 44;
constexpr Vtr::GameFeature GameWingsAurasEffectsShader = 118;
constexpr Vtr::GameFeature GamePlayerFamiliars = 123;

constexpr uint16_t OutfitPaddingVersion = 1281;
constexpr uint16_t MountedFlagVersion = 1334;

enum OutfitOpcode : uint8_t
{
    RequestOutfit = 0xD2,
    ChangeOutfit = 0xD3,
    MountStatus = 0xD4,
};

} // namespace

void ProtocolGame::sendRequestOutfit()
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestOutfit);
    send(msg);
}

void ProtocolGame::sendChangeOutfit(const Outfit& outfit)
{
    const uint16_t version = g_game.getClientVersion();
    auto msg = OutputMessage::create();
    msg->addU8(ChangeOutfit);
    if (version >= OutfitPaddingVersion)
        msg->addU8(0);
    if (g_game.getFeature(GameLooktypeU16))
        msg->addU16(outfit.type);
    else
        msg->addU8(static_cast<uint8_t>(outfit.type));
    msg->addU8(outfit.getHead());
    msg->addU8(outfit.getBody());
    msg->addU8(outfit.getLegs());
    msg->addU8(outfit.getFeet());
    if (g_game.getFeature(GamePlayerAddons))
        msg->addU8(outfit.addons);
    if (g_game.getFeature(GamePlayerMounts)) {
        msg->addU16(outfit.mount);
        if (version >= OutfitPaddingVersion) {
            for (int i = 0; i < 4; ++i)
                msg->addU8(0);
        }
    }
    if (version >= MountedFlagVersion)
        msg->addU8(outfit.mount != 0 ? 1 : 0);
    if (g_game.getFeature(GamePlayerFamiliars))
        msg->addU16(outfit.familiar);
    if (version >= OutfitPaddingVersion)
        msg->addU8(0);
    if (g_game.getFeature(GameWingsAurasEffectsShader)) {
        msg->addU16(outfit.wings);
        msg->addU16(outfit.auras);
        msg->addU16(outfit.effects);
        msg->addString(outfit.shaders);
    }
    send(msg);
}

void ProtocolGame::sendMountStatus(bool mount)
{
    if (!g_game.getFeature(GamePlayerMounts)) {
        g_logger.error("ProtocolGame::sendMountStatus does not support the current protocol.");
        return;
    }
    auto msg = OutputMessage::create();
    msg->addU8(MountStatus);
    msg->addU8(mount ? 1 : 0);
    send(msg);
}

void Game::requestOutfit()
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendRequestOutfit();
}

void Game::changeOutfit(const Outfit& outfit)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendChangeOutfit(outfit);
}

void Game::mount(bool mount)
{
    if (!canPerformGameAction())
        return;
    m_protocolGame->sendMountStatus(mount);
}
