// Appearances and the asset catalog: animators and frame groups from the generated set, and catalogs and
// files that are odd, malformed or cut short.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>

#include "appearances.pb.h"
#include "client/things/generated_assets.h"
#include "client/things/sprite_appearances.h"
#include "client/things/thing_type_manager.h"
#include "client/things/vfs_files.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using nlohmann::json;
namespace pb = vantor::protobuf::appearances;

namespace {

// Reads a whole file from the generated assets folder as raw bytes. The binary mode keeps the
// bytes unchanged, and a file that cannot be opened gives an empty string.
std::string readAsset(const std::string& path)
{
    std::ifstream in(assetsDir() + "/" + path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Turns the manifest's list of [minimum, maximum] pairs into the animator's duration pairs,
// reading each value as 16 bits.
std::vector<Animator::PhaseDuration> durationsOf(const json& expected)
{
    std::vector<Animator::PhaseDuration> durations;
    for (const json& pair : expected)
        durations.emplace_back(pair[0].get<uint16_t>(), pair[1].get<uint16_t>());
    return durations;
}

void expectAnimator(const Animator* animator, const json& expected)
{
    // ASSERT returns only from this helper, so a missing animator skips the field checks but the
    // caller's loop goes on.
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->getAnimationPhases(), expected["phases"].get<int>());
    EXPECT_EQ(animator->getLoopCount(), expected["loopCount"].get<int>());
    EXPECT_EQ(animator->isAsync(), expected["async"].get<bool>());
    EXPECT_EQ(animator->getPhaseDurations(), durationsOf(expected["durations"]));
    // loopValue and startPhase are checked only for types whose manifest entry lists them.
    if (expected.contains("loopValue")) {
        EXPECT_EQ(animator->getLoopValue(), expected["loopValue"].get<int>());
    }
    if (expected.contains("startPhase")) {
        EXPECT_EQ(animator->getCurrentPhase(), expected["startPhase"].get<int>());
    }
}

class GeneratedAppearancesTest : public GeneratedAssetsTest
{
protected:
    // The base setup runs first. Thing types are then emptied and the version set to 1340 on both
    // the config and the game before any load.
    void SetUp() override
    {
        GeneratedAssetsTest::SetUp();
        g_things.resetThingTypes();
        g_gameConfig.setLastSupportedVersion(1340);
        g_game.setClientVersion(1340);
    }

    void TearDown() override
    {
        // Categories, types and sprite sheets are cleared before the base teardown, so the next
        // test loads into empty state.
        g_things.clearCategories();
        g_things.resetThingTypes();
        g_spriteAppearances.unload();
        GeneratedAssetsTest::TearDown();
    }
};

// A folder of hand-made catalogs over the generated sheets and appearances.
class CatalogTest : public VfsFilesTest
{
protected:
    void SetUp() override
    {
        VfsFilesTest::SetUp();
        g_things.resetThingTypes();
        g_gameConfig.setLastSupportedVersion(1340);
        g_game.setClientVersion(1340);
        // Every catalog test starts from copies of the generated appearances and static data.
        // Tests replace the catalog or the appearances file as they need.
        writeFile("appearances.dat", readAsset("appearances.dat"));
        writeFile("staticdata.dat", readAsset("staticdata.dat"));
    }

    void TearDown() override
    {
        g_things.clearCategories();
        g_things.resetThingTypes();
        g_spriteAppearances.unload();
        // Also undoes the 1340 version set in SetUp.
        resetGameVersion();
        VfsFilesTest::TearDown();
    }

    // The catalog goes at the folder root and the load reads "/". The result is whatever
    // loadAppearances returns.
    bool loadWithCatalog(const std::string& catalog)
    {
        writeFile("catalog-content.json", catalog);
        return g_things.loadAppearances("/");
    }

    // Appearances of one object with the frame groups as given.
    static std::string oneObject(std::initializer_list<pb::FrameGroup> groups)
    {
        pb::Appearances appearances;
        pb::Appearance* object = appearances.add_object();
        object->set_id(100);
        for (const pb::FrameGroup& group : groups)
            *object->add_frame_group() = group;
        return appearances.SerializeAsString();
    }
};

// Names only the appearances and static data files, with no sprite sheet entries.
constexpr const char* PlainCatalog =
    R"([{"type": "appearances", "file": "appearances.dat"}, {"type": "staticdata", "file": "staticdata.dat"}])";

} // namespace

TEST_F(GeneratedAppearancesTest, AnimatorsAndFrameGroupsFollowTheGroups)
{
    ASSERT_TRUE(g_things.loadAppearances("/"));
    const json& set = manifest()["appearanceSet"];
    for (const json& expected : set["types"]) {
        // The manifest stores the category as a number, which is cast straight to ThingCategory.
        const ThingTypePtr& type =
            g_things.getThingType(expected["id"].get<uint16_t>(), static_cast<ThingCategory>(expected["category"]));
        SCOPED_TRACE(expected["id"].dump());
        if (expected.contains("animator"))
            expectAnimator(type->getAnimator(), expected["animator"]);
        if (expected.contains("idleAnimator"))
            expectAnimator(type->getIdleAnimator(), expected["idleAnimator"]);
        // The manifest's animationPhases counts the phases of all groups. The test expects
        // getAnimatorPhaseCount to be that total minus the main animator's phases, for example 5
        // total and 3 in the animator give 2.
        if (expected.contains("animationPhases")) {
            EXPECT_EQ(type->getAnimatorPhaseCount(),
                      expected["animationPhases"].get<int>() - type->getAnimator()->getAnimationPhases());
        }
    }
    EXPECT_EQ(g_things.getAssetsHash(), set["assetsHash"].get<std::string>());
    EXPECT_EQ(g_spriteAppearances.getSpritesCount(), set["spritesCount"].get<int>());
    bool loading = false;
    // loading is only an out parameter for the lookup; sprite id 1 falls in the generated sheet.
    const SpriteSheetPtr clamped = g_spriteAppearances.getSheetBySpriteId(1, loading, false);
    ASSERT_NE(clamped, nullptr);
    // The catalog gives the sheet ids 1 to 200, but a 32 x 32 layout has room for 144 cells, so
    // the last id becomes 144.
    EXPECT_EQ(clamped->lastId, 144) << "1..200 clamped to the 144 cells of 32 x 32";
    EXPECT_THAT(loggedErrors(), IsEmpty());
}

TEST_F(CatalogTest, TheHashFileIsOptionalAndSheetsAreOptional)
{
    ASSERT_TRUE(loadWithCatalog(PlainCatalog));
    EXPECT_EQ(g_things.getAssetsHash(), "appearancesHash");
    // With no sprite element in the catalog the expected sprite count is 1.
    EXPECT_EQ(g_spriteAppearances.getSpritesCount(), 1) << "no sprite element";
    EXPECT_THAT(logMark.texts(Fw::LogWarning),
                ElementsAre(HasSubstr("Cannot load asset hash identifier from assets.json.sha256: ")));
    // Without sheets there is no size to take.
    EXPECT_EQ(g_things.getThingType(100, ThingCategoryItem)->getSize(), Size(-1, -1));
}

TEST_F(CatalogTest, MalformedCatalogsFailWithOneLine)
{
    // Each case pairs a catalog with a piece of the one error line its load must log.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"type": "appearances", "file": "appearances.dat"})", "not an array"},
        {R"([["appearances"]])", "cannot use operator[] with a string argument with array"},
        {R"([{"file": "appearances.dat"}])", "key 'type' not found"},
        {R"([{"type": "appearances", "file": 7}])", "type must be string, but is number"},
        {R"([{"type": "sprite", "file": "a.lzma", "spritetype": 0, "firstspriteid": 1}])",
         "key 'lastspriteid' not found"},
        {R"([{"type": "sprite", "file": "a.lzma", "spritetype": "0", "firstspriteid": 1, "lastspriteid": 2}])",
         "spritetype must be a 32-bit integer, but is string"},
        {R"([{"type": "sprite", "file": "a.lzma", "spritetype": 1e300, "firstspriteid": 1, "lastspriteid": 2}])",
         "spritetype must be a 32-bit integer, but is 1e+300"},
        {R"([{"type": "sprite", "file": "a.lzma", "spritetype": 0, "firstspriteid": 2147483648, "lastspriteid": 2}])",
         "firstspriteid must be a 32-bit integer, but is 2147483648"},
        {R"([{"type": "sprite", "file": "a.lzma", "spritetype": 0, "firstspriteid": 1, "lastspriteid": 2.5}])",
         "lastspriteid must be a 32-bit integer, but is 2.5"},
        {R"([{"type": "sprite", "file": "a.lzma", "spritetype": 0, "firstspriteid": -1, "lastspriteid": 2}])",
         "sprite sheet 'a.lzma': firstspriteid -1 is negative"},
        {R"([{"type": "sprite", "file": "a.lzma", "spritetype": 0, "firstspriteid": 10, "lastspriteid": 9}])",
         "sprite sheet 'a.lzma': lastspriteid 9 is below firstspriteid 10"},
        {R"([{"type": "sprite", "file": "a.lzma", "spritetype": 0, "firstspriteid": 2147483647,
              "lastspriteid": 2147483647}])",
         "sprite sheet 'a.lzma': lastspriteid 2147483647 leaves no room to count the sprites"},
        {R"([{"type": "appearances", "file": "appearances.dat"}, 5])", "with number"},
        {"[{\"type\": ", "parse error"},
        {R"([{"type": "appearances", "file": "missing.dat"}])", "missing.dat"},
    };
    int index = 0;
    for (const auto& [catalog, error] : cases) {
        SCOPED_TRACE(catalog);
        // Each in its own folder: the catalog of a path already read stays cached.
        const std::string folder = "/case" + std::to_string(index++) + "/";
        // substr(1) drops the leading slash because writeFile takes a relative path, so "/case0/"
        // writes to "case0/".
        writeFile(folder.substr(1) + "catalog-content.json", catalog);
        // A fresh mark, so loggedErrors holds only this case's lines.
        logMark = LogMark();
        EXPECT_FALSE(g_things.loadAppearances(folder));
        // The single error line starts with the folder and "(Appearances)" and then carries the
        // case's message.
        EXPECT_THAT(loggedErrors(), ElementsAre(AllOf(HasSubstr("Failed to load '" + folder + "' (Appearances): "),
                                                      HasSubstr(error))));
    }
}

