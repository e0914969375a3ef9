// The game session (`g_game`): the local player, the game protocol, the session flags (logging in, online,
// dead, connection failing), the ping cycle and the player's combat modes, and what selects the server
// generation (client and protocol versions, game features, the operating-system code sent at login), which
// keep their values across sessions. There is no state enumeration: the flags make the state.
// The operations that need the protocol, the local player or the map are defined with the game protocol
// (client/protocol/game_session.cpp). Logic-loop thread only (scripts, the protocol's parsers and the ping
// and connection-check events all run there).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "client/world/game_enums.h"
#include "client/world/position.h"
#include "client/world/unjustified_points.h"

class Item;
class LocalPlayer;
using LocalPlayerPtr = std::shared_ptr<LocalPlayer>;
class Thing;
using ThingPtr = std::shared_ptr<Thing>;
class Item;
using ItemPtr = std::shared_ptr<Item>;
class Creature;
using CreaturePtr = std::shared_ptr<Creature>;
class ProtocolGame;
using ProtocolGamePtr = std::shared_ptr<ProtocolGame>;
class ScheduledEvent;
class Container;
using ContainerPtr = std::shared_ptr<Container>;
class Item;
using ItemPtr = std::shared_ptr<Item>;
class Outfit;
struct BestiaryRaceEntry;
struct BestiaryOverviewEntry;
struct BestiaryMonsterData;
struct BestiaryCharmsData;
struct BosstiaryEntry;
struct BosstiarySlots;
struct CyclopediaCharacterGeneralStats;
struct CyclopediaCharacterCombatStats;
struct CyclopediaCharacterOffenceStats;
struct CyclopediaCharacterDefenceStats;
struct CyclopediaCharacterMiscStats;
struct CyclopediaCharacterItemSummary;
struct CharacterInspection;
struct ItemDetail;
struct LookColors;
struct OutfitAddonEntry;
struct MountEntry;
struct OutfitEntry;
struct RecentDeathEntry;
struct RecentKillEntry;

class Game
{
public:
    // Throw stdext::exception when online or when the version is neither 0 nor between 740 and the game
    // configuration's last supported version; nothing changes then. A changed client version clears every
    // feature. Both tell the scripts (g_game.onClientVersionChange / onProtocolVersionChange).
    void setClientVersion(uint16_t version);
    void setProtocolVersion(uint16_t version);
    uint16_t getClientVersion() const { return m_clientVersion; }
    uint16_t getProtocolVersion() const { return m_protocolVersion; }

    // Feature numbers of 138 and more throw stdext::exception "invalid bitset position".
    void enableFeature(Vtr::GameFeature feature) { setFeature(feature, true); }
    void disableFeature(Vtr::GameFeature feature) { setFeature(feature, false); }
    void setFeature(Vtr::GameFeature feature, bool enabled);
    // Inline: record parsers ask several times per item.
    bool getFeature(Vtr::GameFeature feature) const
    {
        if (feature >= Vtr::LastGameFeature) [[unlikely]]
            checkFeature(feature);
        return (m_features[feature / 64] >> (feature % 64)) & 1;
    }

    // The custom code when set, else the platform's: 11 windows, 12 mac, 10 anything else.
    uint16_t getOs() const;
    void setCustomOs(uint16_t os) { m_customOs = os; }

    bool isUsingProtobuf() const;
    // With feature 22, every letter that starts the text or follows a space becomes upper case.
    std::string formatCreatureNameText(const std::string& name) const;

    // Milliseconds of the server's game beat (50 until the login says otherwise).
    uint16_t getServerBeat() const { return m_serverBeat; }
    void setServerBeat(uint16_t beat) { m_serverBeat = beat; }
    // The coefficients of the speed formula of game feature 36 (all 0 until the login sets them).
    void setSpeedFormula(double a, double b, double c)
    {
        m_speedFormulaA = a;
        m_speedFormulaB = b;
        m_speedFormulaC = c;
    }
    double getSpeedFormulaA() const { return m_speedFormulaA; }
    double getSpeedFormulaB() const { return m_speedFormulaB; }
    double getSpeedFormulaC() const { return m_speedFormulaC; }
    bool hasSpeedFormula() const { return m_speedFormulaA != 0 && m_speedFormulaB != 0 && m_speedFormulaC != 0; }

    // Starts a session: resets the game state, makes the local player (its Lua "onCreate", then its name),
    // the protocol (with a recorder when a record file is named) and connects. Throws stdext::exception,
    // changing nothing, while a protocol exists or online, or while the protocol version is 0.
    void loginWorld(const std::string& account, const std::string& password, const std::string& worldName,
                    const std::string& worldHost, uint16_t worldPort, const std::string& characterName,
                    const std::string& authenticatorToken, const std::string& sessionKey,
                    const std::string& recordFile);
    // Starts a session that replays "records/<file>" instead of connecting; the player is "Player" in the
    // world "Record". Throws as loginWorld does, and "Invalid record file." when the file cannot be read.
    void playRecord(const std::string& file);
    // Sends the logout when a protocol exists, then ends the session, in any state.
    void cancelLogin();
    // Online only: sends the logout and ends the session at once.
    void forceLogout();
    // Online only: sends the logout; the session ends when the server closes it.
    void safeLogout();
    // Sends a ping unless one is outstanding or the connection is down.
    void ping();

