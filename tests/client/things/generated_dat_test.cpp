// Every generated dat loads as its manifest says, in each client version's layout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/things/generated_assets.h"
#include "client/things/thing_type_manager.h"
#include "support/temp_dir.h"

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using nlohmann::json;

namespace {

// Each manifest entry is a bit position, so [1, 35] gives 2 + 2^35 and an empty list gives 0; the
// shifted one is 64 bits wide so positions 32 to 63 fit.
uint64_t flagsOf(const json& bits)
{
    uint64_t flags = 0;
    for (const int bit : bits)
        flags |= uint64_t{1} << bit;
    return flags;
}

// A null manifest record means the type must have no animator at all; the trace text tells the
// animator check apart from the idle animator check when a failure is reported.
void expectAnimator(const Animator* actual, const json& expected, const std::string& what)
{
    SCOPED_TRACE(what);
    if (expected.is_null()) {
        EXPECT_EQ(actual, nullptr);
        return;
    }
    // ASSERT_NE leaves this function on failure, so the member calls below never run on a null
    // animator.
    ASSERT_NE(actual, nullptr);
    EXPECT_EQ(actual->getAnimationPhases(), expected["phaseCount"]);
    EXPECT_EQ(actual->isAsync(), expected["async"]);
    EXPECT_EQ(actual->getLoopCount(), expected["loopCount"]);
    EXPECT_EQ(actual->getStartPhase(), expected["startPhase"]);
    EXPECT_EQ(actual->getMinDuration(), expected["minDuration"]);
    // Each manifest duration is a two-number array; they are rebuilt as PhaseDuration pairs in
    // file order so the whole list is compared at once, count and order included.
    std::vector<Animator::PhaseDuration> durations;
    for (const auto& pair : expected["durations"])
        durations.emplace_back(pair[0].get<uint16_t>(), pair[1].get<uint16_t>());
    EXPECT_EQ(actual->getPhaseDurations(), durations);
    // A non-negative start phase must be the current phase; otherwise the current phase is only
    // held to be no more than the phase count.
    if (expected["startPhase"].get<int>() >= 0)
        EXPECT_EQ(actual->getCurrentPhase(), expected["startPhase"]);
    else
        EXPECT_LE(actual->getCurrentPhase(), expected["phaseCount"].get<int>());
}

// The trace names the category and id, so a failing field points at its manifest entry among all
// the types checked in one test.
void expectType(const ThingType& type, const json& expected)
{
    SCOPED_TRACE("category " + expected["category"].dump() + " id " + expected["id"].dump());
    EXPECT_FALSE(type.isNull());
    EXPECT_EQ(type.getId(), expected["id"]);
    EXPECT_EQ(type.getCategory(), expected["category"]);
    EXPECT_EQ(type.getFlags(), flagsOf(expected["flagBits"]));
    // For each attribute the manifest lists, hasAttribute must be true exactly when attrToFlag
    // gives that attribute a nonzero flag, so a listed attribute without a flag bit is expected to
    // report false.
    for (const int attr : expected["attributes"]) {
        const auto thingAttr = static_cast<ThingAttr>(attr);
        EXPECT_EQ(type.hasAttribute(thingAttr), ThingType::attrToFlag(thingAttr) != 0) << "attribute " << attr;
    }
    EXPECT_EQ(type.getGroundSpeed(), expected["groundSpeed"]);
    EXPECT_EQ(type.getMaxTextLength(), expected["maxTextLength"]);
    EXPECT_EQ(type.getLight().intensity, expected["light"]["intensity"]);
    EXPECT_EQ(type.getLight().color, expected["light"]["color"]);
    EXPECT_EQ(type.getDisplacementX(), expected["displacement"]["x"]);
    EXPECT_EQ(type.getDisplacementY(), expected["displacement"]["y"]);
    EXPECT_EQ(type.getElevation(), expected["elevation"]);
    EXPECT_EQ(type.getMinimapColor(), expected["minimapColor"]);
    EXPECT_EQ(type.getLensHelp(), expected["lensHelp"]);
    EXPECT_EQ(type.getClothSlot(), expected["clothSlot"]);
    const json& market = expected["market"];
    // The six market fields are compared as one MarketData, built from the manifest in the order
    // of its braces.
    EXPECT_EQ(type.getMarketData(),
              (MarketData{market["name"], market["category"], market["requiredLevel"], market["restrictVocation"],
                          market["showAs"], market["tradeAs"]}));
    EXPECT_EQ(type.getDefaultAction(), expected["defaultAction"]);
    EXPECT_EQ(type.getWidth(), expected["width"]);
    EXPECT_EQ(type.getHeight(), expected["height"]);
    EXPECT_EQ(type.getRealSize(), expected["realSize"]);
    EXPECT_EQ(type.getLayers(), expected["layers"]);
    EXPECT_EQ(type.getNumPatternX(), expected["patternX"]);
    EXPECT_EQ(type.getNumPatternY(), expected["patternY"]);
    EXPECT_EQ(type.getNumPatternZ(), expected["patternZ"]);
    // ElementsAreArray checks the sprite ids in order, so both their count and their sequence must
    // match.
    EXPECT_THAT(type.getSprites(), ElementsAreArray(expected["sprites"].get<std::vector<uint32_t>>()));
    expectAnimator(type.getAnimator(), expected["animator"], "animator");
    expectAnimator(type.getIdleAnimator(), expected["idleAnimator"], "idle animator");
    // The manifest keeps one total phase count; with an animator it is split between the animator
    // and the other groups, without one getAnimationPhases alone must equal it.
    const int phases = expected["animationPhases"];
    if (type.getAnimator())
        EXPECT_EQ(type.getAnimatorPhaseCount() + type.getAnimator()->getAnimationPhases(), phases)
            << "without an idle animator the other groups' phases are the rest";
    else
        EXPECT_EQ(type.getAnimationPhases(), phases);
}

// SetUp clears the thing types before switching the version, and TearDown clears categories and
// types before the base fixture resets the version and unmounts the assets, the reverse order.
class GeneratedDatTest : public GeneratedAssetsTest, public testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        GeneratedAssetsTest::SetUp();
        // Types left from an earlier test or parameter are dropped before the next set's version
        // is set.
        g_things.resetThingTypes();
        useAssetSet(set());
    }

    void TearDown() override
    {
        g_things.clearCategories();
        g_things.resetThingTypes();
        GeneratedAssetsTest::TearDown();
    }

    // The manifest is searched on each call; assetSet throws for a version the manifest lacks.
    const json& set() const { return assetSet(GetParam()); }
    // The manifest's dat name is made a virtual path below the mounted asset folder; the cut test
    // also opens it on disk by appending it to assetsDir.
    std::string datPath() const { return "/" + set()["dat"].get<std::string>(); }
};