TEST_F(CatalogTest, SheetsNearTheLargestIdKeepTheirRange)
{
    // The capacity's last id, 2147483743, passes the int range: the given last id stands.
    ASSERT_TRUE(loadWithCatalog(R"([{"type": "appearances", "file": "appearances.dat"},
        {"type": "sprite", "file": "a.lzma", "spritetype": 0, "firstspriteid": 2147483600,
         "lastspriteid": 2147483646}])"));
    bool loading = false;
    const SpriteSheetPtr sheet = g_spriteAppearances.getSheetBySpriteId(2147483646, loading, false);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->firstId, 2147483600);
    EXPECT_EQ(sheet->lastId, 2147483646);
    // The expected count is one above the largest sprite id, 2147483646 + 1.
    EXPECT_EQ(g_spriteAppearances.getSpritesCount(), 2147483647);
    EXPECT_THAT(loggedErrors(), IsEmpty());
}

TEST_F(CatalogTest, TheCatalogIsReadAgainOnlyForAnotherPath)
{
    ASSERT_TRUE(loadWithCatalog(PlainCatalog));
    // The same path answers the cached document even after the file changed.
    writeFile("catalog-content.json", "not json");
    // Both loads succeed because "/" was read already, even though the file on disk now holds "not
    // json".
    EXPECT_TRUE(g_things.loadAppearances("/"));
    EXPECT_TRUE(g_things.loadStaticData("/"));
    // A path not read before reads its catalog from disk, so the invalid content there fails the
    // load.
    dir.write("other/catalog-content.json", "not json");
    EXPECT_FALSE(g_things.loadAppearances("/other/"));
}

