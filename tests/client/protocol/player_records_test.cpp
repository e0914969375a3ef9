// The local player's state records fed through the dispatcher: statistics (0xA0), skills (0xA1), information
// (0x9F), item counts (0xF5), goods (0x7B) and the short records for slots, blessings, states, harmony,
// resources, the supply stash and the offline-training dialog, across the versions and features that
// change their layout. The player's and g_game's script events are collected in the Lua list `events`.
#include "world_records_fixture.h"

#include <cmath>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// Feature numbers given by name so each test shows which layout switch it turns on; a test enables
// only the ones its record needs.
constexpr Vtr::GameFeature GameTotalCapacity = 8;
constexpr Vtr::GameFeature GameExperienceBonus = 66;
constexpr Vtr::GameFeature GameAdditionalSkills = 76;
constexpr Vtr::GameFeature GameAllSpecialSkills = 109;
constexpr Vtr::GameFeature GameFurtherSkills = 126;
constexpr Vtr::GameFeature GameCombatStats = 127;
constexpr Vtr::GameFeature GameDefenseInfoThirdValue = 130;
constexpr Vtr::GameFeature GameDoubleSpellId = 91;
constexpr Vtr::GameFeature GamePremiumExpiration = 57;

// Writes the low 32 bits first, then the high ones. For example 5'000'000'000 (0x12A05F200) goes
// out as 0x2A05F200 and then 1.
Bytes& u64(Bytes& bytes, uint64_t value) { return bytes.u32(static_cast<uint32_t>(value)).u32(value >> 32); }

// The wire's decimal: a precision byte, then the value times 10^precision offset by 0x7FFFFFFF.
Bytes& decimal(Bytes& bytes, double value, uint8_t precision = 2)
{
    // std::lround rounds to the nearest whole number, so float error such as 12.34 * 100 =
    // 1233.999… still scales to 1234. At precision 2, 0.25 scales to 25, and the smallest case,
    // -21474836.48, scales exactly to INT32_MIN.
    const auto scaled = static_cast<int32_t>(std::lround(value * std::pow(10.0, precision)));
    // The unsigned sum wraps modulo 2^32. So 25 goes out as 0x80000018, and -100 (rate -1) lands
    // below the offset at 0x7FFFFF9B.
    return bytes.u8(precision).u32(static_cast<uint32_t>(scaled) + 0x7FFFFFFFu);
}

} // namespace

