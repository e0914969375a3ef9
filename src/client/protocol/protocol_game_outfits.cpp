// The outfit window on the wire: the server's window with the current outfit and every choice the player owns,
// and the client's requests (the window, a new outfit, mounting).
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "client/map/creature.h"
#include "client/map/local_player.h"
#include "client/protocol/game_features.h"
#include "client/protocol/protocol_game.h"
#include "client/protocol/wire_counts.h"
#include "client/world/game.h"
#include "client/world/game_script_events.h"
#include "lua/lua_interface.h"
#include "lua/lua_value_casts.h"
#include "core/logger.h"
#include "net/output_message.h"

namespace {

// Feature numbers checked through g_game.getFeature in the parser and sender below.
constexpr Vtr::GameFeature GameNewOutfitProtocol = 49;
constexpr Vtr::GameFeature GamePlayerFamiliars = 123;

// From this version counts widen to u16, padding bytes and per-entry modes appear in the window,
// and the change request carries extra zero bytes.
constexpr uint16_t OutfitPaddingVersion = 1281;
// From this version sendChangeOutfit adds a mounted flag.
constexpr uint16_t MountedFlagVersion = 1334;

enum OutfitOpcode : uint8_t
{
    RequestOutfit = 0xD2,
    ChangeOutfit = 0xD3,
    MountStatus = 0xD4,
};

// The smallest entries: an id and an empty string (an outfit adds a byte, more from 1281).
constexpr uint64_t MinNamedEntrySize = 4;
// Entry mode that is followed by a u32, which is read and discarded.
constexpr uint8_t PaidEntryMode = 1;

using OutfitEntries = Game::OutfitEntries;
using MountEntries = Game::MountEntries;
using NamedEntries = Game::NamedEntries;

// Reads count pairs of a u16 id and a string; used for each of the four lists of the wings, auras,
// effects and shader block, each with its own u8 count.
NamedEntries readNamedEntries(InputMessage& msg, uint32_t count)
{
    requireEntries(msg, count, MinNamedEntrySize);
    NamedEntries entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t id = msg.getU16();
        // The id is read in its own statement because the order in which function arguments are
        // evaluated is unspecified; reading both inside emplace_back could take the string before
        // the id.
        entries.emplace_back(id, msg.getString());
    }
    return entries;
}

} // namespace