TEST_F(CatalogTest, FrameGroupsShortOfSpriteIdsFailTheLoad)
{
    pb::FrameGroup group;
    pb::SpriteInfo* info = group.mutable_sprite_info();
    info->set_pattern_width(2);
    info->set_pattern_height(1);
    info->set_pattern_depth(1);
    info->set_layers(1);
    info->add_sprite_id(1);
    writeFile("appearances.dat", oneObject({group}));
    EXPECT_FALSE(loadWithCatalog(PlainCatalog));
    EXPECT_THAT(loggedErrors(), ElementsAre(HasSubstr("has 1 sprite ids for 2 frames")));

    // No sprite element at all: a frame group without frames loads, with no sprite.
    pb::FrameGroup empty;
    // Creating sprite_info with no field set gives a group of no frames. The test expects that
    // group to load with no sprites and one phase.
    empty.mutable_sprite_info();
    writeFile("appearances.dat", oneObject({empty}));
    logMark = LogMark();
    EXPECT_TRUE(g_things.loadAppearances("/"));
    EXPECT_THAT(g_things.getThingType(100, ThingCategoryItem)->getSprites(), IsEmpty());
    EXPECT_EQ(g_things.getThingType(100, ThingCategoryItem)->getAnimationPhases(), 1);
}

TEST_F(CatalogTest, MoreThan4096SpritesFailTheLoad)
{
    pb::FrameGroup group;
    pb::SpriteInfo* info = group.mutable_sprite_info();
    info->set_pattern_width(64);
    info->set_pattern_height(1);
    info->set_pattern_depth(1);
    info->set_layers(65);
    // The 64 x 65 ids make 4160, which is over 4096 even though every count fits in 8 bits.
    for (int i = 0; i < 64 * 65; ++i)
        info->add_sprite_id(1);
    writeFile("appearances.dat", oneObject({group}));
    EXPECT_FALSE(loadWithCatalog(PlainCatalog));
    EXPECT_THAT(loggedErrors(), ElementsAre(HasSubstr("a thing type has more than 4096 sprites")));
}

