// The client's session with one game server for one character (`ProtocolGame`): a Protocol whose received
// messages go through the server message dispatcher (parseMessage). Each message holds records, an opcode
// byte and its fields; the dispatcher lets the object's Lua field "onOpcode" take a record over, times each
// record into the packet statistics, reports opcodes without a handler and writes parse failures to the
// log and to "packet.log" in the current directory.
// Held by shared pointer (the game owns the current one; scripts may hold it). Logic-loop thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/world/game_enums.h"
#include "client/world/market_records.h"
#include "client/world/outfit.h"
#include "client/world/position.h"
#include "net/protocol.h"

class LocalPlayer;
class Thing;
class Item;
class Creature;
class Paperdoll;
struct CharacterInspection;
using ThingPtr = std::shared_ptr<Thing>;
using ItemPtr = std::shared_ptr<Item>;
using CreaturePtr = std::shared_ptr<Creature>;
using PaperdollPtr = std::shared_ptr<Paperdoll>;
struct RaceType;
struct SoulsealEntry;

class ProtocolGame : public Protocol
{
public:
    static std::shared_ptr<ProtocolGame> create() { return std::make_shared<ProtocolGame>(); }

    // Stores the credentials and connects; the login packet goes out once connected (or after the
    // server's challenge with feature 3).
    void login(const std::string& accountName, const std::string& accountPassword, const std::string& host,
               uint16_t port, const std::string& characterName, const std::string& authenticatorToken,
               const std::string& sessionKey);

    // A login block larger than the RSA key is never sent: the scripts hear of it and the session ends.
    void sendLoginPacket(uint32_t challengeTimestamp, uint8_t challengeRandom);
    void sendEnterGame();
    void sendLogout();
    // With feature 25 an extended opcode 2, which needs extended opcodes enabled by the server: false,
    // with the error line, when nothing could go out.
    bool sendPing();
    void sendPingBack();
    // Refused with an error line until the server enabled extended opcodes.
    void sendExtendedOpcode(uint8_t opcode, const std::string& buffer);
    // With feature 136 no fight mode; without it the PvP mode only with feature 50.
    void sendChangeFightModes(Vtr::FightModes fightMode, Vtr::ChaseModes chaseMode, bool safeFight,
                              Vtr::PVPModes pvpMode);
    // Modes 5, 15 and 48 name the receiver, 6, 7, 8 and 13 the channel. An empty text sends nothing; one of
    // MaxTalkLength bytes or more, or a mode without a wire byte at this protocol version, is logged and
    // not sent.
    void sendTalk(Vtr::MessageMode mode, uint16_t channelId, const std::string& receiver, const std::string& message);
    static constexpr size_t MaxTalkLength = 256;
    // Containers (protocol_game_containers.cpp)
    void sendCloseContainer(uint8_t containerId);
    void sendOpenParentContainer(uint8_t containerId);
    void sendRefreshContainer(uint8_t containerId);

    // Reads every record of the message. Nothing a server sends throws out of here: a failing record ends
    // the message (the records before it stay applied) and the next message is read as usual.
    void parseMessage(const InputMessagePtr& msg);

    bool isExtendedOpcodesEnabled() const { return m_extendedOpcodesEnabled; }
    bool isGameInitialized() const { return m_gameInitialized; }
    bool isMapKnown() const { return m_mapKnown; }
    uint32_t getMessageCount() const { return m_messageCount; }
    uint32_t getBytesReceived() const { return m_bytesReceived; }

    // "packet.log" keeps no entry that would take it past this size: a server sending broken records
    // forever must not fill the disk.
    static constexpr uintmax_t MaxPacketLogSize = 1024 * 1024;
    // The parse-failure log line shows at most this many unread bytes (the file entry shows them all).
    static constexpr int MaxLoggedUnreadBytes = 1024;
    // The unhandled-opcode warning shows at most this many of the unread bytes.
    static constexpr int MaxUnhandledBytesShown = 32;

    // World records read by every record that names a square, a thing or a creature. They throw on a bad
    // thing id, item id or creature opcode; a creature or thing the map lacks is logged and read whole.
    Position getPosition(const InputMessagePtr& msg);
    // Null for a creature record that names no creature.
    ThingPtr getThing(const InputMessagePtr& msg);
    // itemId 0 reads the id from the message.
    ItemPtr getItem(const InputMessagePtr& msg, uint16_t itemId = 0);
    // The rest of an item record after its id, into `item` made for that id; throws when the id names no item.
    ItemPtr readItem(const InputMessagePtr& msg, ItemPtr item, uint16_t itemId);
    // When a count read into an item sets its patterns: at once, or as the item goes onto a tile (which works
    // them out again from its new position anyway).
    enum class ItemPatterns
    {
        Now,
        OnPlacement,
    };
    // readItem into an item the caller keeps holding.
    void readItemFields(const InputMessagePtr& msg, Item& item, uint16_t itemId, ItemPatterns patterns);
    // A thing id that starts a creature record, not an item's.
    static bool isCreatureOpcode(uint16_t id);
    Outfit getOutfit(const InputMessagePtr& msg, bool parseMount = true);
    // creatureOpcode 0 reads it from the message; null when the record names no creature.
    CreaturePtr getCreature(const InputMessagePtr& msg, uint16_t creatureOpcode = 0);
    // Null, logged, when the map holds no such creature or thing.
    ThingPtr getMappedThing(const InputMessagePtr& msg);
    void addCreatureIcon(const InputMessagePtr& msg, uint32_t creatureId);

