/*
 * Builds a test asset folder and a JSON description of what a reader of it should report. The
 * folder holds an appearances.dat of items, outfits, effects and missiles encoded with
 * ProtoWriter, a staticdata.dat of creatures and other records, and a catalog listing them
 * together with a missing, a corrupt and an over-claimed sheet. Each Entry pairs one encoded
 * appearance with its expected JSON, so encoding and expectation sit side by side.
 * writeAppearanceSet concatenates the three groups, writes every file and returns the expectations
 * with file names and counts. writePlainAppearances returns the bytes of a bulk list of identical
 * items.
 */
#include "appearance_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "manifest.h"
#include "proto_writer.h"

namespace {

using json = nlohmann::ordered_json;
using Durations = std::vector<std::pair<uint32_t, uint32_t>>;

// Field numbers of the appearances schema.
enum AppearanceField
{
    // Values repeat because each group numbers a different nested message, so AppearancesObject
    // and AppearanceId can both be 1 in one enum.
    AppearancesObject = 1,
    AppearancesOutfit = 2,
    AppearancesEffect = 3,
    AppearancesMissile = 4,
    AppearancesSpecialMeaning = 5,
    AppearanceId = 1,
    AppearanceFrameGroup = 2,
    AppearanceFlagsField = 3,
    AppearanceName = 4,
    AppearanceDescription = 5,
    FrameGroupFixed = 1,
    FrameGroupId = 2,
    FrameGroupSpriteInfo = 3,
    SpriteInfoPatternWidth = 1,
    SpriteInfoPatternHeight = 2,
    SpriteInfoPatternDepth = 3,
    SpriteInfoLayers = 4,
    SpriteInfoSpriteId = 5,
    SpriteInfoAnimation = 6,
    SpriteInfoBoundingSquare = 7,
    SpriteInfoIsOpaque = 8,
    AnimationStartPhase = 1,
    AnimationSynchronized = 2,
    AnimationLoopType = 4,
    AnimationLoopCount = 5,
    AnimationPhase = 6,
    PhaseMin = 1,
    PhaseMax = 2,
};

// Frame group kinds.
constexpr int OutfitIdle = 0;
constexpr int OutfitMoving = 1;
constexpr int ObjectInitial = 2;

// The sheet cells items take their one sprite from: the first sheet's.
constexpr uint32_t ItemSheetSprites = 144;

// category runs from 0 to 3 and selects both the top-level field (AppearancesObject + category)
// and the slot in writeAppearanceSet's largest array.
struct Entry
{
    int category;
    uint32_t id;
    ProtoWriter appearance;
    json expected;
};

// Start phase, synchronized and loop type are always written and the loop count only when given.
// One phase message then follows per (min, max) pair, in order.
ProtoWriter animation(int loopType, std::optional<uint32_t> loopCount, bool synchronized, uint32_t startPhase,
                      const Durations& durations)
{
    ProtoWriter out;
    out.varint(AnimationStartPhase, startPhase).boolean(AnimationSynchronized, synchronized);
    out.varint(AnimationLoopType, loopType);
    if (loopCount)
        out.varint(AnimationLoopCount, *loopCount);
    for (const auto& [minimum, maximum] : durations)
        out.message(AnimationPhase, ProtoWriter().varint(PhaseMin, minimum).varint(PhaseMax, maximum));
    return out;
}

// Writes the pattern sizes and layer count, then one sprite id per element in order, then the
// bounding square and the animation when given. The frame group id is always 0.
ProtoWriter frameGroup(int fixed, std::array<int, 3> patterns, int layers, const std::vector<uint32_t>& sprites,
                       const ProtoWriter* animated = nullptr)
{
    ProtoWriter info;
    info.varint(SpriteInfoPatternWidth, patterns[0])
        .varint(SpriteInfoPatternHeight, patterns[1])
        .varint(SpriteInfoPatternDepth, patterns[2])
        .varint(SpriteInfoLayers, layers);
    for (const uint32_t id : sprites)
        info.varint(SpriteInfoSpriteId, id);
    // Read by nobody: it must not change anything.
    info.varint(SpriteInfoBoundingSquare, 64);
    if (animated)
        info.message(SpriteInfoAnimation, *animated);
    return ProtoWriter().varint(FrameGroupFixed, fixed).varint(FrameGroupId, 0).message(FrameGroupSpriteInfo, info);
}

// Consecutive ids: run(1000, 4) is 1000 to 1003, and a count of 0 gives an empty list.
std::vector<uint32_t> run(uint32_t first, uint32_t count)
{
    std::vector<uint32_t> ids(count);
    for (uint32_t i = 0; i < count; ++i)
        ids[i] = first + i;
    return ids;
}

// Phases and sprites are passed separately from the encoding, because the expected sprite list may
// differ from the encoded one, as in the first outfit.
json shape(int width, int height, int layers, std::array<int, 3> patterns, int phases,
           const std::vector<uint32_t>& sprites)
{
    return {{"Size", {{"width", width}, {"height", height}}},
            {"Layers", layers},
            {"NumPatternX", patterns[0]},
            {"NumPatternY", patterns[1]},
            {"NumPatternZ", patterns[2]},
            {"AnimationPhases", phases},
            {"Sprites", sprites}};
}

// A one-sprite item with the given flags message; `values` are the getters' expected results.
Entry item(uint32_t id, const ProtoWriter& flags, std::vector<int> bits, json values = json::object(),
           const std::string& name = "")
{
    // Items take a 1-based cell of the first sheet: id 150 gives 1 + 150 % 144 = 7, and id 50
    // gives 51.
    const uint32_t sprite = 1 + id % ItemSheetSprites;
    ProtoWriter appearance;
    appearance.varint(AppearanceId, id);
    appearance.message(AppearanceFrameGroup, frameGroup(ObjectInitial, {1, 1, 1}, 1, {sprite}));
    appearance.message(AppearanceFlagsField, flags);
    // An empty name writes no name field at all.
    if (!name.empty())
        appearance.bytes(AppearanceName, name);
    json expected = shape(1, 1, 1, {1, 1, 1}, 1, {sprite});
    // Keys in values replace or extend the default one-tile shape, so an item can expect, say, a
    // Name next to its size.
    for (auto& [key, value] : values.items())
        expected[key] = value;
    // Every item has category 0, and flagBits is the list of bits expected for it.
    return {0, id, std::move(appearance), {{"id", id}, {"category", 0}, {"flagBits", bits}, {"values", expected}}};
}

// Boolean flag fields and the flag bit each sets (-1: none).
constexpr std::pair<int, int> BooleanFlags[] = {
    {2, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 5},   {7, 35},  {8, 6},   {9, 7},   {12, 12}, {13, 13},
    {14, 14}, {15, 15}, {16, 16}, {17, -1}, {18, 17}, {19, 11}, {20, 18}, {22, 21}, {24, 23}, {25, 24},
    {28, 27}, {29, 28}, {32, 31}, {33, 32}, {37, 36}, {38, 37}, {39, 43}, {42, -1}, {43, -1}, {45, 47},
    {46, 42}, {47, -1}, {49, -1}, {50, -1}, {51, -1}, {52, -1}, {53, 38}, {54, 39}, {55, 40}, {56, 41},
    {57, 45}, {59, 49}, {70, -1}, {71, -1},
};

// Wraps a sub-message as one flags field, for flags that carry values instead of a bool.
ProtoWriter flag(int field, const ProtoWriter& value)
{
    return ProtoWriter().message(field, value);
}

ProtoWriter field(int number, int64_t value)
{
    return ProtoWriter().varint(number, value);
}

// Fields 1 to 6 are matched key by key by npcExpected: name, a fixed location, sale and buy
// prices, currency 3031 and an empty display name.
ProtoWriter npc(const std::string& name, uint32_t sale, uint32_t buy)
{
    return ProtoWriter().bytes(1, name).bytes(2, "Town").varint(3, sale).varint(4, buy).varint(5, 3031).bytes(6, "");
}

json npcExpected(const std::string& name, uint32_t sale, uint32_t buy)
{
    return {{"name", name},        {"location", "Town"}, {"salePrice", sale}, {"buyPrice", buy},
            {"currencyObjectTypeId", 3031}, {"currencyQuestFlagDisplayName", ""}};
}

std::vector<Entry> items()
{
    std::vector<Entry> entries;
    // Below the first item id: a dat's slot there holds the null type.
    entries.push_back(item(50, ProtoWriter(), {}));
    // Boolean field n becomes item 100 + n, so field 2 is item 102 and field 71 is item 171, below
    // the value-carrying items that start at 201.
    for (const auto& [number, bit] : BooleanFlags)
        entries.push_back(item(100 + static_cast<uint32_t>(number), ProtoWriter().boolean(number, true),
                               bit < 0 ? std::vector<int>{} : std::vector<int>{bit}));

    entries.push_back(item(201, flag(1, field(1, 150)), {0}, {{"GroundSpeed", 150}}));
    entries.push_back(item(202, flag(10, field(1, 100)), {8}, {{"MaxTextLength", 100}}));
    entries.push_back(item(203, flag(11, field(1, 50)), {10}, {{"MaxTextLength", 50}}));
    // Write-once comes after write, so its length wins.
    entries.push_back(item(204, ProtoWriter().message(11, field(1, 50)).message(10, field(1, 100)), {8, 10},
                           {{"MaxTextLength", 50}}));
    // Flag 21's two subfields set bits 19 and 20 independently, and both together set both bits.
    entries.push_back(item(205, flag(21, field(1, 1)), {19}));
    entries.push_back(item(206, flag(21, field(2, 2)), {20}));
    entries.push_back(item(207, flag(21, ProtoWriter().varint(1, 2).varint(2, 1)), {19, 20}));
    // The expected values show subfield 1 as the intensity (7) and subfield 2 as the color (215).
    entries.push_back(item(208, flag(23, ProtoWriter().varint(1, 7).varint(2, 215)), {22},
                           {{"Light", {{"color", 215}, {"intensity", 7}}}}));
    entries.push_back(item(209, flag(26, ProtoWriter().varint(1, 8).varint(2, 4)), {25},
                           {{"Displacement", {{"x", 8}, {"y", 4}}}}));
    entries.push_back(item(210, flag(27, field(1, 16)), {26}, {{"Elevation", 16}}));
    entries.push_back(item(211, flag(30, field(1, 129)), {29}, {{"MinimapColor", 129}}));
    // Kept in 8 bits.
    entries.push_back(item(212, flag(31, field(1, 1112)), {30}, {{"LensHelp", 1112 & 0xFF}}));
    entries.push_back(item(213, flag(34, field(1, 5)), {33}, {{"ClothSlot", 5}}));
    // Without feature 100 the market name is the type's name; professions 1 and 3 give bits 0 and 2.
    ProtoWriter market;
    market.varint(1, 20).varint(2, 214).varint(3, 215).bytes(4, "Market Sword").varint(5, 1).varint(5, 3);
    // A profession of 0 adds no bit, so restrictVocation stays 5 = 1 | 4.
    market.varint(5, 0).varint(6, 40);
    entries.push_back(item(214, flag(36, market), {34},
                           {{"MarketData",
                             {{"category", 20},
                              {"name", "Sword"},
                              {"requiredLevel", 40},
                              {"restrictVocation", 5},
                              {"showAs", 215},
                              {"tradeAs", 214}}},
                            {"Name", "Sword"}},
                           "Sword"));
    // A default action without the flag bit.
    entries.push_back(item(215, flag(35, field(1, 2)), {}, {{"DefaultAction", 2}}));
    // Field 40 repeats, and both trade records are expected back in order.
    entries.push_back(item(216, ProtoWriter().message(40, npc("Ann", 20, 10)).message(40, npc("Bob", 30, 15)), {},
                           {{"NpcSaleData", {npcExpected("Ann", 20, 10), npcExpected("Bob", 30, 15)}},
                            {"MeanPrice", 12}}));
    entries.push_back(item(217, flag(44, field(1, 7)), {}, {{"CyclopediaType", 7}}));
    entries.push_back(item(218, flag(48, field(1, 3)), {}, {{"Classification", 3}}));
    entries.push_back(item(219, flag(58, ProtoWriter().varint(1, 2).varint(2, 4)), {50},
                           {{"SkillWheelGemQualityId", 2}, {"SkillWheelGemVocationId", 4}}));
    entries.push_back(item(220, flag(60, field(1, 3)), {}, {{"ImbueSlots", 3}}));
    // Read only with feature 135.
    entries.push_back(item(221, flag(61, field(1, 9)), {}, {{"ProficiencyId", 9}}));
    // Field 62 repeats, and each value is expected in order in one list.
    entries.push_back(item(222, ProtoWriter().varint(62, 1).varint(62, 2), {}, {{"RestrictVocation", {1, 2}}}));
    entries.push_back(item(223, ProtoWriter().varint(63, 50), {}, {{"MinimumLevel", 50}}));
    // Weapon types 0 to 8 become item categories.
    constexpr int WeaponCategories[] = {0, 20, 17, 18, 27, 19, 19, 21, 19};
    // Type n becomes item 224 + n with the category at index n: type 4 gives item 228 and category
    // 27.
    for (int type = 0; type <= 8; ++type)
        entries.push_back(item(224 + static_cast<uint32_t>(type), ProtoWriter().varint(64, type), {},
                               {{"WeaponType", WeaponCategories[type]}}));
    // Fields without effect.
    entries.push_back(item(233, flag(41, field(1, 100)), {}));
    entries.push_back(item(234, flag(72, field(1, 50)), {}));
    // "bottom" and "top" count when present, whatever their value; "container" false does not.
    entries.push_back(item(240, ProtoWriter().boolean(3, false), {2}));
    entries.push_back(item(241, ProtoWriter().boolean(5, false), {}));
    entries.push_back(item(242, ProtoWriter().boolean(4, false), {3}));

    // Four x patterns in one layer: the frames of a 2 x 2-tile atlas.
    {
        // Built by hand because item() always writes a flags message and a single sprite, while
        // this entry needs four sprites, a description and no flags.
        ProtoWriter appearance;
        appearance.varint(AppearanceId, 300).bytes(AppearanceName, "Four Patterns").bytes(AppearanceDescription,
                                                                                          "Four frames.");
        appearance.message(AppearanceFrameGroup, frameGroup(ObjectInitial, {4, 1, 1}, 1, run(1, 4)));
        json values = shape(1, 1, 1, {4, 1, 1}, 1, run(1, 4));
        values["Name"] = "Four Patterns";
        values["Description"] = "Four frames.";
        entries.push_back({0, 300, std::move(appearance), {{"id", 300}, {"category", 0}, {"flagBits", json::array()},
                                                           {"values", values}}});
    }
    // A coin's mean price is its face value whatever its trade records say.
    entries.push_back(item(3031, flag(40, npc("Ann", 1, 7)), {}, {{"MeanPrice", 1}}));
    return entries;
}

std::vector<Entry> outfits()
{
    std::vector<Entry> entries;
    {
        // An idle group of one layer and a walking group of three: the idle group's layer repeats.
        const ProtoWriter walking = animation(-1, std::nullopt, false, 0, {{100, 200}, {150, 150}, {0, 0}});
        // Each idle sprite 1000 to 1003 is expected three times to fill the walking group's three
        // layers, followed by the 36 walking sprites: 48 in all.
        ProtoWriter appearance;
        appearance.varint(AppearanceId, 1);
        appearance.message(AppearanceFrameGroup, frameGroup(OutfitIdle, {4, 1, 1}, 1, run(1000, 4)));
        appearance.message(AppearanceFrameGroup, frameGroup(OutfitMoving, {4, 1, 1}, 3, run(1000, 36), &walking));
        std::vector<uint32_t> sprites;
        for (uint32_t px = 0; px < 4; ++px)
            sprites.insert(sprites.end(), 3, 1000 + px);
        const std::vector<uint32_t> moving = run(1000, 36);
        sprites.insert(sprites.end(), moving.begin(), moving.end());
        entries.push_back({1, 1, std::move(appearance),
                           {{"id", 1}, {"category", 1}, {"flagBits", json::array()},
                            {"values", shape(2, 2, 3, {4, 1, 1}, 3, sprites)},
                            {"animationPhases", 4},
                            {"animator", {{"phases", 3}, {"loopCount", -1}, {"async", true},
                                          {"durations", {{100, 200}, {150, 150}, {100, 200}}}}}}});
    }
    {
        // A synchronised endless idle animation whose untimed phase borrows the timed one's duration.
        const ProtoWriter idle = animation(0, std::nullopt, true, 1, {{0, 0}, {300, 300}});
        ProtoWriter appearance;
        appearance.varint(AppearanceId, 2);
        appearance.message(AppearanceFrameGroup, frameGroup(OutfitIdle, {4, 1, 1}, 2, run(1000, 16), &idle));
        entries.push_back({1, 2, std::move(appearance),
                           {{"id", 2}, {"category", 1}, {"flagBits", json::array()},
                            {"values", shape(2, 2, 2, {4, 1, 1}, 2, run(1000, 16))},
                            {"idleAnimator", {{"phases", 2}, {"loopCount", 0}, {"async", false}, {"startPhase", 1},
                                              {"durations", {{300, 300}, {300, 300}}}}}}});
    }
    {
        // A counted animation: three rounds.
        const ProtoWriter counted = animation(1, 3, false, 0, {{50, 60}, {70, 80}});
        ProtoWriter appearance;
        appearance.varint(AppearanceId, 3);
        appearance.message(AppearanceFrameGroup, frameGroup(OutfitIdle, {1, 1, 1}, 1, run(1016, 2), &counted));
        entries.push_back({1, 3, std::move(appearance),
                           {{"id", 3}, {"category", 1}, {"flagBits", json::array()},
                            {"values", shape(2, 2, 1, {1, 1, 1}, 2, run(1016, 2))},
                            {"idleAnimator", {{"phases", 2}, {"loopCount", 1}, {"loopValue", 3}, {"async", true},
                                              {"durations", {{50, 60}, {70, 80}}}}}}});
    }
    return entries;
}

std::vector<Entry> effectsAndMissiles()
{
    std::vector<Entry> entries;
    // The three phases show up only as AnimationPhases 3 in the effect's shape; its expectation
    // lists no animator.
    const ProtoWriter counted = animation(1, 2, false, 0, {{100, 100}, {100, 100}, {100, 100}});
    ProtoWriter effect;
    effect.varint(AppearanceId, 1);
    effect.message(AppearanceFrameGroup, frameGroup(ObjectInitial, {1, 1, 1}, 1, run(2000, 3), &counted));
    entries.push_back({2, 1, std::move(effect),
                       {{"id", 1}, {"category", 2}, {"flagBits", json::array()},
                        {"values", shape(1, 2, 1, {1, 1, 1}, 3, run(2000, 3))}}});
    ProtoWriter wide;
    wide.varint(AppearanceId, 2);
    wide.message(AppearanceFrameGroup, frameGroup(ObjectInitial, {1, 1, 1}, 1, {6000}));
    entries.push_back({2, 2, std::move(wide),
                       {{"id", 2}, {"category", 2}, {"flagBits", json::array()},
                        {"values", shape(3, 2, 1, {1, 1, 1}, 1, {6000})}}});

    ProtoWriter missile;
    missile.varint(AppearanceId, 1);
    missile.message(AppearanceFrameGroup, frameGroup(ObjectInitial, {3, 3, 1}, 1, run(3000, 9)));
    entries.push_back({3, 1, std::move(missile),
                       {{"id", 1}, {"category", 3}, {"flagBits", json::array()},
                        {"values", shape(2, 1, 1, {3, 3, 1}, 1, run(3000, 9))}}});
    // The largest id sizes the list: 5001 slots.
    ProtoWriter far;
    far.varint(AppearanceId, 5000);
    far.message(AppearanceFrameGroup, frameGroup(ObjectInitial, {1, 1, 1}, 1, {4000}));
    entries.push_back({3, 5000, std::move(far),
                       {{"id", 5000}, {"category", 3}, {"flagBits", json::array()},
                        {"values", shape(1, 1, 1, {1, 1, 1}, 1, {4000})}}});
    return entries;
}

// Field numbers of the static data schema.
ProtoWriter creature(uint32_t raceId, const std::string& name, const ProtoWriter& outfit,
                     std::optional<uint32_t> category)
{
    // Field 4 is written only when a category is given, which race() mirrors through hasCategory.
    ProtoWriter out;
    out.varint(1, raceId).bytes(2, name).message(3, outfit);
    if (category)
        out.varint(4, *category);
    return out;
}

json outfitExpected(int type, int auxType, std::array<int, 4> colors)
{
    return {{"type", type}, {"auxType", auxType}, {"head", colors[0]}, {"body", colors[1]}, {"legs", colors[2]},
            {"feet", colors[3]}};
}

json race(uint32_t raceId, const std::string& name, json outfit, uint32_t category, bool hasCategory, bool boss)
{
    return {{"raceId", raceId}, {"name", name},           {"outfit", std::move(outfit)},
            {"category", category}, {"hasCategory", hasCategory}, {"boss", boss}};
}

// Fills races with the expected creatures as a side output and returns the encoded bytes. Fields 1
// and 4 both hold creatures, and the one under field 4 is expected as a boss; fields 2, 3 and 5
// hold records that are not listed in races.
std::string staticData(json& races)
{
    const ProtoWriter colors = ProtoWriter().varint(1, 1).varint(2, 2).varint(3, 3).varint(4, 4);
    ProtoWriter data;
    data.message(1, creature(1, "Rat", ProtoWriter().varint(1, 21).message(2, colors).varint(3, 1), 3));
    // An item look: the look type is dropped.
    data.message(1, creature(2, "Gold Mimic", ProtoWriter().varint(1, 130).varint(4, 3031), std::nullopt));
    data.message(2, ProtoWriter().varint(1, 1).bytes(2, "First Steps").bytes(3, "Walk.").varint(4, 1));
    data.message(3, ProtoWriter().varint(1, 1).bytes(2, "Cosy Flat").varint(4, 500).varint(5, 1).message(
                        6, ProtoWriter().varint(1, 100).varint(2, 200).varint(3, 7)));
    // A colour message with only head set: body, legs and feet are expected as 0.
    data.message(4, creature(3, "Rat King", ProtoWriter().varint(1, 22).message(2, ProtoWriter().varint(1, 114)), 1));
    data.message(5, ProtoWriter().varint(1, 1).bytes(2, "The Rat Hunt"));
    races = json::array({race(1, "Rat", outfitExpected(21, 0, {1, 2, 3, 4}), 3, true, false),
                         race(2, "Gold Mimic", outfitExpected(0, 3031, {0, 0, 0, 0}), 0, false, false),
                         race(3, "Rat King", outfitExpected(22, 0, {114, 0, 0, 0}), 1, true, true)});
    return data.data();
}

json spriteElement(const std::string& file, int layout, int first, int last)
{
    return {{"type", "sprite"}, {"file", file}, {"spritetype", layout}, {"firstspriteid", first},
            {"lastspriteid", last}};
}

} // namespace