TEST_F(CatalogTest, CountsPastEightBitsFailTheLoadNamingTheAppearanceAndField)
{
    // One group of the counts given, with a sprite id for each frame as read (at most 4096).
    const auto groupOf = [](uint32_t x, uint32_t y, uint32_t z, uint32_t layers, int phases) {
        pb::FrameGroup group;
        pb::SpriteInfo* info = group.mutable_sprite_info();
        info->set_pattern_width(x);
        info->set_pattern_height(y);
        info->set_pattern_depth(z);
        info->set_layers(layers);
        for (int phase = 0; phase < phases; ++phase) {
            pb::SpritePhase* timing = info->mutable_animation()->add_sprite_phase();
            timing->set_duration_min(100);
            timing->set_duration_max(100);
        }
        // The product is taken in 64 bits so counts near UINT32_MAX do not overflow. For example,
        // 4097 y patterns give 4097 frames, and the ids are capped at 4096 so the file stays
        // small.
        const uint64_t frames = uint64_t{x} * y * z * layers * static_cast<uint64_t>(std::max(phases, 1));
        for (uint64_t i = 0; i < std::min<uint64_t>(frames, 4096); ++i)
            info->add_sprite_id(1);
        return group;
    };
    const struct
    {
        const char* what;
        std::vector<pb::FrameGroup> groups;
        const char* error; // null: the type loads
    } cases[] = {
        {"255 x patterns", {groupOf(255, 1, 1, 1, 1)}, nullptr},
        {"255 phases", {groupOf(1, 1, 1, 1, 255)}, nullptr},
        {"255 phases over two groups", {groupOf(1, 1, 1, 1, 127), groupOf(1, 1, 1, 1, 128)}, nullptr},
        // Kept in 8 bits, 256 would be 0 patterns and 4097 one: a shape the sprite ids were not laid out for.
        {"256 x patterns", {groupOf(256, 1, 1, 1, 1)}, "appearance 100 (0): pattern_width 256 is above 255"},
        {"4097 y patterns", {groupOf(1, 4097, 1, 1, 1)}, "appearance 100 (0): pattern_height 4097 is above 255"},
        {"z patterns at the format's end", {groupOf(1, 1, UINT32_MAX, 1, 1)},
         "appearance 100 (0): pattern_depth 4294967295 is above 255"},
        {"256 layers", {groupOf(1, 1, 1, 256, 1)}, "appearance 100 (0): layers 256 is above 255"},
        {"256 phases", {groupOf(1, 1, 1, 1, 256)}, "appearance 100 (0): sprite_phase count 256 is above 255"},
        {"256 phases over two groups", {groupOf(1, 1, 1, 1, 128), groupOf(1, 1, 1, 1, 128)},
         "appearance 100 (0): sprite_phase count of all frame groups 256 is above 255"},
    };
    // The first load reads the catalog at "/". Each case below reloads "/" with only
    // appearances.dat rewritten.
    ASSERT_TRUE(loadWithCatalog(PlainCatalog));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pb::Appearances appearances;
        pb::Appearance* object = appearances.add_object();
        object->set_id(100);
        for (const pb::FrameGroup& group : c.groups)
            *object->add_frame_group() = group;
        writeFile("appearances.dat", appearances.SerializeAsString());
        logMark = LogMark();
        if (!c.error) {
            ASSERT_TRUE(g_things.loadAppearances("/"));
            // The shape as read: 255 patterns of one phase, or one pattern in 255 phases.
            const ThingTypePtr& type = g_things.getThingType(100, ThingCategoryItem);
            // For the two-group case the phases add up, 127 + 128 = 255, with one x pattern.
            EXPECT_EQ(type->getNumPatternX() * type->getAnimationPhases(), 255);
            EXPECT_THAT(loggedErrors(), IsEmpty());
            continue;
        }
        EXPECT_FALSE(g_things.loadAppearances("/"));
        // Here the whole line must match exactly, not just contain the message.
        EXPECT_THAT(loggedErrors(), ElementsAre("Failed to load '/' (Appearances): " + std::string(c.error)));
    }
}