    // The tile protocol: descriptions fill the squares in the order x outer, y inner, floor after floor; a
    // skip count carries runs of empty squares across the floors of one description.
    void setMapDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height);
    int setFloorDescription(const InputMessagePtr& msg, int x, int y, int z, int width, int height, int offset,
                            int skip);
    int setTileDescription(const InputMessagePtr& msg, const Position& position);

    // Player actions (protocol_game_actions.cpp). The game checked the session and supplies every value;
    // these only follow the version and features.
    void sendUseItem(const Position& position, uint16_t itemId, uint8_t stackPos, uint8_t index);
    void sendUseItemWith(const Position& fromPos, uint16_t itemId, uint8_t fromStackPos, const Position& toPos,
                         uint16_t toThingId, uint8_t toStackPos);
    void sendUseOnCreature(const Position& position, uint16_t itemId, uint8_t stackPos, uint32_t creatureId);
    void sendRotateItem(const Position& position, uint16_t thingId, uint8_t stackPos);
    void sendWrap(const Position& position, uint16_t thingId, uint8_t stackPos);
    void sendLook(const Position& position, uint16_t thingId, uint8_t stackPos);
    void sendLookCreature(uint32_t creatureId);
    // The count is a u16 with feature 104, else a u8.
    void sendMove(const Position& fromPos, uint16_t thingId, uint8_t stackPos, const Position& toPos, uint16_t count);
    void sendEquipItemWithCount(uint16_t itemId, uint16_t count);
    void sendEquipItemWithTier(uint16_t itemId, uint8_t tier);
    // Only with feature 58.
    void sendBrowseField(const Position& position);
    // Only with feature 40.
    void sendSeekInContainer(uint8_t containerId, uint16_t index);
    // The sequence follows with feature 32.
    void sendAttack(uint32_t creatureId, uint32_t sequence);
    void sendFollow(uint32_t creatureId, uint32_t sequence);
    void sendCancelAttackAndFollow();
    // Only with feature 30.
    void sendChangeMapAwareRange(uint8_t xrange, uint8_t yrange);
    // The variant is written from client version 1332; variant 2 sends no item.
    void sendQuickLoot(uint8_t variant, const Position& position, uint16_t itemId, uint8_t stackPos);
    void sendOpenContainerQuickLoot(uint8_t action, uint8_t category, const Position& position, uint16_t itemId,
                                    uint8_t stackPos, bool useMainAsFallback);
    // `count` goes out as given, then every id of the list.
    void sendQuickLootBlackWhiteList(uint8_t filter, uint16_t count, const std::vector<uint16_t>& itemIds);
    // Action 0 ends with the count, any other with the stack position.
    void sendStashStow(const Position& position, uint16_t itemId, uint32_t count, uint8_t stackPos, uint8_t action);
    void sendStashWithdraw(uint16_t itemId, uint32_t count, uint8_t stackPos);
    // Nothing for a skill above 6.
    void sendStartOfflineTraining(uint8_t skill);
    void sendGmTeleport(const Position& position);
    void sendRequestUsefulThings(uint8_t value);
    // Walking, turning and stopping (protocol_game_walking.cpp)
    void sendWalkNorth();
    void sendWalkEast();
    void sendWalkSouth();
    void sendWalkWest();
    void sendWalkNorthEast();
    void sendWalkSouthEast();
    void sendWalkSouthWest();
    void sendWalkNorthWest();
    void sendStop();
    void sendTurnNorth();
    void sendTurnEast();
    void sendTurnSouth();
    void sendTurnWest();
    // The step count is a byte: the game never sends 256 steps or more.
    void sendAutoWalk(const std::vector<Vtr::Direction>& path);

    // Effects, missiles and attachments (protocol_game_effects.cpp). Reads one paperdoll record whole; a
    // clone of the registered paperdoll with the record's settings, or null for an unknown id.
    PaperdollPtr getPaperdoll(const InputMessagePtr& msg);

    // Quests and the outfit window (protocol_game_quests.cpp, protocol_game_outfits.cpp).
    void sendRequestQuestLog();
    void sendRequestQuestLine(uint16_t questId);
    // At most 255 ids go out; the three bytes from client version 1410.
    void sendRequestTrackerQuestLog(const std::vector<uint16_t>& questIds, uint8_t first, uint8_t second,
                                    uint8_t third);
    void sendRequestOutfit();
    void sendChangeOutfit(const Outfit& outfit);
    // Needs feature 12: without it the error is logged and nothing goes out.
    void sendMountStatus(bool mount);

    // The VIP list (protocol_game_vip.cpp). The edit carries the group ids only with feature 96 (at most
    // 255); group actions other than add (1), rename (2) and remove (3) send nothing.
    void sendAddVip(const std::string& name);
    void sendRemoveVip(uint32_t id);
    void sendEditVip(uint32_t id, const std::string& description, uint32_t icon, bool notify,
                     const std::vector<uint8_t>& groups);
    void sendEditVipGroups(uint8_t action, uint8_t groupId, const std::string& name);
    // Party actions (protocol_game_party.cpp). Share experience adds a zero byte below client version 910.
    void sendInviteToParty(uint32_t creatureId);
    void sendJoinParty(uint32_t creatureId);
    void sendRevokeInvitation(uint32_t creatureId);
    void sendPassLeadership(uint32_t creatureId);
    void sendLeaveParty();
    void sendShareExperience(bool active);
    // Action 0 resets the analyzer, 1 and 2 choose its price type and value.
    void sendPartyAnalyzerAction(uint8_t action);
    // Store and daily rewards (protocol_game_store.cpp, protocol_game_daily_rewards.cpp). The service type and
    // category go out only with feature 75; the bytes of the 0xFB requests pass as given.
    void sendOpenStore(uint8_t serviceType, const std::string& category);
    void sendRequestStoreHome();
    void sendRequestStorePremiumBoost();
    void sendRequestStoreOffers(const std::string& category, const std::string& subCategory, uint8_t first,
                                uint8_t second);
    void sendRequestStoreOfferById(uint32_t offerId, uint8_t first, uint8_t second);
    void sendRequestStoreSearch(const std::string& text, uint8_t first, uint8_t second);
    // Product types 1-5 add the name, 3 and 5 the extra byte, 5 the extra text.
    void sendBuyStoreOffer(uint32_t offerId, uint8_t productType, const std::string& name, uint8_t extraByte,
                           const std::string& extraText);
    void sendOpenTransactionHistory(uint8_t entriesPerPage);
    // Above client version 1096 a u32 page and a u8 entry count, up to it a u16 page and a u32 count.
    void sendRequestTransactionHistory(uint32_t page, uint32_t entriesPerPage);
    void sendTransferCoins(const std::string& recipient, uint32_t amount);
    void sendOpenRewardWall();
    void sendOpenRewardHistory();
    // Entries by ascending item id; a claim of more than 255 sends the first 255, with a warning.
    void sendGetRewardDaily(uint8_t bonusShrine, const std::map<uint16_t, uint8_t>& items);
    // Bestiary, charms and bosstiary (protocol_game_bestiary.cpp, protocol_game_bosstiary.cpp). The overview
    // request sends the race ids when searching, else the class name.
    void sendRequestBestiary();
    void sendRequestBestiaryOverview(const std::string& className, bool search, const std::vector<uint16_t>& raceIds);
    void sendRequestBestiarySearch(uint16_t raceId);
    void sendBuyCharmRune(uint8_t action, uint8_t charmId, uint16_t raceId);
    void sendStatusTrackerBestiary(uint16_t raceId, bool status);
    void sendRequestBosstiaryInfo();
    void sendRequestBossSlotInfo();
    void sendRequestBossSlotAction(uint8_t action, uint32_t bossId);
    // Channels, dialogs and reports (protocol_game_channels.cpp, protocol_game_dialogs.cpp).
    void sendRequestChannels();
    void sendJoinChannel(uint16_t channelId);
    void sendLeaveChannel(uint16_t channelId);
    void sendOpenPrivateChannel(const std::string& receiver);
    void sendOpenOwnChannel();
    void sendInviteToOwnChannel(const std::string& name);
    void sendExcludeFromOwnChannel(const std::string& name);
    void sendCloseNpcChannel();
    void sendEditText(uint32_t id, const std::string& text);
    void sendEditList(uint8_t listType, uint32_t id, const std::string& text);
    void sendAnswerModalDialog(uint32_t dialogId, uint8_t button, uint8_t choice);
    void sendTyping(bool typing);
    void sendOpenRuleViolation(const std::string& reporter);
    void sendCloseRuleViolation(const std::string& reporter);
    void sendCancelRuleViolation();
    void sendRuleViolation(const std::string& target, uint8_t reason, uint8_t action, const std::string& comment,
                           const std::string& statement, uint16_t statementId, bool ipBanishment);
    // Above protocol version 1000 the text follows a kind byte 3.
    void sendBugReport(const std::string& comment);
    // Four texts of the script's choosing, in the call's order.
    void sendDebugReport(const std::string& first, const std::string& second, const std::string& third,
                         const std::string& fourth);
    // Market and task board (protocol_game_market.cpp, protocol_game_task_board.cpp). A tier byte goes out
    // only for an item type with a classification, at any client version.
    void sendMarketLeave();
    // Below client version 1251 only the item id (the browse id); from 1251 the request type, the item id
    // unless it is 0, and for request type 3 the tier.
    void sendMarketBrowse(uint8_t requestType, uint16_t itemId, uint8_t tier);
    void sendMarketCreateOffer(uint8_t action, uint16_t itemId, uint8_t tier, uint16_t amount, uint64_t price,
                               uint8_t finalByte);
    void sendMarketCancelOffer(uint32_t timestamp, uint16_t counter);
    void sendMarketAcceptOffer(uint32_t timestamp, uint16_t counter, uint16_t amount);
    // Byte-sized values above 255 go out as 255; an action above 16 is logged and sends nothing.
    void sendTaskBoardAction(uint8_t action, uint16_t firstValue, uint16_t secondValue);
    // Whether the item id's type has a classification (an unknown id has none).
    static bool isClassifiedItem(uint16_t itemId);
    // Trade (protocol_game_trade.cpp). The inspected count is a u16 with feature 104, the bought and sold
    // amounts with feature 39; else one byte each, which sends 255 for anything larger.
    void sendInspectNpcTrade(uint16_t itemId, uint16_t count);
    void sendBuyItem(uint16_t itemId, uint8_t subType, uint16_t amount, bool ignoreCapacity, bool buyWithBackpack);
    void sendSellItem(uint16_t itemId, uint8_t subType, uint16_t amount, bool ignoreEquipped);
    void sendCloseNpcTrade();
    void sendRequestTrade(const Position& position, uint16_t itemId, uint8_t stackPos, uint32_t creatureId);
    void sendInspectTrade(bool counterOffer, uint8_t index);
    void sendAcceptTrade();
    void sendRejectTrade();
    // Session messages (protocol_game_session_messages.cpp): the blessing, item-information and tutorial
    // requests.
    void sendRequestBless();
    void sendRequestItemInfo(uint16_t itemId, uint8_t subType, uint8_t index);
    void sendTutorialChangeVocation(uint8_t vocation);
    // Cyclopedia character info, inspections, house auctions and highscores (protocol_game_character_info.cpp,
    // protocol_game_character_stats.cpp, protocol_game_inspection.cpp, protocol_game_highscores.cpp)
    // The two u16 follow only for the recent deaths (3) and kills (4) pages.
    void sendRequestCharacterInfo(uint32_t playerId, uint8_t infoType, uint16_t entriesPerPage, uint16_t page);
    // Nothing for creature id 0.
    void sendInspectCharacter(uint32_t creatureId, uint8_t kind);
    void sendInspectionNormalObject(const Position& position);
    // Only kinds 1, 3 and 4 are sent.
    void sendInspectionObject(uint8_t kind, uint16_t id, uint8_t count);
    // The fields that follow the action depend on it; actions above 7 send the action alone.
    void sendCyclopediaHouseAuction(uint8_t action, uint32_t first, uint32_t second, uint64_t value,
                                    const std::string& text);
    // The highscore window's filter and page values, in its order.
    void sendRequestHighscore(uint8_t a, uint8_t b, uint32_t c, const std::string& world, uint8_t d, uint8_t e,
                              uint16_t f, uint8_t g);
    // Appends `count` (label, value) pairs read from the message.
    void getDescriptionPairs(const InputMessagePtr& msg, uint8_t count,
                             std::vector<std::pair<std::string, std::string>>& pairs);
    // A u8 entry count and the inspected inventory, the name, the outfit and the descriptions of a character.
    CharacterInspection getInspectionItem(const InputMessagePtr& msg, uint32_t creatureId);
    // Prey, wheel, exiva options, weapon proficiency and soulseals (protocol_game_prey.cpp,
    // protocol_game_wheel.cpp, protocol_game_exiva.cpp, protocol_game_proficiency.cpp,
    // protocol_game_soulseals.cpp).
    void sendPreyRequest();
    // Action types 2 and 5 carry the value's low byte, 4 the value as a u16, others nothing.
    void sendPreyAction(uint8_t slot, uint8_t actionType, uint16_t value);
    void sendOpenWheel(uint32_t playerId);
    // 36 slot values (0 past the list's end), then each gem (green, red, aqua, purple); 0xFFFF is none.
    void sendApplyWheelPoints(const std::vector<uint16_t>& points, uint16_t greenGem, uint16_t redGem,
                              uint16_t aquaGem, uint16_t purpleGem);
    // The parameter is a u8 for type 1 and types above 3, else a u16; type 4 adds the position.
    void sendWheelGemAction(uint8_t actionType, uint16_t parameter, uint8_t position);
    // Nothing unless the login answer allowed exiva options. A list longer than MaxExivaNames goes out cut
    // to its first MaxExivaNames names, with a warning.
    void sendExivaOptions(bool first, bool second, bool third, bool fourth, bool fifth, bool sixth,
                          const std::vector<std::string>& firstList, const std::vector<std::string>& secondList,
                          const std::vector<std::string>& thirdList, const std::vector<std::string>& fourthList);
    static constexpr size_t MaxExivaNames = 0xFFFF;
    // Actions 0 and 2 carry the item id.
    void sendWeaponProficiencyAction(uint8_t action, uint16_t itemId);
    // Pairs the two lists by position, as many as the shorter holds; more than MaxProficiencyPairs go out
    // cut, with a warning.
    void sendWeaponProficiencyApply(uint16_t itemId, const std::vector<uint8_t>& firstBytes,
                                    const std::vector<uint8_t>& secondBytes);
    static constexpr size_t MaxProficiencyPairs = 0xFF;
    // Nothing for race 0.
    void sendSoulsealFightAction(uint16_t raceId);
    // A prey monster: its name and its outfit, read without mount or extension fields.
    std::pair<std::string, Outfit> getPreyMonster(const InputMessagePtr& msg);
    // A u8 count of prey monsters as parallel name and outfit lists, in wire order.
    std::pair<std::vector<std::string>, std::vector<Outfit>> getPreyMonsters(const InputMessagePtr& msg);
    // Imbuing and forge (protocol_game_imbuements.cpp, protocol_game_forge.cpp). The protection flag goes out
    // below client version 1510 only; a scroll selection (kind 2) is the kind byte alone; forge actions other
    // than 0 and 1 are the action byte alone.
    void sendApplyImbuement(uint8_t slot, uint32_t imbuementId, bool protection);
    void sendClearImbuement(uint8_t slot);
    void sendCloseImbuingWindow();
    void sendImbuementDurations(uint8_t value);
    void sendSelectImbuement(uint8_t kind, uint16_t itemId, const Position& position, uint8_t stackPos);
    void sendForgeRequest(uint8_t action, bool a, uint16_t b, uint8_t c, uint16_t d, bool e, bool f);
    void sendForgeBrowseHistoryRequest(uint8_t page);

