/*
 * Tests the thing type manager on dat files assembled byte by byte with Bytes, plainEntry and
 * plainDat: loading, lookups by id and attribute, vtml overrides, the null type and types made
 * lazily after a load. The fixture sets client version 860 under a last supported 1098 and resets
 * the types. Teardown clears and resets them and sets the versions to 0 and 740, because g_things
 * and the game settings are globals shared by every test. plainDat takes a signature and the
 * highest id of items, creatures, effects and missiles; each type carries one sprite equal to its
 * id, and a list holds highest id + 1 slots. A load can leave types pending, and they are made on
 * the first lookup in the format read at load time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <thread>

#include "client/things/dat_bytes.h"
#include "client/things/thing_type_manager.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/exception.h"
#include "core/work_dir_fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

namespace {

class ThingTypeManagerTest : public WorkDirTest
{
protected:
    void SetUp() override
    {
        WorkDirTest::SetUp();
        g_gameConfig.setLastSupportedVersion(1098);
        g_game.setClientVersion(860);
        g_things.resetThingTypes();
    }

    void TearDown() override
    {
        g_things.clearCategories();
        g_things.resetThingTypes();
        g_game.setClientVersion(0);
        g_gameConfig.setLastSupportedVersion(740);
        WorkDirTest::TearDown();
    }

    // Writes into the test's work directory, where loadDat and loadVtml read.
    void writeFile(const std::string& name, const std::string& bytes) const { dir.write(name, bytes); }

    std::string lastError() const
    {
        // Returns the newest logged error, or an empty string when none was logged.
        const auto errors = logged(Fw::LogError);
        return errors.empty() ? std::string() : errors.back();
    }

    // Items 100 to 103; item 101 is a full ground, item 102 stackable.
    void loadSmallDat()
    {
        Bytes dat;
        // The signature comes first, then the highest ids: items 103, creatures 1, no effects or
        // missiles. Five entries follow: items 100 to 103 and creature 1.
        dat.u32(0x00120034).u16(103).u16(1).u16(0).u16(0);
        plainEntry(dat, Bytes());
        plainEntry(dat, Bytes().u8(30));
        plainEntry(dat, Bytes().u8(5));
        // Item 103 carries attribute 33 with the market name the cyclopedia test reads back.
        plainEntry(dat, Bytes().u8(33).u16(1).u16(0).u16(0).str("market name").u16(0).u16(0));
        plainEntry(dat, Bytes());
        writeFile("small.dat", dat.data());
        ASSERT_TRUE(g_things.loadDat("/small"));
    }
};

} // namespace

TEST_F(ThingTypeManagerTest, LoadsEveryCategoryAndTellsTheScripts)
{
    // A Lua g_things table whose onLoadDat records the name it receives.
    runLua("g_things = { onLoadDat = function(file) loadedFile = file end }");
    writeFile("things.dat", plainDat(0xABCD1234, 150, 3, 2, 1).data());
    // A bare name gets .dat appended before the callback sees it.
    ASSERT_TRUE(g_things.loadDat("things"));
    EXPECT_EQ(evalLua<std::string>("loadedFile"), "things.dat");
    EXPECT_TRUE(g_things.isDatLoaded());
    EXPECT_EQ(g_things.getDatSignature(), 0xABCD1234u);
    // The content revision is the signature's low 16 bits: 0xABCD1234 gives 0x1234.
    EXPECT_EQ(g_things.getContentRevision(), 0x1234);

    const ThingCategory categories[] = {ThingCategoryItem, ThingCategoryCreature, ThingCategoryEffect,
                                        ThingCategoryMissile};
    // The highest ids 150, 3, 2 and 1 plus slot 0 give 151, 4, 3 and 2 slots.
    const size_t lengths[] = {151, 4, 3, 2};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(g_things.getThingTypes(categories[i]).size(), lengths[i]) << "category " << i;
    EXPECT_TRUE(g_things.getThingType(99, ThingCategoryItem)->isNull()) << "item ids start at 100";
    EXPECT_EQ(g_things.getThingType(99, ThingCategoryItem), g_things.getNullThingType());
    EXPECT_EQ(g_things.getThingType(150, ThingCategoryItem)->getSprites().front(), 150u);
    EXPECT_EQ(g_things.getThingType(2, ThingCategoryEffect)->getCategory(), ThingCategoryEffect);

    writeFile("again.dat", plainDat(1, 99, 0, 0, 0).data());
    // A reload with a smaller dat replaces the lists. It leaves 100 item slots, none of them a
    // real item, since item ids start at 100.
    ASSERT_TRUE(g_things.loadDat("again.dat"));
    EXPECT_EQ(evalLua<std::string>("loadedFile"), "again.dat") << "a complete name is passed unchanged";
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryItem).size(), 100u);
    for (const ThingTypePtr& type : g_things.getThingTypes(ThingCategoryItem))
        EXPECT_TRUE(type->isNull());
}

TEST_F(ThingTypeManagerTest, AFullCategoryReadsIdsUpTo65535)
{
    // A highest missile id of 65535, the top of a u16, reads without wrapping and gives 65536
    // slots.
    writeFile("full.dat", plainDat(7, 99, 0, 0, 65535).data());
    ASSERT_TRUE(g_things.loadDat("full"));
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryMissile).size(), 65536u);
    const ThingTypePtr& last = g_things.getThingType(65535, ThingCategoryMissile);
    EXPECT_FALSE(last->isNull());
    EXPECT_EQ(last->getId(), 65535);
    EXPECT_THAT(last->getSprites(), ElementsAre(65535));
}

TEST_F(ThingTypeManagerTest, AFailedLoadKeepsWhatWasReadAndStaysUnloaded)
{
    runLua("g_things = { onLoadDat = function(file) loadedFile = file end }");
    const std::string whole = plainDat(7, 120, 0, 0, 65535).data();
    // Cut inside the missiles: the items are read, the load fails.
    writeFile("cut.dat", whole.substr(0, whole.size() / 2));
    EXPECT_FALSE(g_things.loadDat("cut"));
    // The error names the dat file, its path and the read failure.
    EXPECT_EQ(lastError(), "Failed to read dat 'cut.dat': in file '/cut.dat': read failed'");
    EXPECT_FALSE(g_things.isDatLoaded());
    // Items read before the cut stay, but the load is not marked as loaded and the script is not
    // told.
    EXPECT_FALSE(g_things.getThingType(120, ThingCategoryItem)->isNull());
    EXPECT_TRUE(evalLua<bool>("loadedFile == nil"));

    EXPECT_FALSE(g_things.loadDat("missing"));
    EXPECT_THAT(lastError(), HasSubstr("Failed to read dat 'missing.dat': unable to open file"));
}

TEST_F(ThingTypeManagerTest, LookupsOutOfRangeLogAndGiveTheNullType)
{
    writeFile("big.dat", plainDat(1, 3999, 0, 0, 0).data());
    ASSERT_TRUE(g_things.loadDat("big"));
    EXPECT_EQ(g_things.getThingType(5000, ThingCategoryItem), g_things.getNullThingType());
    // An out-of-range id logs the id and category and answers the null type; so does a category
    // past the last.
    EXPECT_EQ(lastError(), "Invalid thing type client id 5000 in category 0");
    EXPECT_EQ(g_things.getThingType(5, static_cast<ThingCategory>(7)), g_things.getNullThingType());
    EXPECT_EQ(lastError(), "Invalid thing type client id 5 in category 7");
    // The raw lookup answers null past the list instead of the null type.
    EXPECT_EQ(g_things.getRawThingType(4000, ThingCategoryItem), nullptr);
    EXPECT_EQ(g_things.getRawThingType(3999, ThingCategoryItem)->getId(), 3999);

    // Whole-list and attribute lookups throw for category 4 rather than logging.
    EXPECT_THAT([] { g_things.getThingTypes(static_cast<ThingCategory>(4)); },
                ThrowsMessage<stdext::exception>("invalid thing type category 4"));
    EXPECT_THAT([] { g_things.findThingTypeByAttr(ThingAttrGround, static_cast<ThingCategory>(4)); },
                ThrowsMessage<stdext::exception>("invalid thing type category 4"));

    // The coins answer their face value.
    EXPECT_EQ(g_things.getThingType(3031, ThingCategoryItem)->getMeanPrice(), 1);
    EXPECT_EQ(g_things.getThingType(3035, ThingCategoryItem)->getMeanPrice(), 100);
    EXPECT_EQ(g_things.getThingType(3043, ThingCategoryItem)->getMeanPrice(), 10000);
    // Item 3044 answers 0.
    EXPECT_EQ(g_things.getThingType(3044, ThingCategoryItem)->getMeanPrice(), 0);
}

TEST_F(ThingTypeManagerTest, FindsTypesByAttributeInIdOrder)
{
    Bytes dat;
    // Items 100 to 104 take attributes 5, 0, 5, 12 and 5; attribute 0 carries a two-byte value.
    dat.u32(1).u16(104).u16(0).u16(0).u16(0);
    for (const uint8_t attribute : {5, 0, 5, 12, 5})
        plainEntry(dat, attribute == 0 ? Bytes().u8(0).u16(10) : Bytes().u8(attribute));
    writeFile("attrs.dat", dat.data());
    ASSERT_TRUE(g_things.loadDat("attrs"));

    std::vector<int> ids;
    for (const ThingTypePtr& type : g_things.findThingTypeByAttr(ThingAttrStackable, ThingCategoryItem))
        ids.push_back(type->getId());
    // Stackable (5) matches items 100, 102 and 104, listed in id order.
    EXPECT_THAT(ids, ElementsAre(100, 102, 104));
    // An attribute that no entry has gives an empty list.
    EXPECT_TRUE(g_things.findThingTypeByAttr(static_cast<ThingAttr>(38), ThingCategoryItem).empty());
}

TEST_F(ThingTypeManagerTest, OverridesPatchLoadedTypes)
{
    loadSmallDat();
    // Item 100 appears twice and has an unknown key, and the load still succeeds.
    writeFile("over.vtml", "items\n"
                           "  100\n"
                           "    opacity: 0.25\n"
                           "    image: /images/statue\n"
                           "    unknown: 3\n"
                           "  101\n"
                           "    full-ground: true\n"
                           "  102\n"
                           "    full-ground: false\n"
                           "  100\n"
                           "    opacity: -0.5\n");
    ASSERT_TRUE(g_things.loadVtml("/over"));
    const ThingTypePtr& statue = g_things.getThingType(100, ThingCategoryItem);
    // Negative opacity is taken as written.
    EXPECT_EQ(statue->getOpacity(), -0.5f) << "a later node wins";
    EXPECT_EQ(statue->getImage(), "/images/statue");
    EXPECT_FALSE(g_things.getThingType(101, ThingCategoryItem)->isFullGround()) << "true clears the flag";
    EXPECT_TRUE(g_things.getThingType(102, ThingCategoryItem)->isFullGround()) << "false sets it";
    // Overrides leave the loaded attributes of a type in place.
    EXPECT_TRUE(g_things.getThingType(102, ThingCategoryItem)->isStackable());
}

TEST_F(ThingTypeManagerTest, BadOverridesFailAtTheirNode)
{
    loadSmallDat();
    struct Case
    {
        std::string vtml;
        std::string error;
    };
    // Decimals need digits on both sides of the point. An unknown category name fails, and so does
    // each id past the items (104), below them (99), past the creatures (2) or beyond 16 bits
    // (70000).
    const std::vector<Case> cases = {
        {"items\n  100\n    opacity: .5\n", "failed to cast node value '.5' to type 'float'"},
        {"items\n  100\n    opacity: 5.\n", "failed to cast node value '5.' to type 'float'"},
        {"items\n  100\n    opacity: 1.2.3\n", "failed to cast node value '1.2.3' to type 'float'"},
        {"outfits\n  1\n    opacity: 0.5\n", "not a valid thing category"},
        {"items\n  104\n    opacity: 0.5\n", "thing not found"},
        {"items\n  99\n    opacity: 0.5\n", "thing not found"},
        {"creatures\n  2\n    opacity: 0.5\n", "thing not found"},
        {"items\n  10x\n    opacity: 0.5\n", "failed to cast value"},
        {"items\n  70000\n    opacity: 0.5\n", "failed to cast value"},
    };
    for (const Case& c : cases) {
        writeFile("bad.vtml", c.vtml);
        EXPECT_FALSE(g_things.loadVtml("bad")) << c.vtml;
        EXPECT_THAT(lastError(), HasSubstr("Failed to read dat vtml 'bad.vtml': ")) << c.vtml;
        EXPECT_THAT(lastError(), HasSubstr(c.error)) << c.vtml;
    }
    // Every case failed at its first node, so item 100 keeps opacity 1.
    EXPECT_EQ(g_things.getThingType(100, ThingCategoryItem)->getOpacity(), 1.0f);
    EXPECT_EQ(g_things.getNullThingType()->getOpacity(), 1.0f) << "the null type is never patched";

    // The first node is applied before the second one, item 104, fails.
    writeFile("partial.vtml", "items\n  100\n    opacity: 0.5\n  104\n    opacity: 0.5\n");
    EXPECT_FALSE(g_things.loadVtml("partial"));
    EXPECT_EQ(g_things.getThingType(100, ThingCategoryItem)->getOpacity(), 0.5f) << "earlier overrides stay";
}

TEST_F(ThingTypeManagerTest, CyclopediaNamesComeFromTheMarket)
{
    loadSmallDat();
    // Item 103 has a market name; item 100 has neither a market name nor a name, and 99 is not an
    // item.
    EXPECT_EQ(g_things.getCyclopediaItemName(103), "market name");
    EXPECT_EQ(g_things.getCyclopediaItemName(100), "") << "no market name and no name";
    EXPECT_EQ(g_things.getCyclopediaItemName(99), "") << "no type";
}

TEST_F(ThingTypeManagerTest, ResetAndClearManageTheNullType)
{
    loadSmallDat();
    const ThingTypePtr oldNull = g_things.getNullThingType();
    // Reset makes a new null type and cuts each list to one slot.
    g_things.resetThingTypes();
    EXPECT_NE(g_things.getNullThingType(), oldNull);
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryItem).size(), 1u);
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryItem)[0], oldNull) << "a list that was not empty keeps slot 0";

    // Clearing drops the null type and empties every list; the next reset fills slot 0 with a new
    // null type.
    g_things.clearCategories();
    EXPECT_EQ(g_things.getNullThingType(), nullptr);
    EXPECT_TRUE(g_things.getThingTypes(ThingCategoryCreature).empty());
    g_things.resetThingTypes();
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryCreature)[0], g_things.getNullThingType());
}

TEST_F(ThingTypeManagerTest, TypesHeldElsewhereOutliveReloadsAndTheCatalog)
{
    writeFile("things.dat", plainDat(1, 2000, 3, 2, 1).data());
    ASSERT_TRUE(g_things.loadDat("things"));
    std::vector<ThingTypePtr> held;
    // Every seventh item from 100 is held, 272 types in all.
    for (uint16_t id = 100; id <= 2000; id += 7)
        held.push_back(g_things.getThingType(id, ThingCategoryItem));

    // Reload and clear drop the catalog's references, while the held pointers keep their types
    // whole.
    ASSERT_TRUE(g_things.loadDat("things"));
    g_things.clearCategories();
    for (const ThingTypePtr& type : held) {
        EXPECT_FALSE(type->isNull());
        EXPECT_THAT(type->getSprites(), ElementsAre(type->getId()));
    }
    // The last holder may be another thread.
    std::thread([held = std::move(held)]() mutable { held.clear(); }).join();
}

TEST_F(ThingTypeManagerTest, TypesAreMadeOnTheFirstLookupAsTheLoadReadThem)
{
    // At 860 pattern z is in the file and the displacement unsigned; at 740 neither would be read.
    Bytes dat;
    dat.u32(9).u16(100).u16(0).u16(0).u16(0);
    GroupSpec group;
    group.patternZ = 2;
    // Attribute 24 with 3 and 5 reads as displacement (3, 5), and pattern z 2 gives two sprites, 1
    // and 2.
    plainEntry(dat, Bytes().u8(24).u16(3).u16(5), group);
    writeFile("format.dat", dat.data());
    ASSERT_TRUE(g_things.loadDat("format"));
    // After the load the types are pending: the signature is known, but no type is made yet.
    EXPECT_TRUE(g_things.areTypesPending());
    EXPECT_TRUE(g_things.isDatLoaded());
    EXPECT_EQ(g_things.getDatSignature(), 9u);

    // The version drops to 740 before the first lookup, yet the type still reads in the 860 format
    // it was loaded with.
    g_game.setClientVersion(740);
    const ThingTypePtr& type = g_things.getThingType(100, ThingCategoryItem);
    EXPECT_FALSE(g_things.areTypesPending());
    EXPECT_EQ(type->getNumPatternZ(), 2);
    EXPECT_EQ(type->getDisplacement(), Point(3, 5));
    EXPECT_THAT(type->getSprites(), ElementsAre(1, 2));
}

TEST_F(ThingTypeManagerTest, EveryWayToTheListsFindsTheTypesMade)
{
    // Each read answers 4 when it sees the made types. The missile list with highest id 3 holds 4
    // slots, and the other reads add 4 to their own count.
    const std::function<size_t()> reads[] = {
        [] { return g_things.getThingTypes(ThingCategoryMissile).size(); },
        [] { return g_things.getThingType(3, ThingCategoryMissile)->isNull() ? 0 : size_t{4}; },
        [] { return g_things.getRawThingType(3, ThingCategoryMissile) ? size_t{4} : 0; },
        [] { return g_things.findThingTypeByAttr(ThingAttrGround, ThingCategoryItem).size() + 4; },
        [] { return g_things.getProficiencyThings().size() + 4; },
    };
    writeFile("things.dat", plainDat(1, 150, 3, 2, 3).data());
    for (const auto& read : reads) {
        // Each read gets a fresh pending load, so every read path must make the types itself.
        ASSERT_TRUE(g_things.loadDat("things"));
        EXPECT_EQ(read(), 4u);
        EXPECT_FALSE(g_things.areTypesPending());
    }
}

TEST_F(ThingTypeManagerTest, LoadsAndResetsAfterAnUnusedLoadStartFromItsTypes)
{
    writeFile("things.dat", plainDat(1, 150, 3, 2, 1).data());
    ASSERT_TRUE(g_things.loadDat("things"));
    // A missing file fails before it touches the lists.
    EXPECT_FALSE(g_things.loadDat("missing"));
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryItem).size(), 151u) << "a failed load keeps the lists";
    EXPECT_THAT(g_things.getThingType(150, ThingCategoryItem)->getSprites(), ElementsAre(150));

    ASSERT_TRUE(g_things.loadDat("things"));
    const ThingTypePtr oldNull = g_things.getNullThingType();
    // A reset after a load left pending still keeps that load's null type in slot 0.
    g_things.resetThingTypes();
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryItem).size(), 1u);
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryItem)[0], oldNull);

    ASSERT_TRUE(g_things.loadDat("things"));
    // Clearing with types pending drops them without making them.
    g_things.clearCategories();
    EXPECT_FALSE(g_things.areTypesPending());
    EXPECT_TRUE(g_things.getThingTypes(ThingCategoryItem).empty()) << "types never made are dropped";
}

TEST_F(ThingTypeManagerTest, ANewDatThatReadsWholeTakesThePlaceOfAPendingOne)
{
    writeFile("old.dat", plainDat(1, 300, 5, 5, 5).data());
    writeFile("new.dat", plainDat(2, 120, 0, 2, 0).data());
    // The old load is never used before the new one replaces it.
    ASSERT_TRUE(g_things.loadDat("old"));
    ASSERT_TRUE(g_things.loadDat("new"));
    EXPECT_TRUE(g_things.areTypesPending());
    EXPECT_TRUE(g_things.isDatLoaded());
    EXPECT_EQ(g_things.getDatSignature(), 2u);

    // Items follow the new highest id 120, and an effects highest id of 2 gives 3 slots.
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryItem).size(), 121u);
    EXPECT_THAT(g_things.getThingType(120, ThingCategoryItem)->getSprites(), ElementsAre(120));
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryCreature).size(), 1u) << "an old type is left";
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryEffect).size(), 3u);
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryMissile).size(), 1u) << "an old type is left";
}

TEST_F(ThingTypeManagerTest, ANewDatThatFailsFindsTheTypesOfAPendingOneAsIfTheyHadBeenMade)
{
    // Per category, what each slot answers: its type's id, 0 for the null type.
    const auto listed = [] {
        std::vector<std::vector<uint16_t>> ids;
        for (int category = 0; category < ThingLastCategory; ++category) {
            ids.emplace_back();
            for (const ThingTypePtr& type : g_things.getThingTypes(static_cast<ThingCategory>(category)))
                ids.back().push_back(type->isNull() ? 0 : type->getId());
        }
        return ids;
    };
    writeFile("old.dat", plainDat(1, 300, 5, 5, 5).data());
    ASSERT_TRUE(g_things.loadDat("old"));
    const auto oldTypes = listed();

    const std::string whole = plainDat(2, 150, 4, 4, 4).data();
    struct Case
    {
        const char* file;
        std::optional<std::string> bytes; // none: no such file
        bool listsKept;                   // the new file fails before it reaches the lists
    };
    // Two bytes cut into the 4-byte signature; eight bytes hold the signature and the item and
    // creature highest ids.
    const Case cases[] = {
        {"missing", std::nullopt, true},
        {"cut-signature", whole.substr(0, 2), true},
        // The item and creature counts are read: the effects and missiles stay the old ones.
        {"cut-counts", whole.substr(0, 8), false},
        {"cut-entries", whole.substr(0, whole.size() / 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.bytes)
            writeFile(std::string(c.file) + ".dat", *c.bytes);
        std::vector<std::vector<uint16_t>> afterMade;
        std::vector<std::vector<uint16_t>> afterPending;
        // Each case runs twice from the old load, once with its types made by a lookup and once
        // still pending. The failed load must leave the same lists either way.
        for (const bool made : {true, false}) {
            ASSERT_TRUE(g_things.loadDat("old"));
            if (made)
                g_things.getThingTypes(ThingCategoryItem);
            EXPECT_FALSE(g_things.loadDat(c.file));
            if (!made) {
                EXPECT_EQ(g_things.areTypesPending(), c.listsKept) << "the old types were made for nothing";
            }
            (made ? afterMade : afterPending) = listed();
        }
        EXPECT_EQ(afterPending, afterMade);
        // A failure before the lists leaves the old types; a later failure leaves the lists partly
        // rewritten.
        if (c.listsKept) {
            EXPECT_EQ(afterPending, oldTypes);
        } else {
            EXPECT_NE(afterPending, oldTypes);
        }
    }
}

TEST_F(ThingTypeManagerTest, FirstLookupsFromSeveralThreadsAllFindEveryType)
{
    // Missiles up to 65535 make the first lookup build a large catalog while four threads race to
    // it.
    writeFile("full.dat", plainDat(7, 2000, 300, 300, 65535).data());
    ASSERT_TRUE(g_things.loadDat("full"));
    std::vector<std::thread> threads;
    std::atomic<int> complete{0};
    for (int t = 0; t < 4; ++t) {
        // Each thread looks up a different top missile and the item list (highest id 2000, so 2001
        // slots), and counts only a full success.
        threads.emplace_back([&complete, t] {
            const uint16_t id = static_cast<uint16_t>(65535 - t);
            const ThingType* type = g_things.getRawThingType(id, ThingCategoryMissile);
            if (type && type->getId() == id && type->getSprites().size() == 1 &&
                g_things.getThingTypes(ThingCategoryItem).size() == 2001)
                ++complete;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(complete.load(), 4);
}