// Reads in a fixed order: current outfit, padding, outfits, mounts, familiars, padding, then four
// further lists; each optional block is present only under its feature, so a feature that differs
// from the server's shifts every later read.
void ProtocolGame::parseOpenOutfitWindow(const InputMessagePtr& msg)
{
    const bool newer = g_game.getClientVersion() >= OutfitPaddingVersion;
    const Outfit current = getOutfit(msg);
    if (newer) {
        // The four bytes are skipped only when the current outfit has no mount.
        if (current.mount == 0) {
            for (int i = 0; i < 4; ++i)
                msg->getU8();
        }
        msg->getU16();
    }

    OutfitEntries outfits;
    if (g_game.getFeature(GameNewOutfitProtocol)) {
        // For example a count of 3 from 1281 needs at least 3 * 5 = 15 bytes, since each outfit
        // adds an addons byte to the id and empty name.
        const uint16_t count = newer ? msg->getU16() : msg->getU8();
        requireEntries(*msg, count, MinNamedEntrySize + 1);
        outfits.reserve(count);
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t lookType = msg->getU16();
            std::string name = msg->getString();
            const uint8_t addons = msg->getU8();
            uint8_t mode = 0;
            if (newer) {
                mode = msg->getU8();
                if (mode == PaidEntryMode)
                    msg->getU32();
            }
            outfits.emplace_back(lookType, std::move(name), addons, mode);
        }
    } else {
        // Without the new protocol the server sends only a range, and every look type from first
        // to last inclusive becomes an entry with no name, addons or mode.
        const bool wide = g_game.getFeature(GameLooktypeU16);
        const uint16_t first = wide ? msg->getU16() : msg->getU8();
        const uint16_t last = wide ? msg->getU16() : msg->getU8();
        // The u32 counter lets a range ending at 65535 stop instead of wrapping to 0; if first is
        // above last, no entries are made.
        for (uint32_t lookType = first; lookType <= last; ++lookType)
            outfits.emplace_back(static_cast<uint16_t>(lookType), std::string(), 0, 0);
    }

    MountEntries mounts;
    if (g_game.getFeature(GamePlayerMounts)) {
        const uint16_t count = newer ? msg->getU16() : msg->getU8();
        requireEntries(*msg, count, MinNamedEntrySize);
        mounts.reserve(count);
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t id = msg->getU16();
            std::string name = msg->getString();
            uint8_t mode = 0;
            if (newer) {
                mode = msg->getU8();
                if (mode == PaidEntryMode)
                    msg->getU32();
            }
            mounts.emplace_back(id, std::move(name), mode);
        }
    }

    NamedEntries familiars;
    if (g_game.getFeature(GamePlayerFamiliars)) {
        // The familiar count is a u16 in every version, and each familiar carries a mode byte,
        // hence the extra byte in the minimum size.
        const uint16_t count = msg->getU16();
        requireEntries(*msg, count, MinNamedEntrySize + 1);
        familiars.reserve(count);
        for (uint16_t i = 0; i < count; ++i) {
            const uint16_t id = msg->getU16();
            std::string name = msg->getString();
            if (msg->getU8() == PaidEntryMode)
                msg->getU32();
            familiars.emplace_back(id, std::move(name));
        }
    }

    if (newer) {
        // Three trailing bytes, read and discarded from OutfitPaddingVersion.
        for (int i = 0; i < 3; ++i)
            msg->getU8();
    }

    // Stays four empty lists when the feature is off.
    std::array<NamedEntries, 4> further;
    if (g_game.getFeature(GameWingsAurasEffectsShader)) {
        for (auto& list : further)
            list = readNamedEntries(*msg, msg->getU8());
    }
    g_game.processOpenOutfitWindow(current, outfits, mounts, familiars, further);
}

void ProtocolGame::sendRequestOutfit()
{
    auto msg = OutputMessage::create();
    msg->addU8(RequestOutfit);
    send(msg);
}

// Writes fields in the order the server reads them: zero padding bytes from OutfitPaddingVersion,
// and a look type width chosen by GameLooktypeU16.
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

// Logs and sends nothing when mounts are unsupported.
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

// Like the other Game wrappers here, the request is dropped when canPerformGameAction is false.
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

void Game::processOpenOutfitWindow(const Outfit& currentOutfit, const OutfitEntries& outfits,
                                   const MountEntries& mounts, const NamedEntries& familiars,
                                   const std::array<NamedEntries, 4>& further)
{
    // Preview creature for the window: the current outfit facing south, with clones of the local
    // player's attached effects so the preview does not share the player's own effect objects.
    const CreaturePtr creature = Creature::create();
    creature->setDirection(Vtr::South);
    creature->setOutfit(currentOutfit);
    if (m_localPlayer) {
        for (const AttachedEffectPtr& effect : m_localPlayer->getAttachedEffects())
            creature->attachEffect(effect->clone());
    }
    CreaturePtr mountCreature;
    // Without the mounts feature mountCreature stays null; with it, the outfit category is set to
    // creature only for a nonzero mount.
    if (getFeature(GamePlayerMounts)) {
        mountCreature = Creature::create();
        mountCreature->setDirection(Vtr::South);
        Outfit mountOutfit;
        mountOutfit.type = currentOutfit.mount;
        if (mountOutfit.type != 0)
            mountOutfit.category = ThingCategoryCreature;
        mountCreature->setOutfit(mountOutfit);
    }
    tellGameScripts("onOpenOutfitWindow", creature, outfits, mountCreature, mounts, familiars, further[0], further[1],
                    further[2], further[3]);
}