protected:
    void onConnect() override;
    void onRecv(const InputMessagePtr& inputMessage) override;
    void onError(const std::error_code& error) override;

private:
    // A plain function, not a member pointer: a call through the table is then one indirect call.
    using RecordParser = void (*)(ProtocolGame&, const InputMessagePtr&);
    template<void (ProtocolGame::*Parse)(const InputMessagePtr&)>
    static constexpr RecordParser parser = [](ProtocolGame& self, const InputMessagePtr& msg) { (self.*Parse)(msg); };

    // The handler of the opcode at the current client version; null when it has none. The few opcodes that
    // also depend on a game feature get a handler that reads the feature when the record comes.
    RecordParser parserFor(uint8_t opcode) const;
    void parseRecord0A(const InputMessagePtr& msg);
    void parseRecord85(const InputMessagePtr& msg);
    // The dispatch table holds for one client version, the only thing parserFor reads besides the opcode.
    using DispatchKey = uint32_t;
    static constexpr DispatchKey NoDispatchKey = ~DispatchKey{0};
    // parserFor through the table, rebuilt when the version changed (a record or a script may change it).
    RecordParser dispatchParser(uint8_t opcode);
    void rebuildDispatchTable(DispatchKey key);
    // One record after its opcode: the game start, the script hook, then its parser. `onLuaThread` is
    // LuaInterface::isInLuaThread(), asked once per message.
    void dispatchRecord(int opcode, int& prevOpcode, const InputMessagePtr& msg, bool onLuaThread);
    // True when the script's "onOpcode" consumed the record.
    bool offerToScripts(uint8_t opcode, const InputMessagePtr& msg);
    void warnUnhandled(int opcode, int prevOpcode, const InputMessagePtr& msg) const;
    void reportParseFailure(int opcode, int prevOpcode, const InputMessagePtr& msg, const std::string& what) const;

    void parseFeatures(const InputMessagePtr& msg);
    void parseLoginError(const InputMessagePtr& msg);
    void parseLoginAdvice(const InputMessagePtr& msg);
    void parseLoginWait(const InputMessagePtr& msg);
    void parseChallenge(const InputMessagePtr& msg);
    void parseDetachEffect(const InputMessagePtr& msg);
    void parseCreatureShader(const InputMessagePtr& msg);
    void parseCreatureTyping(const InputMessagePtr& msg);
    void parseCreatureMark(const InputMessagePtr& msg);
    void parseCreatureHealth(const InputMessagePtr& msg);
    void parseCreatureLight(const InputMessagePtr& msg);
    void parseCreatureSpeed(const InputMessagePtr& msg);
    void parseCreatureSkulls(const InputMessagePtr& msg);
    void parseCreatureShields(const InputMessagePtr& msg);
    void parseCreatureUnpass(const InputMessagePtr& msg);
    void parseCreaturesMark(const InputMessagePtr& msg);
    void parseCreatureType(const InputMessagePtr& msg);
    void parseMapAwareRange(const InputMessagePtr& msg);
    void skipRecord19(const InputMessagePtr& msg);
    void skipRecord61(const InputMessagePtr& msg);
    void skipRecord63(const InputMessagePtr& msg);
    void skipRecord98(const InputMessagePtr& msg);
    void skipEmptyRecord(const InputMessagePtr& msg);
    void skipRecord9D(const InputMessagePtr& msg);
    void skipRecordA8(const InputMessagePtr& msg);
    void skipRecordBB(const InputMessagePtr& msg);
    void skipRecordC3(const InputMessagePtr& msg);
    void skipRecordC6(const InputMessagePtr& msg);
    void skipRecordD9(const InputMessagePtr& msg);
    void skipRecordE1(const InputMessagePtr& msg);

    // The session's answers, pings and death (protocol_game_login.cpp).
    void parsePendingGame(const InputMessagePtr& msg);
    void parseLogin(const InputMessagePtr& msg);
    void parseEnterGame(const InputMessagePtr& msg);
    void parseBugReportFlag(const InputMessagePtr& msg);
    // 0x1D and 0x1E; feature 24 swaps which one is the server's ping.
    void parsePingBack(const InputMessagePtr& msg);
    void parsePing(const InputMessagePtr& msg);
    void parseDeath(const InputMessagePtr& msg);
    void parseExtendedOpcode(const InputMessagePtr& msg);
    void parsePlayerHelpers(const InputMessagePtr& msg);
    // Map, tile, thing and creature records.
    void parseFloorDescription(const InputMessagePtr& msg);
    void parseMapDescription(const InputMessagePtr& msg);
    void parseMapMoveNorth(const InputMessagePtr& msg);
    void parseMapMoveEast(const InputMessagePtr& msg);
    void parseMapMoveSouth(const InputMessagePtr& msg);
    void parseMapMoveWest(const InputMessagePtr& msg);
    void parseUpdateTile(const InputMessagePtr& msg);
    void parseTileAddThing(const InputMessagePtr& msg);
    void parseTileTransformThing(const InputMessagePtr& msg);
    void parseTileRemoveThing(const InputMessagePtr& msg);
    void parseCreatureMove(const InputMessagePtr& msg);
    void parseWorldLight(const InputMessagePtr& msg);
    void parseAnimatedText(const InputMessagePtr& msg);
    void skipRecord85(const InputMessagePtr& msg);
    void parseCreatureData(const InputMessagePtr& msg);
    void parseCreatureOutfit(const InputMessagePtr& msg);
    void parseFloorChangeUp(const InputMessagePtr& msg);
    void parseFloorChangeDown(const InputMessagePtr& msg);
    void skipRecordCD(const InputMessagePtr& msg);
    // A description of the central floor: the new centre is set before its squares are read (returns the
    // player's position before it) and the scripts are told after.
    Position beginCentralDescription(const Position& center);
    void endCentralDescription(const Position& center, const Position& oldPosition);
    // The common fields of a full creature record, applied to the creature when there is one.
    void readCreatureFields(const InputMessagePtr& msg, const CreaturePtr& creature, uint16_t creatureOpcode);
    void readItemContainerData(const InputMessagePtr& msg, Item& item);
    void skipPodiumLook(const InputMessagePtr& msg);

    // Talk and text messages (protocol_game_talk.cpp). A wire mode without a message mode throws.
    void parseTalk(const InputMessagePtr& msg);
    // Damage and heal numbers also rise over the map as animated texts.
    void parseTextMessage(const InputMessagePtr& msg);

    // Containers (protocol_game_containers.cpp). Slots are u16 with feature 40, else u8 (none on an add).
    void parseOpenContainer(const InputMessagePtr& msg);
    void parseCloseContainer(const InputMessagePtr& msg);
    void parseContainerAddItem(const InputMessagePtr& msg);
    void parseContainerUpdateItem(const InputMessagePtr& msg);
    void parseContainerRemoveItem(const InputMessagePtr& msg);

    std::array<RecordParser, 256> m_dispatchTable{};
    DispatchKey m_dispatchKey{NoDispatchKey};
    bool m_extendedOpcodesEnabled{false};
    bool m_gameInitialized{false};
    bool m_mapKnown{false};
    bool m_firstMessagePending{true};
    uint32_t m_messageCount{0};
    uint32_t m_bytesReceived{0};
    // Only a connection's first challenge is answered.
    bool m_challengeAnswered{false};
    std::string m_accountName;
    std::string m_accountPassword;
    std::string m_authenticatorToken;
    std::string m_sessionKey;
    std::string m_characterName;
    // The game's local player, taken when the connection is made.
    std::shared_ptr<LocalPlayer> m_localPlayer;

    // Player actions (protocol_game_actions.cpp): the server's answers to them.
    void parseAttackCancel(const InputMessagePtr& msg);
    void parsePlayerModes(const InputMessagePtr& msg);
    // Small server records with their script events (protocol_game_events.cpp)
    void parseUpdateNeeded(const InputMessagePtr& msg);
    void parseSessionEnd(const InputMessagePtr& msg);
    void parseWeaponProficiencyExperience(const InputMessagePtr& msg);
    void parsePassiveData(const InputMessagePtr& msg);
    void parseInspectionState(const InputMessagePtr& msg);
    void parseCloseNpcTrade(const InputMessagePtr& msg);
    void parseCloseTrade(const InputMessagePtr& msg);
    void parseCloseForgeWindows(const InputMessagePtr& msg);
    void parseEditList(const InputMessagePtr& msg);
    void parseSpellCooldown(const InputMessagePtr& msg);
    void parseSpellGroupCooldown(const InputMessagePtr& msg);
    void parseMultiUseCooldown(const InputMessagePtr& msg);
    void parseRestingAreaState(const InputMessagePtr& msg);
    void parseOpenPrivateChannel(const InputMessagePtr& msg);
    void parseRuleViolationChannel(const InputMessagePtr& msg);
    // From client version 1200 two values that are dropped.
    void parseRuleViolationRemove(const InputMessagePtr& msg);
    void parseRuleViolationCancel(const InputMessagePtr& msg);
    void parseRuleViolationLock(const InputMessagePtr& msg);
    void parseCloseChannel(const InputMessagePtr& msg);
    void parseUnjustifiedPoints(const InputMessagePtr& msg);
    void parseOpenPvpSituations(const InputMessagePtr& msg);
    void parseQuickLootContainers(const InputMessagePtr& msg);
    void parseSupplyTracker(const InputMessagePtr& msg);
    void parseLootStats(const InputMessagePtr& msg);
    void parseVipState(const InputMessagePtr& msg);
    void parseTutorialHint(const InputMessagePtr& msg);
    // Throws on a cyclopedia map sub-type other than 0.
    void parseAutomapFlag(const InputMessagePtr& msg);
    void parseDailyRewardCollectionState(const InputMessagePtr& msg);
    void parseStoreError(const InputMessagePtr& msg);
    void parsePreyFreeRerolls(const InputMessagePtr& msg);
    void parsePreyTimeLeft(const InputMessagePtr& msg);
    void parsePreyRerollPrice(const InputMessagePtr& msg);
    void parseStoreOfferDescription(const InputMessagePtr& msg);
    void parseCloseImbuementWindow(const InputMessagePtr& msg);
    void parseServerError(const InputMessagePtr& msg);
    void parseWorldTime(const InputMessagePtr& msg);
    void parseStoreCoinBalance(const InputMessagePtr& msg);
    void parseChannelEvent(const InputMessagePtr& msg);
    // The local player's own state (protocol_game_player.cpp).
    // The player the records apply to: the one taken at connection, else the game's; throws without one.
    LocalPlayer& sessionPlayer() const;
    void parsePlayerStats(const InputMessagePtr& msg);
    void parsePlayerSkills(const InputMessagePtr& msg);
    void readCombatStats(const InputMessagePtr& msg);
    void parsePlayerInfo(const InputMessagePtr& msg);
    // More than 10000 entries are read and dropped with a warning; the player's table stays.
    void parsePlayerInventory(const InputMessagePtr& msg);
    void parsePlayerGoods(const InputMessagePtr& msg);
    void parseMultiOfflineTrainingDialog(const InputMessagePtr& msg);
    void parseSupplyStash(const InputMessagePtr& msg);
    void parseInventorySlotSet(const InputMessagePtr& msg);
    void parseInventorySlotClear(const InputMessagePtr& msg);
    void parseBlessings(const InputMessagePtr& msg);
    void parsePlayerStates(const InputMessagePtr& msg);
    void parseHarmony(const InputMessagePtr& msg);
    void parseResourceBalance(const InputMessagePtr& msg);
    // The server's walk answers (protocol_game_walking.cpp).
    void parseWalkCancel(const InputMessagePtr& msg);
    void parseWalkLock(const InputMessagePtr& msg);

    // Effects, missiles and attachments (protocol_game_effects.cpp). Ids that name no loaded type are
    // logged and skipped; the record is always read whole.
    void parseMagicEffect(const InputMessagePtr& msg);
    void parseRemoveMagicEffect(const InputMessagePtr& msg);
    void parseDistanceMissile(const InputMessagePtr& msg);
    void parseAttachedEffect(const InputMessagePtr& msg);
    void parseAttachPaperdoll(const InputMessagePtr& msg);
    void parseDetachPaperdoll(const InputMessagePtr& msg);
    void parseMapShader(const InputMessagePtr& msg);

    // Quests (protocol_game_quests.cpp).
    void parseQuestLog(const InputMessagePtr& msg);
    void parseQuestLine(const InputMessagePtr& msg);
    void parseQuestTracker(const InputMessagePtr& msg);
    // The outfit window (protocol_game_outfits.cpp).
    void parseOpenOutfitWindow(const InputMessagePtr& msg);
    // The VIP list (protocol_game_vip.cpp). Without feature 96, 0xD4 reports a VIP offline.
    void parseVipAdd(const InputMessagePtr& msg);
    void parseVipGroupData(const InputMessagePtr& msg);

    // Party, analyzers and trackers (protocol_game_party.cpp). A party analyzer report within 1000 ms
    // (g_clock) of the last delivered one is read and dropped; the first of a session always counts from 0.
    void parsePartyAnalyzer(const InputMessagePtr& msg);
    void parseKillTracker(const InputMessagePtr& msg);
    void parseImpactTracker(const InputMessagePtr& msg);
    void parseSupplyStashEnter(const InputMessagePtr& msg);
    void parseTrappers(const InputMessagePtr& msg);
    // Empty until a report is delivered: the client's clock starts at 0, so 0 would throttle the first one.
    std::optional<int64_t> m_lastPartyAnalyzerMillis;

    // Store and daily rewards (protocol_game_store.cpp, protocol_game_daily_rewards.cpp). A coin balance is
    // read whole before it is stored, so a short record changes no balance.
    using CoinBalances = std::vector<std::pair<Vtr::ResourceTypes_t, uint32_t>>;
    void parseCoinBalance(const InputMessagePtr& msg);
    CoinBalances readCoinBalance(const InputMessagePtr& msg);
    void applyCoinBalance(const CoinBalances& balances);
    void parseStoreCategories(const InputMessagePtr& msg);
    void parseStoreOffers(const InputMessagePtr& msg);
    void parseStoreTransactionHistory(const InputMessagePtr& msg);
    void parseStorePurchaseStatus(const InputMessagePtr& msg);
    void parseOpenRewardWall(const InputMessagePtr& msg);
    void parseDailyReward(const InputMessagePtr& msg);
    void parseRewardHistory(const InputMessagePtr& msg);
    // Bestiary, charms and bosstiary (protocol_game_bestiary.cpp, protocol_game_bosstiary.cpp).
    void parseBestiaryRaces(const InputMessagePtr& msg);
    void parseBestiaryOverview(const InputMessagePtr& msg);
    void parseBestiaryMonsterData(const InputMessagePtr& msg);
    void parseBestiaryCharmsData(const InputMessagePtr& msg);
    void parseCyclopediaTracker(const InputMessagePtr& msg);
    void parseBosstiaryInfo(const InputMessagePtr& msg);
    void parseBosstiarySlots(const InputMessagePtr& msg);
    void parseBossCooldown(const InputMessagePtr& msg);

    // Channels and dialogs (protocol_game_channels.cpp, protocol_game_dialogs.cpp). Channel member names
    // (feature 11) are read and dropped; an NPC chat window mode other than 0 closes the window.
    void parseChannelList(const InputMessagePtr& msg);
    void parseOpenChannel(const InputMessagePtr& msg);
    void parseOpenOwnPrivateChannel(const InputMessagePtr& msg);
    void parseNpcChatWindow(const InputMessagePtr& msg);
    void parseEditText(const InputMessagePtr& msg);
    void parseModalDialog(const InputMessagePtr& msg);
    // Market and task board (protocol_game_market.cpp, protocol_game_task_board.cpp). Each record is read
    // whole before the scripts hear of it, so a record cut short tells them nothing.
    void parseMarketEnter(const InputMessagePtr& msg);
    void parseMarketEnterLegacy(const InputMessagePtr& msg);
    void parseMarketDetail(const InputMessagePtr& msg);
    void parseMarketBrowse(const InputMessagePtr& msg);
    MarketOffer readMarketOffer(const InputMessagePtr& msg, uint8_t action, uint16_t browseId);
    // The tier byte from client version 1281 for a classified item, else 0 with nothing read.
    uint8_t getMarketItemTier(const InputMessagePtr& msg, uint16_t itemId);
    MarketDescriptions getMarketItemDescriptions(const InputMessagePtr& msg);
    // One statistics list; `secondList` gives its entries the kind 1.
    MarketStatistics getMarketStatistics(const InputMessagePtr& msg, bool secondList, uint32_t time, bool from1281);
    // Throws on a sub-type other than 0, 1 and 2.
    void parseTaskBoardData(const InputMessagePtr& msg);
    void parseBountyTaskData(const InputMessagePtr& msg);
    void parseWeeklyTaskData(const InputMessagePtr& msg);
    void parseTaskHuntingShopData(const InputMessagePtr& msg);

    // Trade (protocol_game_trade.cpp). The two offers share one layout.
    void parseOpenNpcTrade(const InputMessagePtr& msg);
    void parseOwnTrade(const InputMessagePtr& msg);
    void parseCounterTrade(const InputMessagePtr& msg);

    // Session messages (protocol_game_session_messages.cpp). A client event of an unknown type ends the
    // message: its fields are unknown.
    void parseGMActions(const InputMessagePtr& msg);
    void parseClientEvent(const InputMessagePtr& msg);
    void parseItemInfo(const InputMessagePtr& msg);
    void parseBlessDialog(const InputMessagePtr& msg);
    void skipRecordList(const InputMessagePtr& msg);
    void skipByteList(const InputMessagePtr& msg);

    // Cyclopedia character info, inspections and highscores. An info type above 15 is logged and the rest of
    // the message dropped; an error code, and the types without a page (5, 12), end the record after its two
    // first bytes.
    void parseCyclopediaCharacterInfo(const InputMessagePtr& msg);
    void parseCyclopediaOffenceStats(const InputMessagePtr& msg);
    void parseCyclopediaDefenceStats(const InputMessagePtr& msg);
    void parseCyclopediaMiscStats(const InputMessagePtr& msg);
    void parseInspection(const InputMessagePtr& msg);
    void parseHighscores(const InputMessagePtr& msg);

    // Prey, wheel, exiva options, weapon proficiency and soulseals. A prey slot of state 7 or more is
    // logged and the rest of the message skipped; the wheel window takes every byte left in its message.
    void parsePreyData(const InputMessagePtr& msg);
    void parseOpenWheelWindow(const InputMessagePtr& msg);
    void parseExivaOptions(const InputMessagePtr& msg);
    void parseWeaponProficiency(const InputMessagePtr& msg);
    // Without feature 134 read and dropped.
    void parseSoulsealsData(const InputMessagePtr& msg);
    // The eligible races of the static data in list order (done when listed by the server), then the
    // listed ids that name no eligible race, done.
    std::vector<SoulsealEntry> getSoulsealRaces(std::set<uint16_t> doneRaces) const;
    // The entry of a race record (an empty one names a race without name, category or outfit).
    SoulsealEntry makeSoulsealRace(const RaceType& race, uint16_t raceId, bool done) const;

    // Imbuing and forge (protocol_game_imbuements.cpp, protocol_game_forge.cpp). An imbuing window of an
    // unknown kind is logged and the rest of the message skipped.
    void parseImbuementWindow(const InputMessagePtr& msg);
    void parseImbuementTracker(const InputMessagePtr& msg);
    void parseForgeData(const InputMessagePtr& msg);
    void parseOpenForge(const InputMessagePtr& msg);
    void parseForgeBrowseHistory(const InputMessagePtr& msg);
    void parseForgeResult(const InputMessagePtr& msg);
};

using ProtocolGamePtr = std::shared_ptr<ProtocolGame>;