    // The action guard: online, a local player that is not dead, a connected game protocol.
    bool canPerformGameAction() const;
    // Under the action guard; an empty text sends nothing. talk says on the default channel (mode 1).
    void talk(const std::string& message);
    void talkChannel(Vtr::MessageMode mode, uint16_t channelId, const std::string& message);
    void talkPrivate(Vtr::MessageMode mode, const std::string& receiver, const std::string& message);

    // Called by the protocol as the session goes.
    void processLogin();
    // The local player pending, g_game.onPendingGame, then the enter-game message.
    void processPendingGame();
    // g_game.onEnterGame now; the pending flag clears in a posted task, after the current message.
    void processEnterGame();
    // Online, the frame-rate target reset, the combat modes sent, the ping (features 24, 25) and the
    // once-a-second connection check scheduled, g_game.onGameStart.
    void processGameStart();
    // Dead; a walking local player stops; g_game.onDeath. The session stays online.
    void processDeath(int deathType, int penalty);
    // The server pinged: g_game.onPing, then the answer.
    void processPing();
    // The answer to our ping: the round trip measured, g_game.onPingBack when it changed, the next ping
    // scheduled. A pong without a ping outstanding is logged and stops the cycle.
    void processPingBack();
    void processPlayerHelpers(int helpers);
    // A talk or a text message: g_game.onTalk (name, level, mode, text, channel id, position) and
    // g_game.onTextMessage (mode, text).
    void processTalk(const std::string& name, uint16_t level, Vtr::MessageMode mode, const std::string& text,
                     uint16_t channelId, const Position& position);
    void processTextMessage(Vtr::MessageMode mode, const std::string& text);
    // When online: the frame-rate target back to 60, offline, g_game.onGameEnd, the failing report
    // withdrawn, the game state reset, the names emptied and the map's dynamic things dropped. In any
    // state the protocol is disconnected and dropped.
    void processDisconnect();
    // Tell the scripts (g_game.onLoginError, onLoginAdvice, onLoginWait); no state changes.
    void processLoginError(const std::string& message);
    void processLoginAdvice(const std::string& message);
    void processLoginWait(const std::string& message, int seconds);
    // A connection error of the session: g_game.onConnectionError(text, value) unless the peer just closed
    // the stream, then processDisconnect. The protocol disconnects itself afterwards.
    void processConnectionError(const std::error_code& error);
    // The session's state back to its defaults (client start and end, every login): the flags, the
    // combat modes, the ping counts and events, the local player and the GM actions; the map's aware
    // range from the game configuration. Ping delay, walk steps, versions and features are kept.
    void resetGameStates();

    // Runs once a second while online: reports g_game.onConnectionFailing(true) once no data came for
    // ConnectionFailingMs, and (false) when data comes again.
    void checkConnection();
    static constexpr int64_t ConnectionFailingMs = 5000;

    bool isOnline() const { return m_online; }
    // A protocol exists and the game has not started yet.
    bool isLogging() const;
    bool isDead() const { return m_dead; }
    // A protocol exists and its connection had activity within ConnectionFailingMs (or is not connected).
    bool isConnectionOk() const;
    bool isConnectionFailing() const { return m_connectionFailing; }
    // The last measured round trip in milliseconds; -1 before the first.
    int getPing() const { return static_cast<int>(m_ping); }
    void setPingDelay(int delay) { m_pingDelay = static_cast<uint16_t>(delay); }
    uint16_t getPingDelay() const { return m_pingDelay; }
    uint8_t getWalkMaxSteps() const { return m_walkMaxSteps; }
    void setWalkMaxSteps(uint8_t steps) { m_walkMaxSteps = steps; }
    const std::string& getCharacterName() const { return m_characterName; }
    bool canReportBugs() const { return m_canReportBugs; }
    void setCanReportBugs(bool enabled) { m_canReportBugs = enabled; }
    bool canExivaOptions() const { return m_canExivaOptions; }
    void setExivaOptions(bool enabled) { m_canExivaOptions = enabled; }
    bool isGM() const { return !m_gmActions.empty(); }
    std::vector<uint8_t> getGMActions() const { return m_gmActions; }
    // Whether tiles call their Lua "onAddThing" and "onRemoveThing"; kept across sessions.
    void enableTileThingLuaCallback(bool enabled) { m_tileThingLuaCallback = enabled; }
    bool isTileThingLuaCallbackEnabled() const { return m_tileThingLuaCallback; }
    // The protocol's counts of messages and bytes received; 0 without a protocol.
    int getRecivedPacketsCount() const;
    int getRecivedPacketsSize() const;