TEST_F(CatalogTest, AFailedTypeLeavesTheNullTypeInTheSlotsNotReached)
{
    pb::Appearances appearances;
    for (const uint32_t id : {100u, 200u}) {
        pb::Appearance* object = appearances.add_object();
        object->set_id(id);
        pb::SpriteInfo* info = object->add_frame_group()->mutable_sprite_info();
        info->set_pattern_width(1);
        info->set_pattern_height(1);
        info->set_pattern_depth(1);
        // The first object has two frames and one sprite id: it fails before the second is read.
        info->set_layers(id == 100 ? 2 : 1);
        info->add_sprite_id(1);
    }
    writeFile("appearances.dat", appearances.SerializeAsString());
    EXPECT_FALSE(loadWithCatalog(PlainCatalog));
    // Id 100, which failed, id 200, which was never reached, and the ids around them all hold a
    // non-null pointer to a null type.
    for (const uint16_t id : {0, 100, 150, 200}) {
        const ThingTypePtr& type = g_things.getThingType(id, ThingCategoryItem);
        ASSERT_NE(type, nullptr) << id;
        EXPECT_TRUE(type->isNull()) << id;
    }
}

TEST_F(CatalogTest, EachGroupTakesItsSizeFromTheFirstSheetHoldingItsSprite)
{
    // Layout 0 cuts 32 x 32 cells (one tile, 144 a sheet), layout 3 64 x 64 (two by two, 36 a sheet).
    const auto sheet = [](int first, int last, int layout) {
        return json{{"type", "sprite"}, {"file", "s" + std::to_string(first) + ".lzma"}, {"spritetype", layout},
                    {"firstspriteid", first}, {"lastspriteid", last}};
    };
    struct Case
    {
        const char* what;
        json sheets;
        std::vector<std::pair<uint32_t, Size>> spriteAndSize;
    };
    // In the first case, 10, 20 and 30 fall in the 32 x 32 sheet, 50 in the 64 x 64 one, and 200
    // in none, which gives -1 x -1. In the second case, 55 is held by both sheets and takes the
    // earlier one's 1 x 1, while 75 and 78 are only in the later one.
    const Case cases[] = {
        {"sheets one after another", json{sheet(1, 40, 0), sheet(41, 76, 3)},
         {{10, Size(1, 1)}, {20, Size(1, 1)}, {50, Size(2, 2)}, {30, Size(1, 1)}, {200, Size(-1, -1)}}},
        {"an earlier sheet overlapping a later one", json{sheet(1, 60, 0), sheet(50, 80, 3)},
         {{75, Size(2, 2)}, {55, Size(1, 1)}, {78, Size(2, 2)}}},
    };
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        pb::Appearances appearances;
        uint32_t id = 100;
        for (const auto& [sprite, size] : test.spriteAndSize) {
            pb::Appearance* object = appearances.add_object();
            object->set_id(id++);
            pb::SpriteInfo* info = object->add_frame_group()->mutable_sprite_info();
            info->set_pattern_width(1);
            info->set_pattern_height(1);
            info->set_pattern_depth(1);
            info->set_layers(1);
            info->add_sprite_id(sprite);
        }
        // Each in its own folder: the catalog of a path already read stays cached.
        const std::string folder = "case" + std::to_string(index++) + "/";
        writeFile(folder + "appearances.dat", appearances.SerializeAsString());
        json catalog = test.sheets;
        // The appearances entry is appended after the sheets, so the catalog lists the sheets
        // first.
        catalog.push_back({{"type", "appearances"}, {"file", "appearances.dat"}});
        writeFile(folder + "catalog-content.json", catalog.dump());
        ASSERT_TRUE(g_things.loadAppearances("/" + folder));
        // Ids are walked again from 100 in the order the objects were written, so each size lines
        // up with its sprite.
        id = 100;
        for (const auto& [sprite, size] : test.spriteAndSize)
            EXPECT_EQ(g_things.getThingType(static_cast<uint16_t>(id++), ThingCategoryItem)->getSize(), size) << sprite;
    }
}