std::string versionName(const testing::TestParamInfo<int>& info) { return "v" + std::to_string(info.param); }

} // namespace

// Each of these five versions needs a set in the manifest, or SetUp throws.
INSTANTIATE_TEST_SUITE_P(Versions, GeneratedDatTest, testing::Values(740, 760, 800, 860, 1098), versionName);

TEST_P(GeneratedDatTest, LoadsEveryTypeAsTheManifestSays)
{
    // On failure the logged errors are printed, since loadDat gives only a bool.
    ASSERT_TRUE(g_things.loadDat(datPath())) << testing::PrintToString(loggedErrors());
    EXPECT_TRUE(g_things.isDatLoaded());
    EXPECT_EQ(g_things.getDatSignature(), set()["signature"]);
    EXPECT_EQ(g_things.getContentRevision(), set()["revision"]);
    const json& counts = set()["counts"];
    // Each category's list is expected to hold one entry more than the manifest's count for it.
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryItem).size(), counts["items"].get<size_t>() + 1);
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryCreature).size(), counts["creatures"].get<size_t>() + 1);
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryEffect).size(), counts["effects"].get<size_t>() + 1);
    EXPECT_EQ(g_things.getThingTypes(ThingCategoryMissile).size(), counts["missiles"].get<size_t>() + 1);

    // Only the types listed in the manifest are checked in detail; the result of getThingType is
    // dereferenced, so each listed id must exist in its category.
    for (const json& expected : set()["types"]) {
        const auto category = static_cast<ThingCategory>(expected["category"].get<int>());
        expectType(*g_things.getThingType(expected["id"], category), expected);
    }
}

TEST_P(GeneratedDatTest, TheShowcaseItemShowsTheVersionsRemap)
{
    ASSERT_TRUE(g_things.loadDat(datPath()));
    const ThingType& type = *g_things.getThingType(101, ThingCategoryItem);
    switch (GetParam()) {
        case 740:
            EXPECT_EQ(type.getDisplacement(), Point(8, 8)) << "no displacement bytes before 755";
            EXPECT_TRUE(type.isStackable() && type.isMultiUse());
            break;
        case 760:
            EXPECT_TRUE(type.hasFloorChange());
            break;
        case 800:
            EXPECT_TRUE(type.isChargeable());
            EXPECT_TRUE(type.isWritableOnce());
            EXPECT_FALSE(type.isWritable());
            break;
        case 860:
            EXPECT_TRUE(type.isWritable() && type.isTranslucent());
            break;
        case 1098:
            EXPECT_TRUE(type.isUsable());
            EXPECT_TRUE(type.hasAttribute(ThingAttrDefaultAction));
            EXPECT_EQ(type.getFlags(), (uint64_t{1} << 35) | (uint64_t{1} << 44))
                << "byte 16 sets nothing, byte 35 is the default action, byte 254 usable";
            break;
    }
}

// Every prefix of the dat must be refused with exactly one error of the given form. The step is
// 1024 up to 65536 and 16384 after it: 64512 goes to 65536, then 81920, 98304 and so on.
TEST_P(GeneratedDatTest, EveryCutOfTheFileFailsCleanly)
{
    std::ifstream in(assetsDir() + datPath(), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TempDir cuts;
    // The temporary folder is mounted next to the assets, so "/cut" finds cut.dat there, as the
    // expected error text shows.
    ASSERT_TRUE(g_resources.addSearchPath(cuts.path().string(), false));
    // Every 1 KiB; past 64 KiB (the largest set's missiles) every 16 KiB keeps the test short.
    for (size_t length = 0; length < whole.size(); length += length < 65536 ? 1024 : 16384) {
        cuts.write("cut.dat", whole.substr(0, length));
        // A fresh mark for each cut makes the error count cover only that one load.
        const LogMark mark;
        EXPECT_FALSE(g_things.loadDat("/cut")) << "cut at " << length;
        EXPECT_FALSE(g_things.isDatLoaded());
        ASSERT_EQ(mark.texts(Fw::LogError).size(), 1u) << "cut at " << length;
        EXPECT_THAT(mark.texts(Fw::LogError).front(), StartsWith("Failed to read dat '/cut.dat': "));
    }
    // The folder is unmounted before the TempDir goes out of scope.
    g_resources.removeSearchPath(cuts.path().string());
}