    // The combat modes sent when the game starts (their setters come with the player's actions).
    Vtr::FightModes getFightMode() const { return m_fightMode; }
    Vtr::ChaseModes getChaseMode() const { return m_chaseMode; }
    Vtr::PVPModes getPVPMode() const { return m_pvpMode; }
    bool isSafeFight() const { return m_safeFight; }

    // The world of the current session; sent first on a connection from client version 1200.
    const std::string& getWorldName() const { return m_worldName; }
    void setWorldName(std::string worldName) { m_worldName = std::move(worldName); }

    // The player's own creature: made by the session's login or a replay, dropped with the game state.
    const LocalPlayerPtr& getLocalPlayer() const { return m_localPlayer; }
    void setLocalPlayer(LocalPlayerPtr player) { m_localPlayer = std::move(player); }
    // Present from the login until the disconnect.
    const ProtocolGamePtr& getProtocolGame() const { return m_protocolGame; }

    // Player actions (client/protocol/game_actions.cpp). Each does nothing at all, silently, when the action
    // guard fails or a thing it needs is missing; creatures go out with the thing id 99.
    // A creature with isBattleList set is looked at by its id from protocol version 961.
    void look(const ThingPtr& thing, bool isBattleList);
    // Nothing when the thing is at toPosition already; a count below 1 goes out as 1.
    void move(const ThingPtr& thing, const Position& toPosition, int count);
    // Into the container holding the thing (its own x and y with floor 254); nothing for a count below 1.
    void moveToParentContainer(const ThingPtr& thing, int count);
    void rotate(const ThingPtr& thing);
    void wrap(const ThingPtr& thing);
    // A thing off the map goes out at (65535, 0, 0). Then g_game.onUse (position, id, stack position, 0).
    void use(const ThingPtr& thing);
    // On a creature by its id, else on the thing's square; then g_game.onUseWith.
    void useWith(const ItemPtr& item, const ThingPtr& toThing);
    // Nothing for id 0 or an id with no item type.
    void useInventoryItem(uint16_t itemId);
    void useInventoryItemWith(uint16_t itemId, const ThingPtr& toThing);
    // Attacking or following the current target again cancels it; each one cancels the other, stops the
    // auto-walk and sends the target (0 for none) with the attack sequence. Nothing for the local player.
    void attack(CreaturePtr creature);
    void cancelAttack() { attack(nullptr); }
    void follow(CreaturePtr creature);
    void cancelFollow() { follow(nullptr); }
    void cancelAttackAndFollow();
    // Only for a new value: store it, send all four modes and tell the scripts. The PvP mode needs feature 50.
    void setChaseMode(Vtr::ChaseModes chaseMode);
    void setFightMode(Vtr::FightModes fightMode);
    void setPVPMode(Vtr::PVPModes pvpMode);
    void setSafeFight(bool on);
    // By tier with feature 86 when the item type has a classification, else by count.
    void equipItem(const ItemPtr& item);
    void equipItemId(uint16_t itemId, uint8_t tierOrCount);
    void changeMapAwareRange(uint8_t xrange, uint8_t yrange);
    // True while the target is set and still on the map.
    bool isAttacking() const;
    bool isFollowing() const;
    const CreaturePtr& getAttackingCreature() const { return m_attackingCreature; }
    const CreaturePtr& getFollowingCreature() const { return m_followingCreature; }
    uint32_t getAttackSequence() const { return m_attackSequence; }
    void browseField(const Position& position);
    void seekInContainer(uint8_t containerId, uint16_t index);
    void sendRequestUsefulThings(uint8_t value);
    void stashWithdraw(uint16_t itemId, uint32_t count, uint8_t stackPos);
    void stashStowItem(const Position& position, uint16_t itemId, uint32_t count, uint8_t stackPos, uint8_t action);
    // An item without a map position, or none, goes out at (0, 0, 0).
    void sendQuickLoot(uint8_t variant, const ItemPtr& item);
    // Sends min(list size, 65535) ids with that count; a size that differs from the list's is logged.
    void requestQuickLootBlackWhiteList(uint8_t filter, uint16_t size, const std::vector<uint16_t>& itemIds);
    void openContainerQuickLoot(uint8_t action, uint8_t category, const Position& position, uint16_t itemId,
                                uint8_t stackPos, bool useMainAsFallback);
    void sendGmTeleport(const Position& position);
    void sendStartOfflineTraining(uint8_t skill);
    // The server ended the attack: cleared when the sequence is 0 or the current one.
    void processAttackCancel(uint32_t sequence);
    // Stores all four and raises the four change events, changed or not.
    void processPlayerModes(Vtr::FightModes fightMode, Vtr::ChaseModes chaseMode, bool safeFight,
                            Vtr::PVPModes pvpMode);
    // Server events and the session state they keep: VIP states, open PvP, unjustified points (game_events.cpp)
    // A VIP entry as scripts get it: name, status, description, icon, notify at login, group ids.
    using VipEntry = std::tuple<std::string, uint32_t, std::string, uint32_t, bool, std::vector<uint8_t>>;
    // Each tells g_game's scripts of the server's record (the event's name follows the operation's).
    void processUpdateNeeded(const std::string& signature);
    void processSessionEnd(int reason);
    void processInspectionState(uint32_t playerId, int state);
    void processCloseNpcTrade();
    void processCloseTrade();
    void processEditList(uint32_t id, int doorId, const std::string& text);
    void processOpenPrivateChannel(const std::string& name);
    void processRuleViolationChannel(uint16_t channelId);
    void processRuleViolationRemove(const std::string& name);
    void processRuleViolationCancel(const std::string& name);
    void processRuleViolationLock();
    void processCloseChannel(uint16_t channelId);
    void processTutorialHint(int hintId);
    void processAddAutomapFlag(const Position& position, int icon, const std::string& description);
    void processRemoveAutomapFlag(const Position& position, int icon, const std::string& description);
    // Stores the status (an unknown id gets an otherwise empty entry), then g_game.onVipStateChange (id,
    // status, the entry's group ids).
    void processVipStateChange(uint32_t id, uint32_t status);
    std::unordered_map<uint32_t, VipEntry> getVips() const;
    // Under the action guard and only when the value changes: stored, then g_game.onOpenPvpSituationsChange.
    void setOpenPvpSituations(int count);
    int getOpenPvpSituations() const { return m_openPvpSituations; }
    // Under the action guard, with feature 68, and only when a value changes: stored, then
    // g_game.onUnjustifiedPointsChange.
    void setUnjustifiedPoints(const UnjustifiedPoints& points);
    UnjustifiedPoints getUnjustifiedPoints() const { return m_unjustifiedPoints; }
    // The local player's inventory and goods (client/protocol/game_player_state.cpp).
    // An item of a merchant's list and how many of it the player may sell; scripts get {item, count}.
    struct GoodsEntry
    {
        std::shared_ptr<Item> item;
        uint16_t count{0};
    };
    // A given item takes the slot's inventory position before the player stores it; null empties the slot.
    void processInventoryChange(int slot, const std::shared_ptr<Item>& item);
    // g_game.onPlayerGoods(money, list of {item, count}).
    void processPlayerGoods(uint64_t money, const std::vector<GoodsEntry>& goods);
    // Walking actions and the server's walk answers (client/protocol/game_walking.cpp)
    // False, telling no script, when the action guard fails or the direction is invalid; otherwise
    // g_game.onWalk, the step sent through forceWalk, and true.
    bool walk(Vtr::Direction direction);
    // Sends a path of fewer than MaxAutoWalkSteps + 1 directions from startPosition; the first step is
    // pre-walked when the player already stands there ahead of the server.
    void autoWalk(const std::vector<Vtr::Direction>& directions, const Position& startPosition);
    // Sends the step of directions 0-7 (nothing for others), then g_game.onForceWalk in every case.
    void forceWalk(Vtr::Direction direction);
    // Directions 0-3; others send nothing.
    void turn(Vtr::Direction direction);
    void stop();
    // The server refused a step: the local player cancels its walk.
    void processWalkCancel(Vtr::Direction direction);
    // Open containers (the table: game_container_table.cpp; the rest: client/protocol/game_containers.cpp).
    // The table maps the server's ids to containers; a lookup leaves an entry behind, empty when the id has
    // no open container, and empty entries count as free.
    using ContainerMap = std::unordered_map<int, ContainerPtr>;
    // The id's open container; null (leaving an empty entry) when there is none.
    ContainerPtr getContainer(int containerId);
    // A copy of the table, empty entries included.
    ContainerMap getContainers() const { return m_containers; }
    // The lowest id without an open container, left in the table as an empty entry.
    int findFreeContainerId();
    // The first held item of the open containers with the id, the sub-type (any when -1) and the tier.
    ItemPtr findItemInContainers(uint32_t itemId, int subType, uint8_t tier);
    // Under the action guard and with a container; the container closes when the server says so.
    void openParent(const ContainerPtr& container);
    void close(const ContainerPtr& container);
    void refreshContainer(const ContainerPtr& container);
    // From the protocol. A new container replaces the id's previous one, which closes; item messages for
    // an id without an open container are ignored.
    void processOpenContainer(int containerId, const ItemPtr& containerItem, const std::string& name,
                              int capacity, bool hasParent, const std::vector<ItemPtr>& items, bool isUnlocked,
                              bool hasPages, int containerSize, int firstIndex);
    void processCloseContainer(int containerId);
    void processContainerAddItem(int containerId, const ItemPtr& item, int slot);
    void processContainerUpdateItem(int containerId, int slot, const ItemPtr& item);
    void processContainerRemoveItem(int containerId, int slot, const ItemPtr& lastItem);
    // Opening a container item (client/protocol/game_containers.cpp)
    // Asks the server to open the item in the previous container's window when one is given, else under the
    // first free id; returns that id, or -1 when refused.
    int open(const ItemPtr& item, const ContainerPtr& previousContainer);