TEST_F(CatalogTest, WidenedFrameGroupsCountAgainstTheLimit)
{
    // Gives a group exactly one sprite id per frame, layers x patterns, so the counts as read are
    // always complete.
    const auto groupOf = [](uint32_t layers, uint32_t x, uint32_t y = 1, uint32_t z = 1) {
        pb::FrameGroup group;
        pb::SpriteInfo* info = group.mutable_sprite_info();
        info->set_layers(layers);
        info->set_pattern_width(x);
        info->set_pattern_height(y);
        info->set_pattern_depth(z);
        for (uint32_t i = 0; i < layers * x * y * z; ++i)
            info->add_sprite_id(1);
        return group;
    };
    // Both groups take 64 layers and 32 patterns: 4096 sprites.
    writeFile("appearances.dat", oneObject({groupOf(64, 1), groupOf(1, 32)}));
    ASSERT_TRUE(loadWithCatalog(PlainCatalog));
    EXPECT_EQ(g_things.getThingType(100, ThingCategoryItem)->getSprites().size(), 4096u);

    // 128 sprites as read, 8192 once widened.
    writeFile("appearances.dat", oneObject({groupOf(64, 1), groupOf(1, 64)}));
    ASSERT_FALSE(g_things.loadAppearances("/"));
    EXPECT_THAT(loggedErrors(), ElementsAre(HasSubstr("a thing type has more than 4096 sprites")));

    // Four groups, each wide in another count: 1020 sprites as read, 255^4 per group once widened.
    writeFile("appearances.dat",
              oneObject({groupOf(255, 1), groupOf(1, 255), groupOf(1, 1, 255), groupOf(1, 1, 1, 255)}));
    // Cleared after the last case's failure, so only this load's error is counted.
    logMark = LogMark();
    EXPECT_FALSE(g_things.loadAppearances("/"));
    EXPECT_THAT(loggedErrors(), ElementsAre(HasSubstr("a thing type has more than 4096 sprites")));
}

TEST_F(CatalogTest, FilesCutShortFailCleanly)
{
    const std::string appearances = readAsset("appearances.dat");
    const std::string staticData = readAsset("staticdata.dat");
    ASSERT_TRUE(loadWithCatalog(PlainCatalog));
    ASSERT_TRUE(g_things.loadStaticData("/"));
    // The race count from a whole static data load, compared after each failed cut below.
    const size_t races = g_things.getRaces().size();
    // Cuts step 1024 bytes through appearances and 16 through static data. A load that succeeds on
    // a cut is not checked.
    for (size_t cut = 1; cut < appearances.size(); cut += 1024) {
        writeFile("appearances.dat", appearances.substr(0, cut));
        // A cut between two messages is a clean, shorter file; anything else fails with the loader's message.
        if (!g_things.loadAppearances("/")) {
            EXPECT_THAT(loggedErrors().back(), HasSubstr("Couldn't parse appearances lib."));
        }
    }
    for (size_t cut = 1; cut < staticData.size(); cut += 16) {
        writeFile("staticdata.dat", staticData.substr(0, cut));
        if (!g_things.loadStaticData("/")) {
            EXPECT_THAT(loggedErrors().back(), HasSubstr("Failed to load '/' (StaticData): Couldn't parse staticdata lib."));
            // A static data load that fails must keep the races already loaded.
            EXPECT_EQ(g_things.getRaces().size(), races) << "the races stay";
        }
    }
}

TEST(AppearanceFlags, ValuesPastWhatATypeKeepsAreClampedWhereRead)
{
    // A shift keeps the dat's unsigned 16 bits; elevation and light keep 8.
    const struct
    {
        uint32_t value;
        int shift;
        int byte;
    } cases[] = {
        {0, 0, 0},
        {8, 8, 8},
        {255, 255, 255},
        {256, 256, 255},
        {65535, 65535, 255},
        {65536, 65535, 255},
        {0x7FFFFFFF, 65535, 255},
        {0x80000000, 65535, 255}, // an int's -2^31
        {UINT32_MAX, 65535, 255},
    };
    for (const auto& c : cases) {
        pb::AppearanceFlags flags;
        // The same value goes into both shift axes, elevation, brightness and colour, so one case
        // checks every clamp.
        flags.mutable_shift()->set_x(c.value);
        flags.mutable_shift()->set_y(c.value);
        flags.mutable_height()->set_elevation(c.value);
        flags.mutable_light()->set_brightness(c.value);
        flags.mutable_light()->set_color(c.value);
        ThingType type;
        type.applyAppearanceFlags(flags);
        EXPECT_EQ(type.getDisplacement(), Point(c.shift, c.shift)) << c.value;
        EXPECT_EQ(type.getElevation(), c.byte) << c.value;
        EXPECT_EQ(type.getLight(), (Light{static_cast<uint8_t>(c.byte), static_cast<uint8_t>(c.byte)})) << c.value;
    }
}