nlohmann::ordered_json writeAppearanceSet(const std::filesystem::path& out, const std::vector<SheetSpec>& sheets,
                                          uint32_t seed)
{
    // Items come first, then outfits, then effects and missiles, and this order is kept both in
    // the returned types and in appearances.dat.
    std::vector<Entry> entries = items();
    for (auto* more : {&outfits, &effectsAndMissiles}) {
        std::vector<Entry> extra = (*more)();
        std::move(extra.begin(), extra.end(), std::back_inserter(entries));
    }
    ProtoWriter appearances;
    // Ids start at 0 in each category, so each count is the largest id + 1: missiles reach 5000
    // and count 5001.
    std::array<uint32_t, 4> largest{};
    json types = json::array();
    for (const Entry& entry : entries) {
        // Category c goes under top-level field 1 + c: items 1, outfits 2, effects 3, missiles 4.
        appearances.message(AppearancesObject + entry.category, entry.appearance);
        largest[static_cast<size_t>(entry.category)] = std::max(largest[static_cast<size_t>(entry.category)],
                                                               entry.id);
        types.push_back(entry.expected);
    }
    // Read by nobody.
    appearances.message(AppearancesSpecialMeaning, ProtoWriter().varint(1, 3031).varint(2, 3035).varint(3, 3043));
    writeFile(out / "appearances.dat", appearances.data());

    json races;
    // staticData fills races while encoding, so races is only read after this call.
    writeFile(out / "staticdata.dat", staticData(races));
    writeFile(out / "proficiencies.json", "[]\n");

    // Eight 32-bit mt19937 outputs give 64 hex characters, so the same seed always yields the same
    // hash text.
    std::mt19937 rng(seed);
    std::string hash;
    for (int i = 0; i < 8; ++i) {
        char word[9];
        std::snprintf(word, sizeof(word), "%08x", static_cast<unsigned>(rng()));
        hash += word;
    }
    writeFile(out / "assets.json.sha256", hash);

    // An unreadable sheet: the catalog still loads; its sprites fail on every request.
    writeFile(out / "sheets/corrupt-8000-8143.bmp.lzma", std::string(64, '\xAB'));

    // The first "appearances" element names a file that does not exist: the later one wins.
    json catalog = json::array({{{"type", "appearances"}, {"file", "appearances-old.dat"}}});
    json sheetList = json::array();
    int lastSpriteId = 0;
    // Sheets keep their given order, and sheetList records both the real and the claimed last id.
    for (size_t i = 0; i < sheets.size(); ++i) {
        const SheetSpec& sheet = sheets[i];
        // The first sheet claims more sprites than it can hold: clamped to its capacity.
        const int claimed = i == 0 ? sheet.lastId + 56 : sheet.lastId;
        catalog.push_back(spriteElement(sheet.file, sheet.layout, sheet.firstId, claimed));
        sheetList.push_back({{"file", sheet.file}, {"firstId", sheet.firstId}, {"lastId", sheet.lastId},
                             {"claimedLastId", claimed}});
        // spritesCount follows the real last ids, then also covers the missing and corrupt sheets'
        // 8143, so it is at least 8144.
        lastSpriteId = std::max(lastSpriteId, sheet.lastId);
    }
    // The missing sheet appears in the catalog, but no file is ever written for it.
    catalog.push_back(spriteElement("sheets/missing-7000-7143.bmp.lzma", 0, 7000, 7143));
    catalog.push_back(spriteElement("sheets/corrupt-8000-8143.bmp.lzma", 0, 8000, 8143));
    lastSpriteId = std::max(lastSpriteId, 8143);
    catalog.push_back({{"type", "staticdata"}, {"file", "staticdata.dat"}});
    catalog.push_back({{"type", "proficiencies"}, {"file", "proficiencies.json"}});
    // Another kind of asset: skipped.
    catalog.push_back({{"type", "map"}, {"file", "world.map"}});
    catalog.push_back({{"type", "appearances"}, {"file", "appearances.dat"}});
    writeFile(out / "catalog-content.json", catalog.dump(2) + "\n");

    // Every file name in the result is relative to out.
    return {
        {"catalog", "catalog-content.json"},
        {"appearances", "appearances.dat"},
        {"assetsHash", hash},
        {"spritesCount", lastSpriteId + 1},
        {"sheets", sheetList},
        {"missingSheet", {{"file", "sheets/missing-7000-7143.bmp.lzma"}, {"firstId", 7000}, {"lastId", 7143}}},
        {"corruptSheet", {{"file", "sheets/corrupt-8000-8143.bmp.lzma"}, {"firstId", 8000}, {"lastId", 8143}}},
        {"staticData", "staticdata.dat"},
        {"proficiencies", "proficiencies.json"},
        {"counts",
         {{"items", largest[0] + 1},
          {"creatures", largest[1] + 1},
          {"effects", largest[2] + 1},
          {"missiles", largest[3] + 1}}},
        {"types", types},
        {"races", races},
    };
}

// Encodes count items from id 100 upward, each with a first-sheet sprite chosen as in item() and
// only boolean flag 13 set. It returns the bytes and writes no file and no expectations.
std::string writePlainAppearances(uint32_t count)
{
    ProtoWriter appearances;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = 100 + i;
        ProtoWriter appearance;
        appearance.varint(AppearanceId, id);
        appearance.message(AppearanceFrameGroup,
                           frameGroup(ObjectInitial, {1, 1, 1}, 1, {1 + id % ItemSheetSprites}));
        appearance.message(AppearanceFlagsField, ProtoWriter().boolean(13, true));
        appearances.message(AppearancesObject, appearance);
    }
    return appearances.data();
}