    // Quests and the outfit window (protocol_game_quests.cpp, protocol_game_outfits.cpp). Each lists in
    // wire order; quests are (id, name, completed), missions (first text, second text, id).
    void processQuestLog(const std::vector<std::tuple<uint16_t, std::string, bool>>& quests);
    void processQuestLine(uint16_t questId,
                          const std::vector<std::tuple<std::string, std::string, uint16_t>>& missions);
    void requestQuestLog();
    void requestQuestLine(uint16_t questId);
    void sendRequestTrackerQuestLog(const std::vector<uint16_t>& questIds, bool first, bool second, uint8_t third);
    void requestOutfit();
    void changeOutfit(const Outfit& outfit);
    void mount(bool mount);
    // The outfit window's lists: outfits (look type, name, addons, mode), mounts (id, name, mode), and
    // (id, name) for familiars and the four further lists.
    using OutfitEntries = std::vector<std::tuple<uint16_t, std::string, uint8_t, uint8_t>>;
    using MountEntries = std::vector<std::tuple<uint16_t, std::string, uint8_t>>;
    using NamedEntries = std::vector<std::tuple<uint16_t, std::string>>;
    // Builds the preview creatures (the mount's only with feature 12) and tells the scripts.
    void processOpenOutfitWindow(const Outfit& currentOutfit, const OutfitEntries& outfits, const MountEntries& mounts,
                                 const NamedEntries& familiars, const std::array<NamedEntries, 4>& further);