TEST(AssetSchemas, EveryFileRegistersItsDescriptorAtStartUp)
{
    // The generated pool holds the descriptors of the messages linked into the test binary.
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    for (const char* file : {"appearances.proto", "staticdata.proto", "sounds.proto"}) {
        const google::protobuf::FileDescriptor* descriptor = pool->FindFileByName(file);
        ASSERT_NE(descriptor, nullptr) << file;
        // Each schema file must stand alone, with no imports.
        EXPECT_EQ(descriptor->dependency_count(), 0) << file;
    }
    EXPECT_NE(pool->FindMessageTypeByName("vantor.protobuf.sounds.Sounds"), nullptr);
    EXPECT_NE(pool->FindEnumTypeByName("vantor.protobuf.sounds.ESoundEffectType"), nullptr);
    EXPECT_EQ(pool->FindEnumTypeByName("vantor.protobuf.sounds.ESoundEffectType")->value_count(), 335);
    const auto* flags = pool->FindMessageTypeByName("vantor.protobuf.appearances.AppearanceFlags");
    ASSERT_NE(flags, nullptr);
    // Field numbers 65 to 69 must be absent from AppearanceFlags, and 72 must be
    // transparencylevel.
    for (int number = 65; number <= 69; ++number)
        EXPECT_EQ(flags->FindFieldByNumber(number), nullptr) << number;
    EXPECT_EQ(flags->FindFieldByNumber(72)->name(), "transparencylevel");
}