// Feeds single records to the fixture's player and records each script event as a line such as
// "onTotalCapacityChange(123 0)".
class PlayerRecordsTest : public WorldRecordsTest
{
protected:
    void SetUp() override
    {
        // Runs first, so whatever the base prepares is in place before the player is handed to
        // Lua.
        WorldRecordsTest::SetUp();
        // Lets the Lua handlers below turn items into ids with item:getId(), for inventory and
        // goods events.
        g_lua.bindClassMemberFunction<Thing>("getId", &Thing::getId);
        // Published as the global "player" so the script can attach its handlers to this object.
        g_lua.pushObject(player);
        g_lua.setGlobal("player");
        // Each handler writes its arguments with tostring, joined by spaces. select('#', ...)
        // keeps trailing nils, so nil and booleans show as "nil", "true" and "false", as in
        // "onSereneChange(true false)".
        runLua(R"(
            events = {}
            local function line(name, ...)
                local parts = {}
                for i = 1, select('#', ...) do table.insert(parts, tostring((select(i, ...)))) end
                table.insert(events, name .. '(' .. table.concat(parts, ' ') .. ')')
            end
            for _, name in ipairs({'onHealthChange', 'onFreeCapacityChange', 'onTotalCapacityChange',
                                   'onBaseCapacityChange', 'onExperienceRateChange', 'onSkillChange',
                                   'onBaseSkillChange', 'onMagicLevelChange', 'onPremiumChange',
                                   'onVocationChange', 'onBlessingsChange', 'onStatesChange', 'onHarmonyChange',
                                   'onSereneChange', 'onMultiOfflineTrainingDialog'}) do
                player[name] = function(self, ...) line(name, ...) end
            end
            player.onInventoryChange = function(self, slot, item, old)
                line('onInventoryChange', slot, item and item:getId(), old and old:getId())
            end
            player.onSpellsChange = function(self, spells) line('onSpellsChange', table.concat(spells, ',')) end
            g_game = {
                updateInventoryItems = function(...) line('updateInventoryItems', ...) end,
                onResourcesBalanceChange = function(...) line('onResourcesBalanceChange', ...) end,
                onPlayerGoods = function(money, goods)
                    line('onPlayerGoods', money, #goods, goods[1][1]:getId(), goods[1][2], goods[#goods][2])
                end,
            })");
    }

    void TearDown() override
    {
        // Ends the game before the base teardown. The protocol version goes back to 0 because some
        // tests set it directly.
        g_game.processDisconnect();
        g_game.setProtocolVersion(0);
        WorldRecordsTest::TearDown();
    }

    // Records past 0x32 start the game; versions change only offline, and going offline drops the game's
    // player. Features start cleared.
    void useVersion(uint16_t version)
    {
        g_game.processDisconnect();
        g_game.setClientVersion(version);
        // The player keeps the values from earlier records across the switch;
        // TotalCapacityBelow1281 and ExperienceRatesByVersion rely on values surviving it.
        g_game.setLocalPlayer(player);
    }

    std::vector<std::string> events()
    {
        // Returns the list and empties it, so each check sees only the events since the previous
        // call. Tests call it and drop the result just to clear.
        auto list = evalLua<std::vector<std::string>>("events");
        runLua("events = {}");
        return list;
    }

    // A statistics record of the oldest layout with these values (health 100/200, experience 5000, level 8
    // at 50 %, mana 30/40, magic level 3 at 60 %).
    static Bytes oldStats(uint16_t freeCapacity)
    {
        Bytes bytes;
        // Layout: 16-bit health, max health and free capacity, 32-bit experience, 8-bit level and
        // percent, 16-bit mana and max mana, 8-bit magic level and percent.
        bytes.u8(0xA0).u16(100).u16(200).u16(freeCapacity).u32(5000).u8(8).u8(50).u16(30).u16(40).u8(3).u8(60);
        return bytes;
    }
};

TEST_F(PlayerRecordsTest, FreeCapacityIsInHundredthsFrom773)
{
    useVersion(772);
    // At 772 the free capacity is taken as it stands: 1000 stays 1000.
    feedAndExpectInStep(oldStats(1000));
    EXPECT_EQ(player->getFreeCapacity(), 1000u);
    EXPECT_EQ(player->getHealth(), 100u);
    EXPECT_EQ(player->getMaxHealth(), 200u);
    EXPECT_EQ(player->getExperience(), 5000u);
    EXPECT_EQ(player->getLevel(), 8);
    EXPECT_EQ(player->getLevelPercent(), 50);
    EXPECT_EQ(player->getMana(), 30u);
    EXPECT_EQ(player->getMaxMana(), 40u);
    EXPECT_EQ(player->getMagicLevel(), 3);
    EXPECT_EQ(player->getBaseMagicLevel(), 3);

    // At 773 the same 1000 is read as hundredths: 1000 / 100 = 10.
    useVersion(773);
    feedAndExpectInStep(oldStats(1000));
    EXPECT_EQ(player->getFreeCapacity(), 10u);
}

TEST_F(PlayerRecordsTest, TotalCapacityBelow1281AndLeftAloneFrom1281)
{
    useVersion(1280);
    g_game.enableFeature(GameTotalCapacity);
    Bytes bytes;
    // With the total-capacity feature, a 32-bit total follows free capacity. 12345 hundredths
    // truncates to 123.
    bytes.u8(0xA0).u16(100).u16(200).u16(1000).u32(12345).u32(5000).u8(8).u8(50).u16(30).u16(40).u8(3).u8(60);
    // The store-boost time 90, then one more byte of this layout.
    bytes.u16(90).u8(0);
    feedAndExpectInStep(bytes);
    EXPECT_EQ(player->getTotalCapacity(), 123u);
    EXPECT_EQ(player->getStoreExpBoostTime(), 90);
    EXPECT_THAT(events(), Contains("onTotalCapacityChange(123 0)"));

    // From 1281 the statistics carry no total and leave it as it was; the skills carry it.
    useVersion(1281);
    Bytes stats;
    // The 1281 layout has no total and no magic-level bytes. After mana 30/40 come the boost time
    // 90, a byte, and then mana shield 5 and its maximum 9.
    stats.u8(0xA0).u16(100).u16(200).u16(1000).u32(5000).u8(8).u8(50).u16(30).u16(40).u16(90).u8(0).u16(5).u16(9);
    feedAndExpectInStep(stats);
    EXPECT_EQ(player->getTotalCapacity(), 123u);
    EXPECT_EQ(player->getManaShield(), 5u);
    EXPECT_EQ(player->getMaxManaShield(), 9u);
    EXPECT_THAT(events(), Not(Contains(HasSubstr("onTotalCapacityChange"))));
}

TEST_F(PlayerRecordsTest, ExperienceRatesByVersion)
{
    // Builds a statistics record of the given version: the old decimal rate up to 1096, the 16-bit
    // rates given, and the trailing fields each version range adds.
    const auto stats = [](uint16_t version, const std::vector<uint16_t>& rates, double oldRate,
                          uint8_t oldPrecision = 1) {
        Bytes bytes;
        bytes.u8(0xA0).u16(100).u16(200).u16(1000).u32(5000).u8(8).u8(50);
        if (version <= 1096)
            decimal(bytes, oldRate, oldPrecision);
        for (const uint16_t rate : rates)
            bytes.u16(rate);
        bytes.u16(30).u16(40);
        if (version < 1281)
            bytes.u8(3).u8(60);
        if (version >= 1097)
            bytes.u16(0).u8(0);
        if (version >= 1281)
            bytes.u16(0).u16(0);
        return bytes;
    };

    useVersion(1096);
    g_game.enableFeature(GameExperienceBonus);
    // 1.5 at precision 1 is 15 on the wire and becomes 150 hundredths at rate 0.
    feedAndExpectInStep(stats(1096, {}, 1.5));
    EXPECT_THAT(events(), Contains("onExperienceRateChange(0 150)"));

    // The old decimal rate becomes hundredths, held in 16 bits: a rate beyond them takes the nearest end. The
    // wire's decimal is a whole number over a power of ten, so it is never NaN nor infinite.
    const struct
    {
        double rate;
        uint16_t hundredths;
    } oldRates[] = {{12.34, 1234}, {655.35, 65535}, {655.36, 65535}, {21474836.47, 65535}, {-1, 0},
                    {-21474836.48, 0}};
    for (const auto& c : oldRates) {
        useVersion(1096);
        g_game.enableFeature(GameExperienceBonus);
        feedAndExpectInStep(stats(1096, {}, c.rate, 2));
        EXPECT_EQ(player->getExperienceRates().at(0), c.hundredths) << "rate " << c.rate;
    }

    useVersion(1097);
    g_game.enableFeature(GameExperienceBonus);
    // From 1097 there is no decimal, and the five 16-bit rates fill keys 0 to 4; the rate argument
    // 0 is never written.
    feedAndExpectInStep(stats(1097, {101, 102, 103, 104, 105}, 0));
    EXPECT_EQ(player->getExperienceRates(),
              (std::map<uint8_t, uint16_t>{{0, 101}, {1, 102}, {2, 103}, {3, 104}, {4, 105}}));

    // From 1281 rate 1 is not on the wire.
    useVersion(1281);
    g_game.enableFeature(GameExperienceBonus);
    // Four rates go to keys 0, 2, 3 and 4. Key 1 keeps the 102 left by the 1097 record.
    feedAndExpectInStep(stats(1281, {201, 203, 204, 205}, 0));
    EXPECT_EQ(player->getExperienceRates(),
              (std::map<uint8_t, uint16_t>{{0, 201}, {1, 102}, {2, 203}, {3, 204}, {4, 205}}));
}

TEST_F(PlayerRecordsTest, SpecialSkillsWithoutFeature109AreSevenEightNineAndEleven)
{
    // Skills 10 and 12 are preset to 77 and 78, so a record that wrongly writes them shows up.
    player->setSkill(10, 77, 0);
    player->setSkill(12, 78, 0);
    const auto skills = [](int specialCount) {
        Bytes bytes;
        bytes.u8(0xA1);
        // Seven skills, each an 8-bit level 10 + n and an 8-bit percent n.
        for (int skill = 0; skill <= 6; ++skill)
            bytes.u8(static_cast<uint8_t>(10 + skill)).u8(static_cast<uint8_t>(skill));
        // Special skills as 16-bit pairs: level 100 + i, then base 200 + i.
        for (int i = 0; i < specialCount; ++i)
            bytes.u16(static_cast<uint16_t>(100 + i)).u16(static_cast<uint16_t>(200 + i));
        return bytes;
    };
    g_game.enableFeature(GameAdditionalSkills);
    feedAndExpectInStep(skills(4));
    EXPECT_EQ(player->getSkillLevel(0), 10);
    EXPECT_EQ(player->getSkillLevelPercent(6), 6);
    // With no base on the wire, the base equals the level: 10 + 6 = 16.
    EXPECT_EQ(player->getSkillBaseLevel(6), 16);
    EXPECT_EQ(player->getSkillLevel(7), 100);
    EXPECT_EQ(player->getSkillLevel(8), 101);
    EXPECT_EQ(player->getSkillLevel(9), 102);
    // Without feature 109 the fourth pair lands on skill 11, so it gets 103 and base 203, while 10
    // and 12 keep their presets.
    EXPECT_EQ(player->getSkillLevel(11), 103);
    EXPECT_EQ(player->getSkillBaseLevel(11), 203);
    EXPECT_EQ(player->getSkillLevel(10), 77);
    EXPECT_EQ(player->getSkillLevel(12), 78);

    g_game.enableFeature(GameAllSpecialSkills);
    feedAndExpectInStep(skills(6));
    // With feature 109 the six pairs fill skills 7 to 12 in order, so 10 now gets the fourth
    // pair's 103.
    EXPECT_EQ(player->getSkillLevel(10), 103);
    EXPECT_EQ(player->getSkillLevel(11), 104);
    EXPECT_EQ(player->getSkillLevel(12), 105);
}

TEST_F(PlayerRecordsTest, FurtherSkillsReachSixteenFrom1332)
{
    const auto skills = [](bool sixteen) {
        Bytes bytes;
        // Magic level 12 (base 10) at 55.00 %.
        bytes.u8(0xA1).u16(12).u16(10).u16(0).u16(5500);
        for (int skill = 0; skill <= 6; ++skill)
            bytes.u8(20).u16(0).u16(4200);
        // Skills 13 onward as level n * 10 and base n; below 1332 the loop stops at 15, so skill
        // 16 stays 0.
        for (int skill = 13; skill <= (sixteen ? 16 : 15); ++skill)
            bytes.u16(static_cast<uint16_t>(skill * 10)).u16(static_cast<uint16_t>(skill));
        // The 32-bit 640 is the total capacity, read here as it stands.
        return bytes.u32(640).u32(0);
    };
    useVersion(1331);
    g_game.enableFeature(GameFurtherSkills);
    feedAndExpectInStep(skills(false));
    EXPECT_EQ(player->getMagicLevel(), 12);
    EXPECT_EQ(player->getMagicLevelPercent(), 55);
    EXPECT_EQ(player->getBaseMagicLevel(), 10);
    EXPECT_EQ(player->getSkillLevelPercent(0), 42);
    EXPECT_EQ(player->getSkillLevel(15), 150);
    EXPECT_EQ(player->getSkillLevel(16), 0);
    EXPECT_EQ(player->getTotalCapacity(), 640u);

    useVersion(1332);
    g_game.enableFeature(GameFurtherSkills);
    feedAndExpectInStep(skills(true));
    EXPECT_EQ(player->getSkillLevel(16), 160);
    EXPECT_EQ(player->getSkillBaseLevel(16), 16);
}

TEST_F(PlayerRecordsTest, CombatBlockWithFeature127)
{
    g_game.enableFeature(GameCombatStats);
    g_game.enableFeature(GameDefenseInfoThirdValue);
    Bytes bytes;
    bytes.u8(0xA1);
    for (int skill = 0; skill <= 6; ++skill)
        bytes.u8(10).u8(0);
    // Total 90000 and base 40000 are hundredths (900 and 400), then flat bonus 12, attack 45 and
    // attack kind 3.
    bytes.u32(90000).u32(40000).u16(12).u16(45).u8(3);
    // Converted damage 0.25, then a byte 4 that belongs to it.
    decimal(bytes, 0.25).u8(4);
    for (const double value : {1.0, 2.0, 3.0, 4.0, 5.0})
        decimal(bytes, value);
    // These, the two decimals and the 7 fill the six DefenseInfo fields in that order.
    bytes.u16(20).u16(15).u16(3);
    decimal(bytes, 0.5);
    decimal(bytes, 1.5);
    bytes.u16(7);
    // Element 1 twice: the later value wins.
    bytes.u8(3).u8(1);
    decimal(bytes, 0.1).u8(4);
    decimal(bytes, 0.2).u8(1);
    decimal(bytes, 0.3);
    for (const double value : {0.5, 1.0, 2.0})
        decimal(bytes, value);
    feedAndExpectInStep(bytes);

    EXPECT_EQ(player->getTotalCapacity(), 900u);
    EXPECT_EQ(player->getBaseCapacity(), 400u);
    EXPECT_EQ(player->getFlatDamageHealing(), 12);
    EXPECT_EQ(player->getAttackInfo().value, 45);
    EXPECT_EQ(player->getAttackInfo().kind, 3);
    EXPECT_DOUBLE_EQ(player->getConvertedDamage().value, 0.25);
    EXPECT_EQ(player->getImbuements(), (std::array<double, 5>{1, 2, 3, 4, 5}));
    EXPECT_EQ(player->getDefenseInfo(), (LocalPlayer::DefenseInfo{20, 15, 3, 0.5, 1.5, 7}));
    // The later 0.3 replaces element 1's earlier 0.1, so the map holds two entries.
    EXPECT_EQ(player->getCombatAbsorbValues(), (std::map<uint8_t, double>{{1, 0.3}, {4, 0.2}}));
    EXPECT_EQ(player->getForgeBonuses(), (std::array<double, 3>{0.5, 1, 2}));
    // The base goes first, then the total.
    const auto lines = events();
    const auto base = std::ranges::find(lines, "onBaseCapacityChange(400)");
    const auto total = std::ranges::find(lines, "onTotalCapacityChange(900 0)");
    ASSERT_NE(base, lines.end());
    EXPECT_LT(base, total);
}

TEST_F(PlayerRecordsTest, InformationGivesPremiumVocationAndSpells)
{
    Bytes bytes;
    // Premium 1, vocation 4, a 16-bit count 3, then three 8-bit spell ids.
    bytes.u8(0x9F).u8(1).u8(4).u16(3).u8(1).u8(2).u8(200);
    feedAndExpectInStep(bytes);
    EXPECT_THAT(events(), ElementsAre("onPremiumChange(true)", "onVocationChange(4 0)", "onSpellsChange(1,2,200)"));

    useVersion(1281);
    g_game.enableFeature(GamePremiumExpiration);
    g_game.enableFeature(GameDoubleSpellId);
    Bytes wide;
    // With the two features: premium 0, a 32-bit expiration, vocation 5, count 1, and a 16-bit
    // spell id 600.
    wide.u8(0x9F).u8(0).u32(123456).u8(5).u16(1).u16(600).u8(0);
    feedAndExpectInStep(wide);
    EXPECT_FALSE(player->isPremium());
    EXPECT_EQ(player->getVocation(), 5);
    EXPECT_THAT(player->getSpells(), ElementsAre(600));
}

TEST_F(PlayerRecordsTest, CountAmountsFromProtocolVersion1500)
{
    g_game.setProtocolVersion(1500);
    Bytes bytes;
    bytes.u8(0xF5).u16(5);
    // The expected totals fix what each count reads: 0x3F alone is 63 and 0x41 0x02 is 258.
    bytes.u16(Common).u8(0).u8(0x3F);
    bytes.u16(ContainerItem).u8(0).u8(0x41).u8(0x02);
    // 0x80 followed by 01 02 03 reads 66051; with the 5 below the fluid totals 66056.
    bytes.u16(Fluid).u8(0).u8(0x80).u8(0x01).u8(0x02).u8(0x03);
    // Same id and tier add up; an item type without a classification counts its tier as 0.
    bytes.u16(Fluid).u8(3).u8(0x05);
    // 0xBF followed by 00 00 01 reads 1.
    bytes.u16(Stackable).u8(0).u8(0xBF).u8(0).u8(0).u8(1);
    feedAndExpectInStep(bytes);
    EXPECT_EQ(player->getInventoryCount(Common, 0), 63u);
    EXPECT_EQ(player->getInventoryCount(ContainerItem, 0), 258u);
    EXPECT_EQ(player->getInventoryCount(Fluid, 0), 66056u);
    EXPECT_EQ(player->getInventoryCount(Stackable, 0), 1u);
    EXPECT_THAT(events(), ElementsAre("updateInventoryItems()"));

    // 256 entries of 16777215 and one more: the sum stops at the largest count.
    Bytes saturating;
    saturating.u8(0xF5).u16(257);
    for (int i = 0; i < 257; ++i)
        saturating.u16(Common).u8(0).u8(0x80).u8(0xFF).u8(0xFF).u8(0xFF);
    feedAndExpectInStep(saturating);
    EXPECT_EQ(player->getInventoryCount(Common, 0), 4294967295u);
    // The table is replaced whole.
    EXPECT_EQ(player->getInventoryCount(ContainerItem, 0), 0u);
}

TEST_F(PlayerRecordsTest, CountsBelow1500AreU16AndMoreThan10000AreRefused)
{
    Bytes bytes;
    // Below 1500 the count is a plain 16-bit 1000.
    bytes.u8(0xF5).u16(1).u16(Common).u8(0).u16(1000);
    feedAndExpectInStep(bytes);
    EXPECT_EQ(player->getInventoryCount(Common, 0), 1000u);
    // Drains the first record's event so the refusal below can be checked to raise none.
    events();

    Bytes tooMany;
    tooMany.u8(0xF5).u16(10001);
    for (int i = 0; i < 10001; ++i)
        tooMany.u16(ContainerItem).u8(0).u16(1);
    feedAndExpectInStep(tooMany);
    EXPECT_TRUE(logged("[game_actionBar][parsePlayerInventory]: inventory size 10001 exceeds maximum allowed 10000"));
    // The refused record leaves the previous table untouched.
    EXPECT_EQ(player->getInventoryCount(Common, 0), 1000u);
    EXPECT_EQ(player->getInventoryCount(ContainerItem, 0), 0u);
    EXPECT_THAT(events(), IsEmpty());
}

TEST_F(PlayerRecordsTest, GoodsAt1334ReadAWideCountAndTakeTheMoneyFromTheBalances)
{
    useVersion(1334);
    // Balances 100 and 50 sum to the money 150 that the 1334 record reports.
    player->setResourceBalance(0, 100);
    player->setResourceBalance(1, 50);
    events();
    Bytes bytes;
    bytes.u8(0x7B).u16(300);
    for (int i = 0; i < 300; ++i)
        bytes.u16(Common).u8(static_cast<uint8_t>(i % 256));
    feedAndExpectInStep(bytes);
    // Common is id 104. The first count is 0 and the last is 299 % 256 = 43.
    EXPECT_THAT(events(), ElementsAre("onPlayerGoods(150 300 104 0 43)"));

    useVersion(860);
    Bytes old;
    // The old layout: 32-bit money 999, an 8-bit count of 1 goods entry, and item 103 with count
    // 7.
    old.u8(0x7B).u32(999).u8(1).u16(ContainerItem).u8(7);
    feedAndExpectInStep(old);
    EXPECT_THAT(events(), ElementsAre("onPlayerGoods(999 1 103 7 7)"));
}

TEST_F(PlayerRecordsTest, InventorySlotsAreSetAndCleared)
{
    Bytes bytes;
    // Stackable carries one byte after its id and Common none; the second set reports the item it
    // replaced.
    bytes.u8(0x78).u8(3).u16(Stackable).u8(7);
    bytes.u8(0x78).u8(3).u16(Common);
    bytes.u8(0x79).u8(3);
    feedAndExpectInStep(bytes);
    EXPECT_THAT(events(), ElementsAre("onInventoryChange(3 101 nil)", "onInventoryChange(3 104 101)",
                                      "onInventoryChange(3 nil 104)"));

    Bytes again;
    again.u8(0x78).u8(5).u16(Common);
    feed(again);
    const ItemPtr item = player->getInventoryItem(5);
    ASSERT_NE(item, nullptr);
    // An inventory item sits at x 65535 with the slot as y.
    EXPECT_EQ(item->getPosition(), Position(65535, 5, 0));
}

TEST_F(PlayerRecordsTest, BlessingsStatesHarmonyBalancesStashAndDialog)
{
    Bytes bytes;
    // Blessings 0x1F = 31, states 0x11 = 17.
    bytes.u8(0x9C).u16(0x1F);
    bytes.u8(0xA2).u8(0x11);
    // Harmony, serene, a list that is dropped, and a kind without fields.
    bytes.u8(0xC1).u8(0).u8(4);
    bytes.u8(0xC1).u8(1).u8(1);
    bytes.u8(0xC1).u8(2).u8(2).u16(9).u16(9);
    bytes.u8(0xC1).u8(7);
    // Types 30 to 33, 86 and 87 are 32-bit; the rest 64-bit.
    bytes.u8(0xEE).u8(30).u32(70000);
    u64(bytes.u8(0xEE).u8(0), 5'000'000'000ull);
    bytes.u8(0x2A).u8(1);
    bytes.u8(0x1B);
    feedAndExpectInStep(bytes);
    EXPECT_THAT(events(), ElementsAre("onBlessingsChange(31 0 0)", "onStatesChange(17 0)", "onHarmonyChange(4 0)",
                                      "onSereneChange(true false)", "onResourcesBalanceChange(70000 0 30)",
                                      "onResourcesBalanceChange(5000000000 0 0)", "onMultiOfflineTrainingDialog()"));
    EXPECT_TRUE(player->isSupplyStashAvailable());
}

TEST_F(PlayerRecordsTest, StatesAndBlessingsWidenWithTheVersion)
{
    useVersion(1281);
    Bytes bytes;
    bytes.u8(0x9C).u16(3).u8(2);
    // At 1281, blessings take a trailing byte (the extra 2) and states become 32-bit.
    bytes.u8(0xA2).u32(0x80000000u);
    feedAndExpectInStep(bytes);
    EXPECT_EQ(player->getBlessingsExtra(), 2);
    EXPECT_EQ(player->getStates(), 0x80000000u);

    useVersion(1405);
    g_game.setProtocolVersion(1405);
    Bytes wide;
    // From 1405 the states are 64-bit, so bit 32 survives.
    u64(wide.u8(0xA2), 0x100000000ull);
    // At this version the stash record carries two bytes; these read as unavailable.
    wide.u8(0x2A).u8(0).u8(9);
    feedAndExpectInStep(wide);
    EXPECT_EQ(player->getStates(), 0x100000000ull);
    EXPECT_FALSE(player->isSupplyStashAvailable());
}