    // The VIP list (client/protocol/protocol_game_vip.cpp)
    // Creates or overwrites the entry, then g_game.onAddVip with the same values.
    void processVipAdd(uint32_t id, const std::string& name, uint32_t status, const std::string& description,
                       uint32_t icon, bool notify, const std::vector<uint8_t>& groups);
    // g_game.onVipGroupChange with the groups (id, name, editable) in wire order and the groups left.
    void processVipGroupChange(const std::vector<std::tuple<uint8_t, std::string, bool>>& groups,
                               uint8_t groupsLeft);
    // Under the action guard; an empty name sends nothing. The entry arrives with the server's answer.
    void addVip(const std::string& name);
    // Under the action guard and only for a known id: forgotten, then sent.
    void removeVip(uint32_t id);
    // Under the action guard and only for a known id: the entry is updated, and sent only with feature 52.
    void editVip(uint32_t id, const std::string& description, uint32_t icon, bool notify,
                 const std::vector<uint8_t>& groups);
    // Under the action guard; action 1 adds a group, 2 renames, 3 removes, others send nothing.
    void editVipGroups(uint8_t action, uint8_t groupId, const std::string& name);
    // Party actions and the party analyzer's requests (protocol_game_party.cpp).
    void partyInvite(uint32_t creatureId);
    void partyJoin(uint32_t creatureId);
    void partyRevokeInvitation(uint32_t creatureId);
    void partyPassLeadership(uint32_t creatureId);
    void partyLeave();
    void partyShareExperience(bool active);
    void sendPartyAnalyzerReset();
    void sendPartyAnalyzerPriceType();
    void sendPartyAnalyzerPriceValue();
    // Store and daily rewards (client/protocol/game_store.cpp), each under the action guard. An amount outside
    // 0..4294967295 is logged and sends nothing.
    void buyStoreOffer(uint32_t offerId, uint8_t productType, const std::string& name, uint8_t extraByte,
                       const std::string& extraText);
    void sendRequestStoreSearch(const std::string& text, uint8_t first, uint8_t second);
    void sendRequestStoreOfferById(uint32_t offerId, uint8_t first, uint8_t second);
    void sendRequestStorePremiumBoost();
    void sendRequestStoreHome();
    void requestTransactionHistory(uint32_t page, uint32_t entriesPerPage);
    void requestStoreOffers(const std::string& category, const std::string& subCategory, uint8_t first,
                            uint8_t second);
    void openStore(uint8_t serviceType, const std::string& category);
    void transferCoins(const std::string& recipient, double amount);
    void openTransactionHistory(uint8_t entriesPerPage);
    void sendOpenRewardWall();
    void requestOpenRewardHistory();
    void requestGetRewardDaily(uint8_t bonusShrine, const std::map<uint16_t, uint8_t>& items);
    // Bestiary, charms and bosstiary (client/protocol/game_bestiary.cpp). The process operations tell the
    // scripts of the server's records; the requests go out under the action guard.
    void processParseBestiaryRaces(const std::vector<BestiaryRaceEntry>& classes);
    void processParseBestiaryOverview(const std::string& className, const std::vector<BestiaryOverviewEntry>& races,
                                      uint16_t value);
    void processUpdateBestiaryMonsterData(const BestiaryMonsterData& data);
    void processUpdateBestiaryCharmsData(const BestiaryCharmsData& data);
    void processBosstiaryInfo(const std::vector<BosstiaryEntry>& entries);
    void processBosstiarySlots(const BosstiarySlots& slots);
    void requestBestiary();
    void requestBestiaryOverview(const std::string& className, bool search, const std::vector<uint16_t>& raceIds);
    void requestBestiarySearch(uint16_t raceId);
    void BuyCharmRune(uint8_t action, uint8_t charmId, uint16_t raceId);
    void requestBosstiaryInfo();
    void requestBossSlootInfo();
    void requestBossSlotAction(uint8_t action, uint32_t bossId);
    void sendStatusTrackerBestiary(uint16_t raceId, bool status);
    // Channels, dialogs and reports (client/protocol/game_channels.cpp). The process operations tell g_game's
    // scripts (the event's name follows the operation's); lists keep wire order, channels and dialog options
    // as (id, name).
    using ChannelList = std::vector<std::tuple<uint16_t, std::string>>;
    using DialogOptions = std::vector<std::tuple<uint8_t, std::string>>;
    void processChannelList(const ChannelList& channels);
    void processOpenChannel(uint16_t channelId, const std::string& name);
    void processOpenOwnPrivateChannel(uint16_t channelId, const std::string& name);
    void processEditText(uint32_t id, uint16_t itemId, uint16_t maxLength, const std::string& text,
                         const std::string& writer, const std::string& date);
    void processModalDialog(uint32_t id, const std::string& title, const std::string& message,
                            const DialogOptions& buttons, uint8_t enterButton, uint8_t escapeButton,
                            const DialogOptions& choices, bool priority);
    // Under the action guard, each sends its message with the arguments unchanged.
    void openPrivateChannel(const std::string& receiver);
    void requestChannels();
    void joinChannel(uint16_t channelId);
    void leaveChannel(uint16_t channelId);
    void closeNpcChannel();
    void openOwnChannel();
    void inviteToOwnChannel(const std::string& name);
    void excludeFromOwnChannel(const std::string& name);
    void openRuleViolation(const std::string& reporter);
    void closeRuleViolation(const std::string& reporter);
    void cancelRuleViolation();
    void reportBug(const std::string& comment);
    void reportRuleViolation(const std::string& target, uint8_t reason, uint8_t action, const std::string& comment,
                             const std::string& statement, uint16_t statementId, bool ipBanishment);
    // Without the action guard: sent whenever a protocol exists.
    void debugReport(const std::string& first, const std::string& second, const std::string& third,
                     const std::string& fourth);
    void editText(uint32_t id, const std::string& text);
    void editList(uint32_t id, uint8_t doorId, const std::string& text);
    void answerModalDialog(uint32_t dialogId, uint8_t button, uint8_t choice);
    // Market and task board (client/protocol/game_market.cpp). Each does nothing at all when the action
    // guard fails; the task-board operations log a warning for a type they do not know and send nothing.
    // leaveMarket tells g_game.onMarketLeave after sending.
    void leaveMarket();
    void browseMarket(uint8_t requestType, uint16_t itemId, uint8_t tier);
    void createMarketOffer(uint8_t action, uint16_t itemId, uint8_t tier, uint16_t amount, uint64_t price,
                           uint8_t finalByte);
    void cancelMarketOffer(uint32_t timestamp, uint16_t counter);
    void acceptMarketOffer(uint32_t timestamp, uint16_t counter, uint16_t amount);
    void bountyTaskAction(uint8_t type, uint16_t value);
    void weeklyTaskAction(uint8_t type, uint16_t value);
    void taskHuntingShopRequest();
    void taskHuntingShopPurchase(uint8_t offer);
    // Paths 0 to 3.
    void bountyTalismanUpgrade(uint8_t pathIndex);
    // Types 1 to 5 send nothing, silently, while a value they need is 0.
    void bountyPreferredAction(uint8_t type, uint16_t first, uint16_t second);