TEST(AssetSchemas, PingPongLoopsAreTenByteVarints)
{
    pb::SpriteAnimation animation;
    animation.set_loop_type(pb::ANIMATION_LOOP_TYPE_PINGPONG);
    // The tag byte, then the varint of -1.
    EXPECT_EQ(animation.SerializeAsString(), std::string("\x20\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 11));
}

namespace {

// An appearances file of one appearance: one frame group with one sprite id, which more than one layer
// leaves short. Files joined end to end read as one file whose fields come in that order.
std::string appearanceFile(ThingCategory category, uint32_t id, uint32_t layers = 1)
{
    pb::Appearances appearances;
    // Items go to object, creatures to outfit and effects to effect; any other category goes to
    // missile.
    pb::Appearance* appearance = category == ThingCategoryItem       ? appearances.add_object()
                                 : category == ThingCategoryCreature ? appearances.add_outfit()
                                 : category == ThingCategoryEffect   ? appearances.add_effect()
                                                                     : appearances.add_missile();
    appearance->set_id(id);
    pb::SpriteInfo* info = appearance->add_frame_group()->mutable_sprite_info();
    info->set_pattern_width(1);
    info->set_pattern_height(1);
    info->set_pattern_depth(1);
    // More than one layer leaves the single sprite id short of the frames, which fails that type.
    info->set_layers(layers);
    info->add_sprite_id(1);
    return appearances.SerializeAsString();
}

// Every list of the catalog as it stands: the type in each slot.
std::vector<ThingTypeList> catalogLists()
{
    std::vector<ThingTypeList> lists;
    // Copies every category's list, so the result can be compared before and after a load.
    for (int category = 0; category < ThingLastCategory; ++category)
        lists.push_back(g_things.getThingTypes(static_cast<ThingCategory>(category)));
    return lists;
}

// What the loaded types hold, by category and id: their sprite ids and flags.
std::map<std::pair<int, int>, std::pair<std::vector<uint32_t>, uint64_t>> loadedTypes()
{
    std::map<std::pair<int, int>, std::pair<std::vector<uint32_t>, uint64_t>> types;
    for (int category = 0; category < ThingLastCategory; ++category) {
        for (const ThingTypePtr& type : g_things.getThingTypes(static_cast<ThingCategory>(category))) {
            // Null types are skipped, so only types the load made are compared.
            if (!type->isNull()) {
                types[{category, type->getId()}] = {
                    std::vector<uint32_t>(type->getSprites().begin(), type->getSprites().end()), type->getFlags()};
            }
        }
    }
    return types;
}

} // namespace

TEST_F(CatalogTest, FieldsOutsideThePlainLayoutLoadAsTheWholeParseReadsThem)
{
    const std::string plain = readAsset("appearances.dat");
    // The plain file gives the baseline. More than 10 types are required so that the comparison
    // covers real content.
    ASSERT_TRUE(loadWithCatalog(PlainCatalog));
    const auto expected = loadedTypes();
    ASSERT_GT(expected.size(), 10u);
    pb::Appearances special;
    // A message holding only the gold coin id, placed before the plain bytes in the first case.
    special.mutable_special_meaning_appearance_ids()->set_gold_coin_id(3031);
    const std::pair<const char*, std::string> cases[] = {
        {"the special meaning ids first", special.SerializeAsString() + plain},
        // Read after every appearance: the types made so far are made again from the whole parse.
        {"an unknown varint field last", plain + "\x48\x07"},
        {"a category's field number with a varint", plain + "\x08\x01"},
        {"an unknown field with a longer tag", plain + "\x80\x01\x07"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        writeFile("appearances.dat", bytes);
        // Types are reset before each case, so what is compared comes from this parse alone.
        g_things.resetThingTypes();
        logMark = LogMark();
        ASSERT_TRUE(g_things.loadAppearances("/"));
        EXPECT_EQ(loadedTypes(), expected);
        EXPECT_THAT(loggedErrors(), IsEmpty());
    }
}

TEST_F(CatalogTest, CategoriesFailAsThoughReadOneAfterAnother)
{
    ASSERT_TRUE(loadWithCatalog(PlainCatalog));
    // Snapshot of every list after a successful plain load, used to check which lists the failing
    // load touched.
    const std::vector<ThingTypeList> before = catalogLists();
    // Outfit 5 fails: the objects after it on the wire still load, the outfits after it do not, and the
    // effects and missiles are not touched.
    writeFile("appearances.dat", appearanceFile(ThingCategoryItem, 100) +
                                     appearanceFile(ThingCategoryCreature, 5, 2) +
                                     appearanceFile(ThingCategoryEffect, 3) + appearanceFile(ThingCategoryItem, 300) +
                                     appearanceFile(ThingCategoryCreature, 7) +
                                     appearanceFile(ThingCategoryCreature, 2, 2));
    EXPECT_FALSE(g_things.loadAppearances("/"));
    EXPECT_THAT(loggedErrors(), ElementsAre(HasSubstr("thing type 5 (1) has 1 sprite ids for 2 frames")));
    const std::vector<ThingTypeList> after = catalogLists();
    // Item ids run 0 to 300, so the list has 301 slots.
    ASSERT_EQ(after[ThingCategoryItem].size(), 301u);
    for (uint16_t id = 0; id <= 300; ++id)
        EXPECT_EQ(after[ThingCategoryItem][id]->isNull(), id != 100 && id != 300) << id;
    // Outfit ids up to 7 give 8 slots, and every slot must hold the shared null type, including
    // outfit 7, which would load on its own.
    ASSERT_EQ(after[ThingCategoryCreature].size(), 8u) << "up to the largest outfit id";
    for (const ThingTypePtr& type : after[ThingCategoryCreature])
        EXPECT_EQ(type, g_things.getNullThingType());
    EXPECT_EQ(after[ThingCategoryEffect], before[ThingCategoryEffect]);
    EXPECT_EQ(after[ThingCategoryMissile], before[ThingCategoryMissile]);
}

TEST_F(CatalogTest, AFileMalformedAfterAFailedTypeLeavesEveryList)
{
    ASSERT_TRUE(loadWithCatalog(PlainCatalog));
    const std::vector<ThingTypeList> before = catalogLists();
    // The generation from the successful load, which a load failing at parse time must leave
    // unchanged.
    const uint32_t generation = g_things.getGeneration();
    // A failing object, then an object field whose length runs past the end, then one whose bytes are no
    // appearance (a field with wire type 7).
    for (const std::string& tail : {std::string("\x0a\x05\x08", 3), std::string("\x0a\x01\x0f", 3)}) {
        writeFile("appearances.dat",
                  appearanceFile(ThingCategoryItem, 100, 2) + appearanceFile(ThingCategoryItem, 200) + tail);
        logMark = LogMark();
        EXPECT_FALSE(g_things.loadAppearances("/"));
        EXPECT_THAT(loggedErrors(), ElementsAre(HasSubstr("Couldn't parse appearances lib.")));
        // Every list and the generation must match the earlier snapshot, so nothing from the
        // failing object or object 200 remains.
        EXPECT_EQ(catalogLists(), before);
        EXPECT_EQ(g_things.getGeneration(), generation);
    }
}