    // Trade (client/protocol/game_trade.cpp)
    // A merchant's list entry as scripts get it: the item (its count or fluid from the list), the name and
    // three values (a missing second or third value is 0).
    using NpcTradeEntry = std::tuple<ItemPtr, std::string, uint32_t, uint32_t, uint32_t>;
    // g_game.onOpenNpcTrade (entries), onOwnTrade and onCounterTrade (partner's name, items).
    void processOpenNpcTrade(const std::vector<NpcTradeEntry>& entries);
    void processOwnTrade(const std::string& name, const std::vector<ItemPtr>& items);
    void processCounterTrade(const std::string& name, const std::vector<ItemPtr>& items);
    // Under the action guard and with the items and creature they name. A stackable item is inspected with
    // its count, any other with 1; a purchase names the item's count or fluid, a sale its sub-type.
    void inspectNpcTrade(const ItemPtr& item);
    void buyItem(const ItemPtr& item, uint16_t amount, bool ignoreCapacity, bool buyWithBackpack);
    void sellItem(const ItemPtr& item, uint16_t amount, bool ignoreEquipped);
    void closeNpcTrade();
    void requestTrade(const ItemPtr& item, const CreaturePtr& creature);
    void inspectTrade(bool counterOffer, uint8_t index);
    void acceptTrade();
    void rejectTrade();
    // Session messages: GM actions, blessings, item information, the tutorial (game_session_messages.cpp)
    // Replaces the GM action list, then g_game.onGMActions (actions).
    void processGMActions(const std::vector<uint8_t>& actions);
    // Under the action guard.
    void requestBless();
    // Under the action guard and with an item: its id and sub-type with the index.
    void requestItemInfo(const ItemPtr& item, uint8_t index);
    void sendTutorialChangeVocation(uint8_t vocation);
    // Cyclopedia character info, inspections and highscores (game_character_info.cpp, protocol_game_highscores.cpp).
    // The pages as the protocol read them, each told to its g_game event.
    using U16Rows = std::vector<std::vector<uint16_t>>;
    void processCyclopediaCharacterGeneralStats(const CyclopediaCharacterGeneralStats& stats, const U16Rows& skills,
                                                const std::vector<std::tuple<uint8_t, uint16_t>>& pairs);
    void processCyclopediaCharacterCombatStats(const CyclopediaCharacterCombatStats& stats, double value,
                                               const U16Rows& skills, const U16Rows& moreSkills,
                                               const std::vector<uint16_t>& values,
                                               const std::vector<std::tuple<uint8_t, uint16_t>>& bytePairs,
                                               const std::vector<std::tuple<uint16_t, uint16_t>>& wordPairs);
    void processCyclopediaCharacterRecentDeaths(const std::vector<RecentDeathEntry>& deaths);
    void processCyclopediaCharacterRecentKills(const std::vector<RecentKillEntry>& kills);
    void processCyclopediaCharacterItemSummary(const CyclopediaCharacterItemSummary& summary);
    void processCyclopediaCharacterAppearances(const LookColors& colors, const std::vector<OutfitAddonEntry>& outfits,
                                               const std::vector<MountEntry>& mounts,
                                               const std::vector<OutfitEntry>& familiars);
    void processCyclopediaCharacterInspection(const CharacterInspection& inspection);
    void processCyclopediaCharacterGeneralStatsBadge(uint8_t first, uint8_t second, uint8_t third,
                                                     const std::string& text,
                                                     const std::vector<std::tuple<uint32_t, std::string>>& badges);
    void processCyclopediaCharacterOffenceStats(const CyclopediaCharacterOffenceStats& stats);
    void processCyclopediaCharacterDefenceStats(const CyclopediaCharacterDefenceStats& stats);
    void processCyclopediaCharacterMiscStats(const CyclopediaCharacterMiscStats& stats);
    void processItemDetail(const ItemDetail& detail);
    // place, name, title, vocation, world, level, highlight flag, points.
    using HighscoreEntry =
        std::tuple<uint32_t, std::string, std::string, uint8_t, std::string, uint16_t, uint8_t, uint64_t>;
    void processHighscores(const std::string& first, const std::string& second, uint8_t firstByte,
                           uint8_t secondByte, const std::vector<std::tuple<uint32_t, std::string>>& worlds,
                           const std::vector<std::tuple<uint8_t, std::string>>& categories, uint16_t firstPage,
                           uint16_t secondPage, const std::vector<HighscoreEntry>& entries, uint32_t timestamp);
    // Under the action guard.
    void requestHighscore(uint8_t a, uint8_t b, uint32_t c, const std::string& world, uint8_t d, uint8_t e,
                          uint16_t f, uint8_t g);
    void inspectionNormalObject(const Position& position);
    void inspectionObject(uint8_t kind, uint16_t id, uint8_t count);
    void inspectCharacter(uint32_t creatureId, uint8_t kind);
    void requestCharacterInfo(uint32_t playerId, uint8_t infoType, uint16_t entriesPerPage, uint16_t page);
    void sendCyclopediaHouseAuction(uint8_t action, uint32_t first, uint32_t second, uint64_t value,
                                    const std::string& text);
    // Prey, wheel, exiva options, weapon proficiency and soulseals (client/protocol/game_prey_wheel.cpp).
    // Each is under the action guard.
    void sendExivaOptions(bool first, bool second, bool third, bool fourth, bool fifth, bool sixth,
                          const std::vector<std::string>& firstList, const std::vector<std::string>& secondList,
                          const std::vector<std::string>& thirdList, const std::vector<std::string>& fourthList);
    void preyAction(uint8_t slot, uint8_t actionType, uint16_t value);
    void preyRequest();
    void soulsealFightAction(uint16_t raceId);
    // The same empty message as preyRequest.
    void openPortableForgeRequest();
    void openWheel(uint32_t playerId);
    void sendApplyWheelPoints(const std::vector<uint16_t>& points, uint16_t greenGem, uint16_t redGem,
                              uint16_t aquaGem, uint16_t purpleGem);
    void gemAction(uint8_t actionType, uint16_t parameter, uint8_t position);
    void sendWeaponProficiencyAction(uint8_t action, uint16_t itemId);
    void sendWeaponProficiencyApply(uint16_t itemId, const std::vector<uint8_t>& firstBytes,
                                    const std::vector<uint8_t>& secondBytes);
    // Forge and imbuing (client/protocol/game_forge.cpp), each under the action guard. The history page goes
    // out as one byte.
    void forgeRequest(uint8_t action, bool a, uint16_t b, uint8_t c, uint16_t d, bool e, bool f);
    void sendForgeBrowseHistoryRequest(uint16_t page);
    void applyImbuement(uint8_t slot, uint32_t imbuementId, bool protection);
    void clearImbuement(uint8_t slot);
    void closeImbuingWindow();
    void selectImbuementItem(uint16_t itemId, const Position& position, uint8_t stackPos);
    void selectImbuementScroll();
    void imbuementDurations(bool value);

private:
    static void checkFeature(Vtr::GameFeature feature);
    // Refusals shared by loginWorld and playRecord.
    void checkCanLogin() const;
    // Sends a ping when the rule allows (the ping event and ping() run it).
    void pingTask();
    void schedulePing();
    void cancelSessionEvents();

    bool m_online{false};
    bool m_dead{false};
    bool m_connectionFailing{false};
    bool m_canReportBugs{false};
    bool m_canExivaOptions{false};
    bool m_tileThingLuaCallback{false};
    std::string m_worldName;
    std::string m_characterName;
    LocalPlayerPtr m_localPlayer;
    ProtocolGamePtr m_protocolGame;
    std::shared_ptr<ScheduledEvent> m_pingEvent;
    std::shared_ptr<ScheduledEvent> m_checkConnectionEvent;
    uint32_t m_pingsSent{0};
    uint32_t m_pingsReceived{0};
    // g_clock microseconds of the last ping sent.
    int64_t m_lastPingTime{0};
    int64_t m_ping{-1};
    uint16_t m_pingDelay{1000};
    uint8_t m_walkMaxSteps{1};
    std::vector<uint8_t> m_gmActions;
    Vtr::FightModes m_fightMode{Vtr::FightBalanced};
    Vtr::ChaseModes m_chaseMode{Vtr::DontChase};
    Vtr::PVPModes m_pvpMode{Vtr::WhiteDove};
    bool m_safeFight{true};
    uint16_t m_clientVersion{0};
    uint16_t m_protocolVersion{0};
    uint16_t m_customOs{0};
    uint16_t m_serverBeat{50};
    double m_speedFormulaA{0};
    double m_speedFormulaB{0};
    double m_speedFormulaC{0};
    // Feature n is bit n % 64 of word n / 64.
    std::array<uint64_t, 3> m_features{};

    // Player actions (client/protocol/game_actions.cpp)
    // Store the target and, when it changed, tell the scripts (new, previous).
    void changeAttackedCreature(const CreaturePtr& creature);
    void changeFollowedCreature(const CreaturePtr& creature);
    void sendFightModes();
    // The first item of the id in inventory slots 1-15, else in the open containers; old servers want a
    // carried item by its place.
    ItemPtr findCarriedItem(uint16_t itemId);
    CreaturePtr m_attackingCreature;
    CreaturePtr m_followingCreature;
    uint32_t m_attackSequence{0};
    // Server events' state (game_events.cpp)
    struct Vip
    {
        std::string name;
        uint32_t status{0};
        std::string description;
        uint32_t icon{0};
        bool notify{false};
        std::vector<uint8_t> groups;
    };
    std::unordered_map<uint32_t, Vip> m_vips;
    uint8_t m_openPvpSituations{0};
    UnjustifiedPoints m_unjustifiedPoints;
    // Open containers (game_container_table.cpp, client/protocol/game_containers.cpp)
    // Each open container closed ("onClose") in table order, then the table emptied; the session's reset.
    void closeAllContainers();
    ContainerMap m_containers;
};

extern Game g_game;
