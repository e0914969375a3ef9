// A thing type from a protobuf appearance: its flags and values, then its frame groups with one sprite id per
// frame (a sheet sprite holds a whole frame).
#include <algorithm>
#include <utility>
#include <vector>

#include <absl/container/inlined_vector.h>

#include "appearances.pb.h"
#include "client/things/appearance_bounds.h"
#include "client/things/sprite_appearances.h"
#include "client/things/thing_type.h"
#include "client/things/thing_type_appearance_load.h"
#include "client/things/thing_type_frame_group.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/exception.h"

namespace pb = vantor::protobuf::appearances;
using appearance_bounds::clamped;

namespace {

// Appearances only overlay item flags onto the dat's types.
constexpr Vtr::GameFeature FeatureOverlayOnly = 100;
// Items carry a weapon proficiency.
constexpr Vtr::GameFeature FeatureItemProficiencies = 135;

constexpr size_t MaxSpritesPerType = 4096;

// The flag bits of the appearance flags that have one.
enum FlagBit : int
{
    GroundBit = 0,
    GroundBorderBit = 1,
    OnBottomBit = 2,
    OnTopBit = 3,
    ContainerBit = 4,
    StackableBit = 5,
    ForceUseBit = 6,
    MultiUseBit = 7,
    WritableBit = 8,
    WritableOnceBit = 10,
    FluidContainerBit = 11,
    SplashBit = 12,
    NotWalkableBit = 13,
    NotMoveableBit = 14,
    BlockProjectileBit = 15,
    NotPathableBit = 16,
    PickupableBit = 17,
    HangableBit = 18,
    HookSouthBit = 19,
    HookEastBit = 20,
    RotateableBit = 21,
    LightBit = 22,
    DontHideBit = 23,
    TranslucentBit = 24,
    DisplacementBit = 25,
    ElevationBit = 26,
    LyingCorpseBit = 27,
    AnimateAlwaysBit = 28,
    MinimapColorBit = 29,
    LensHelpBit = 30,
    FullGroundBit = 31,
    IgnoreLookBit = 32,
    ClothBit = 33,
    MarketBit = 34,
    UsableBit = 35,
    WrapableBit = 36,
    UnwrapableBit = 37,
    WearOutBit = 38,
    ClockExpireBit = 39,
    ExpireBit = 40,
    ExpireStopBit = 41,
    PodiumBit = 42,
    TopEffectBit = 43,
    DecoKitBit = 45,
    NpcSaleDataBit = 46,
    AmmoBit = 47,
    DualWieldBit = 49,
    SkillWheelGemBit = 50,
    ProficiencyBit = 51,
    ImbueableBit = 52,
};

// The item category that stands for a weapon type.
uint32_t weaponCategory(pb::WEAPON_TYPE type)
{
    switch (type) {
        case pb::WEAPON_TYPE_SWORD:
            return pb::ITEM_CATEGORY_SWORDS;
        case pb::WEAPON_TYPE_AXE:
            return pb::ITEM_CATEGORY_AXES;
        case pb::WEAPON_TYPE_CLUB:
            return pb::ITEM_CATEGORY_CLUBS;
        case pb::WEAPON_TYPE_FIST:
            return pb::ITEM_CATEGORY_FIST_WEAPONS;
        case pb::WEAPON_TYPE_BOW:
        case pb::WEAPON_TYPE_CROSSBOW:
        case pb::WEAPON_TYPE_THROW:
            return pb::ITEM_CATEGORY_DISTANCE_WEAPONS;
        case pb::WEAPON_TYPE_WAND_ROD:
            return pb::ITEM_CATEGORY_WANDS_RODS;
        default:
            return 0;
    }
}

// A count the type keeps in 8 bits; a larger one is refused rather than wrapped into another shape.
uint8_t countOf(uint64_t value, const pb::Appearance& appearance, ThingCategory category, const char* field)
{
    if (value > appearance_bounds::MaxCount)
        throw stdext::exception("appearance {} ({}): {} {} is above {}", appearance.id(), static_cast<int>(category),
                                field, value, appearance_bounds::MaxCount);
    return static_cast<uint8_t>(value);
}

} // namespace

// Flags are only ever set here and never cleared, so applying these flags to a type that already
// has bits keeps the old bits. Scalar values such as m_maxTextLength or m_light take the last
// value written.
void ThingType::applyAppearanceFlags(const pb::AppearanceFlags& flags)
{
    // Boolean fields set their bit only when true. Called directly, so each read is inlined.
    const auto set = [this](bool on, int bit) {
        if (on)
            setFlag(bit);
    };
    set(flags.clip(), GroundBorderBit);
    set(flags.container(), ContainerBit);
    set(flags.cumulative(), StackableBit);
    set(flags.usable(), UsableBit);
    set(flags.forceuse(), ForceUseBit);
    set(flags.multiuse(), MultiUseBit);
    set(flags.liquidpool(), SplashBit);
    set(flags.unpass(), NotWalkableBit);
    set(flags.unmove(), NotMoveableBit);
    set(flags.unsight(), BlockProjectileBit);
    set(flags.avoid(), NotPathableBit);
    set(flags.take(), PickupableBit);
    set(flags.liquidcontainer(), FluidContainerBit);
    set(flags.hang(), HangableBit);
    set(flags.rotate(), RotateableBit);
    set(flags.dont_hide(), DontHideBit);
    set(flags.translucent(), TranslucentBit);
    set(flags.lying_object(), LyingCorpseBit);
    set(flags.animate_always(), AnimateAlwaysBit);
    set(flags.fullbank(), FullGroundBit);
    set(flags.ignore_look(), IgnoreLookBit);
    set(flags.wrap(), WrapableBit);
    set(flags.unwrap(), UnwrapableBit);
    set(flags.topeffect(), TopEffectBit);
    set(flags.ammo(), AmmoBit);
    set(flags.show_off_socket(), PodiumBit);
    set(flags.wearout(), WearOutBit);
    set(flags.clockexpire(), ClockExpireBit);
    set(flags.expire(), ExpireBit);
    set(flags.expirestop(), ExpireStopBit);
    set(flags.deco_kit(), DecoKitBit);
    set(flags.dual_wielding(), DualWieldBit);
    // These two count as set whenever present.
    if (flags.has_bottom())
        setFlag(OnBottomBit);
    if (flags.has_top())
        setFlag(OnTopBit);

    // The bank's waypoints value is kept as the ground speed, narrowed to 16 bits.
    if (flags.has_bank()) {
        setFlag(GroundBit);
        m_groundSpeed = static_cast<uint16_t>(flags.bank().waypoints());
    }
    if (flags.has_write()) {
        setFlag(WritableBit);
        m_maxTextLength = static_cast<uint16_t>(flags.write().max_text_length());
    }
    // When both write and write_once are present, the write_once length wins because it is applied
    // second.
    if (flags.has_write_once()) {
        setFlag(WritableOnceBit);
        m_maxTextLength = static_cast<uint16_t>(flags.write_once().max_text_length_once());
    }
    if (flags.has_hook()) {
        // The bit comes from the value stored in the field, not from which field holds it. A south
        // field holding HOOK_TYPE_EAST sets the east bit, and any other value sets nothing.
        const auto hookBit = [this](pb::HOOK_TYPE type) {
            if (type == pb::HOOK_TYPE_SOUTH)
                setFlag(HookSouthBit);
            else if (type == pb::HOOK_TYPE_EAST)
                setFlag(HookEastBit);
        };
        if (flags.hook().has_south())
            hookBit(flags.hook().south());
        if (flags.hook().has_east())
            hookBit(flags.hook().east());
    }
    // Brightness and color are clamped to MaxByte before they are narrowed, so a large value
    // saturates instead of wrapping.
    if (flags.has_light()) {
        setFlag(LightBit);
        m_light.intensity = static_cast<uint8_t>(clamped(flags.light().brightness(), appearance_bounds::MaxByte));
        m_light.color = static_cast<uint8_t>(clamped(flags.light().color(), appearance_bounds::MaxByte));
    }
    if (flags.has_shift()) {
        setFlag(DisplacementBit);
        // As an int, a shift from 2^31 on would turn negative and overflow the draw offsets.
        m_displacement = Point(static_cast<int>(clamped(flags.shift().x(), appearance_bounds::MaxShift)),
                               static_cast<int>(clamped(flags.shift().y(), appearance_bounds::MaxShift)));
    }
    if (flags.has_height()) {
        setFlag(ElevationBit);
        m_elevation = static_cast<uint8_t>(clamped(flags.height().elevation(), appearance_bounds::MaxByte));
    }
    if (flags.has_automap()) {
        setFlag(MinimapColorBit);
        m_minimapColor = static_cast<uint8_t>(flags.automap().color());
    }
    if (flags.has_lenshelp()) {
        setFlag(LensHelpBit);
        m_lensHelp = static_cast<uint8_t>(flags.lenshelp().id());
    }
    if (flags.has_clothes()) {
        setFlag(ClothBit);
        m_clothSlot = static_cast<uint8_t>(flags.clothes().slot());
    }
    if (flags.has_market()) {
        setFlag(MarketBit);
        // The market data may copy the type's name, so it relies on unserializeAppearance having
        // set the name before it calls applyAppearanceFlags.
        applyMarketFlags(flags);
    }
    if (flags.has_default_action())
        m_defaultAction = static_cast<PLAYER_ACTION>(flags.default_action().action());
    // Entries are appended in the order the appearance lists them. Since this code never clears
    // the list, a second application adds the entries again.
    if (flags.npcsaledata_size() > 0) {
        setFlag(NpcSaleDataBit);
        auto& sales = editDetails().npcSaleData;
        for (const auto& npc : flags.npcsaledata())
            sales.push_back({npc.name(), npc.location(), npc.sale_price(), npc.buy_price(),
                             npc.currency_object_type_id(), npc.currency_quest_flag_display_name()});
    }
    if (flags.has_cyclopediaitem())
        editDetails().cyclopediaType = flags.cyclopediaitem().cyclopedia_type();
    if (flags.has_upgradeclassification())
        editDetails().classification = static_cast<uint16_t>(flags.upgradeclassification().upgrade_classification());
    if (flags.has_skillwheel_gem()) {
        setFlag(SkillWheelGemBit);
        editDetails().skillWheelGemQualityId = flags.skillwheel_gem().gem_quality_id();
        editDetails().skillWheelGemVocationId = flags.skillwheel_gem().vocation_id();
    }
    if (flags.has_imbueable()) {
        setFlag(ImbueableBit);
        editDetails().imbueSlots = flags.imbueable().slot_count();
    }
    // Without the proficiency feature, the proficiency field is ignored entirely and its bit stays
    // clear.
    if (flags.has_proficiency() && g_game.getFeature(FeatureItemProficiencies)) {
        setFlag(ProficiencyBit);
        editDetails().proficiencyId = flags.proficiency().proficiency_id();
    }
    // Vocation ids are appended as they are, unlike the market's profession list, which is folded
    // into a bitmask.
    for (const int vocation : flags.restrict_to_vocation())
        editDetails().restrictVocation.push_back(static_cast<uint32_t>(vocation));
    if (flags.has_minimum_level())
        editDetails().minimumLevel = flags.minimum_level();
    // A weapon type with no matching case becomes category 0.
    if (flags.has_weapon_type())
        editDetails().weaponType = weaponCategory(flags.weapon_type());
}

// Fills the market record from the appearance. Where the market name comes from depends on the
// overlay-only feature.
void ThingType::applyMarketFlags(const pb::AppearanceFlags& flags)
{
    const pb::AppearanceFlagMarket& market = flags.market();
    MarketData& data = editDetails().marketData;
    data.category = static_cast<uint8_t>(market.category());
    data.tradeAs = static_cast<uint16_t>(market.trade_as_object_id());
    data.showAs = static_cast<uint16_t>(market.show_as_object_id());
    // Without overlay-only, the market name copies the type's own name, whatever the market field
    // says. With overlay-only, the appearance's market name only fills a name that is still empty.
    if (!g_game.getFeature(FeatureOverlayOnly))
        data.name = details().name;
    else if (data.name.empty() && !market.name().empty())
        data.name = market.name();
    // Each profession p above 0 sets bit p-1. For example, professions 1 and 3 give 0b101, which
    // is 5. Zero and negative values are skipped.
    for (const int profession : market.restrict_to_profession()) {
        if (profession > 0)
            data.restrictVocation |= static_cast<uint16_t>(1u << (profession - 1));
    }
    data.requiredLevel = static_cast<uint16_t>(market.minimum_level());
}

// Reads the overlay-only feature and the sprite size once, so one load object can serve a whole
// batch of appearances without looking them up again.
ThingType::AppearanceLoad::AppearanceLoad()
    : overlayOnly(g_game.getFeature(FeatureOverlayOnly)), spriteSize(g_gameConfig.getSpriteSize())
{
}

// Decides whether the sheets' id ranges overlap, because the cache in findSheetCell holds only
// when each id belongs to a single sheet.
ThingType::AppearanceLoad::AppearanceLoad(const std::vector<SpriteSheetPtr>& sheets) : AppearanceLoad()
{
    std::vector<std::pair<int, int>> ranges;
    ranges.reserve(sheets.size());
    for (const SpriteSheetPtr& sheet : sheets)
        ranges.emplace_back(sheet->firstId, sheet->lastId);
    // Once the ranges are sorted by first id, only neighbours need comparing. For example, [1,100]
    // and [101,200] are disjoint, while [1,100] and [100,150] overlap because 100 <= 100.
    std::sort(ranges.begin(), ranges.end());
    m_sheetsDisjoint = std::adjacent_find(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) {
                           return b.first <= a.second;
                       }) == ranges.end();
}

// Gives the cell size of the sheet that holds sprite id. It reuses the last sheet's range when the
// ranges are disjoint and otherwise asks g_spriteAppearances. It returns false, leaving cell
// unchanged, when no sheet is found.
bool ThingType::AppearanceLoad::findSheetCell(int id, Size& cell)
{
    // With overlapping sheets, an id inside the cached range might belong to another sheet, so the
    // cache is skipped.
    if (m_sheetsDisjoint && id >= m_lastFirstId && id <= m_lastLastId) {
        cell = m_lastCell;
        return true;
    }
    bool loading = false;
    const SpriteSheetPtr sheet = g_spriteAppearances.getSheetBySpriteId(id, loading, false);
    if (!sheet)
        return false;
    m_lastFirstId = sheet->firstId;
    m_lastLastId = sheet->lastId;
    m_lastCell = sheet->getSpriteSize();
    cell = m_lastCell;
    return true;
}

// A single appearance gets its own load state, which reads the features afresh on each call.
void ThingType::unserializeAppearance(uint16_t id, ThingCategory category, const pb::Appearance& appearance)
{
    AppearanceLoad load;
    unserializeAppearance(id, category, appearance, load);
}

void ThingType::unserializeAppearance(uint16_t id, ThingCategory category, const pb::Appearance& appearance,
                                      AppearanceLoad& load)
{
    // Identity is set before anything else, so that a throw later on still leaves the id and
    // category filled in.
    m_null = false;
    m_id = id;
    m_category = category;
    // Most types have no name: they keep no details for an empty one.
    if (!appearance.name().empty())
        editDetails().name = appearance.name();
    if (!appearance.description().empty())
        editDetails().description = appearance.description();

    applyAppearanceFlags(appearance.flags());
    // In overlay-only mode the appearance contributes only its name, description and flags. The
    // frames, sizes and sprites already on the type stay untouched.
    if (load.overlayOnly)
        return;

    // This is reset because each group adds its phases to the total below.
    m_animationPhases = 0;
    const int spriteSize = load.spriteSize;
    // The ids of several groups in one piece of the type's pool (the pool does not reuse what a list frees
    // when it grows); a group that fails its checks throws below.
    if (appearance.frame_group_size() > 1) {
        uint64_t allFrames = 0;
        for (const pb::FrameGroup& frameGroup : appearance.frame_group()) {
            const pb::SpriteInfo& info = frameGroup.sprite_info();
            allFrames += uint64_t{static_cast<uint8_t>(info.pattern_width())} *
                         static_cast<uint8_t>(info.pattern_height()) * static_cast<uint8_t>(info.pattern_depth()) *
                         static_cast<uint8_t>(info.layers()) *
                         static_cast<uint8_t>(std::max(1, info.animation().sprite_phase_size()));
        }
        m_spritesIndex.reserve(static_cast<size_t>(std::min<uint64_t>(allFrames, MaxSpritesPerType)));
    }
    // Items have one group and outfits three: no heap allocation per type.
    absl::InlinedVector<FrameGroup, 4> groups;
    // Each group overwrites the type's pattern counts, layers and opacity, so the last group's
    // shape stands until widenAppearanceGroups replaces it.
    for (const pb::FrameGroup& frameGroup : appearance.frame_group()) {
        const auto groupType = frameGroup.fixed_frame_group();
        const pb::SpriteInfo& info = frameGroup.sprite_info();
        FrameGroup group{};
        group.patternX = countOf(info.pattern_width(), appearance, category, "pattern_width");
        group.patternY = countOf(info.pattern_height(), appearance, category, "pattern_height");
        group.patternZ = countOf(info.pattern_depth(), appearance, category, "pattern_depth");
        group.layers = countOf(info.layers(), appearance, category, "layers");
        // An animation with no phase entries still counts as one phase.
        group.phases = countOf(static_cast<uint64_t>(std::max(1, info.animation().sprite_phase_size())), appearance,
                               category, "sprite_phase count");
        // This is the group's offset into m_spritesIndex. widenAppearanceGroups uses it to find
        // the group's own sprites.
        group.firstSprite = m_spritesIndex.size();
        m_numPatternX = group.patternX;
        m_numPatternY = group.patternY;
        m_numPatternZ = group.patternZ;
        m_layers = group.layers;
        m_opaque = info.is_opaque() ? 1 : 0;
        // The phases of all groups are summed and must still fit the count limit. Otherwise, for
        // example, two groups near the limit could wrap the 8-bit total.
        m_animationPhases = countOf(uint64_t{m_animationPhases} + group.phases, appearance, category,
                                    "sprite_phase count of all frame groups");

        const uint64_t count = group.frames();
        // The limit covers the ids of all groups read so far, not just this group.
        if (m_spritesIndex.size() + count > MaxSpritesPerType)
            throw stdext::exception("a thing type has more than 4096 sprites");
        // Too few ids throws. Any ids beyond count are ignored, because only count ids are copied.
        if (static_cast<size_t>(info.sprite_id_size()) < count)
            throw stdext::exception("thing type {} ({}) has {} sprite ids for {} frames", id,
                                    static_cast<int>(category), info.sprite_id_size(), count);

        Size cell;
        // The type's size is the sheet cell measured in sprites. For example, a 64x64 cell with a
        // sprite size of 32 gives 2x2. A sprite size of 0 gives 0x0 rather than dividing by zero,
        // and the last group whose first sprite has a sheet decides the size.
        if (count > 0 && load.findSheetCell(static_cast<int>(info.sprite_id(0)), cell))
            m_size = spriteSize > 0 ? Size(cell.width() / spriteSize, cell.height() / spriteSize) : Size(0, 0);

        // Only groups with at least two phases get an animator. The moving-outfit group feeds
        // m_animator and any other group feeds m_idleAnimator, with a later group of the same kind
        // replacing an earlier one.
        if (info.animation().sprite_phase_size() >= 2) {
            auto animator = std::make_unique<Animator>();
            animator->unserializeAppearance(info.animation());
            if (groupType == pb::FIXED_FRAME_GROUP_OUTFIT_MOVING)
                m_animator = std::move(animator);
            else
                m_idleAnimator = std::move(animator);
        }

        m_spritesIndex.insert(m_spritesIndex.end(), info.sprite_id().begin(),
                              info.sprite_id().begin() + static_cast<std::ptrdiff_t>(count));
        groups.push_back(group);
    }

    // With one group the list already has one shape, so only multi-group types may need widening.
    if (groups.size() >= 2)
        widenAppearanceGroups(groups);
    // The sprite list and size have changed, so any textures built from the old ones are dropped.
    resetTextures();
}

// Gives every group the widest pattern and layer counts among the groups, repeating a narrower
// group's sprites to fill the gaps. Frame positions can then be computed with one shape for all
// groups.
void ThingType::widenAppearanceGroups(std::span<const FrameGroup> groups)
{
    const auto sameShape = [&](const FrameGroup& group) {
        return group.patternX == groups[0].patternX && group.patternY == groups[0].patternY &&
               group.patternZ == groups[0].patternZ && group.layers == groups[0].layers;
    };
    // When every group already shares the first group's shape, the ids are laid out consistently
    // and stay as read.
    if (std::all_of(groups.begin(), groups.end(), sameShape))
        return;

    for (const FrameGroup& group : groups) {
        m_numPatternX = std::max(m_numPatternX, group.patternX);
        m_numPatternY = std::max(m_numPatternY, group.patternY);
        m_numPatternZ = std::max(m_numPatternZ, group.patternZ);
        m_layers = std::max(m_layers, group.layers);
    }

    // Each group's phases take the widest shape: four groups each wide in another count stay small as read,
    // yet would repeat their sprites billions of times.
    const uint64_t frameShape = uint64_t{m_numPatternX} * m_numPatternY * m_numPatternZ * m_layers;
    uint64_t widened = 0;
    for (const FrameGroup& group : groups) {
        if (group.frames() == 0)
            continue;
        // The new total is checked before any allocation, so an oversized widening throws instead
        // of reserving.
        widened += frameShape * group.phases;
        if (widened > MaxSpritesPerType)
            throw stdext::exception("a thing type has more than 4096 sprites");
    }

    // The new list shares the pool allocator of m_spritesIndex.
    SpriteIdList sprites(m_spritesIndex.get_allocator());
    sprites.reserve(static_cast<size_t>(widened));
    for (const FrameGroup& group : groups) {
        // A group without layers or patterns has no sprite to repeat.
        if (group.frames() == 0)
            continue;
        // The loops run phase, z, y, x, then layer, with the layer changing fastest. This order
        // matches how the index below reads the group's own ids.
        for (int phase = 0; phase < group.phases; ++phase) {
            for (int pz = 0; pz < m_numPatternZ; ++pz) {
                for (int py = 0; py < m_numPatternY; ++py) {
                    for (int px = 0; px < m_numPatternX; ++px) {
                        for (int layer = 0; layer < m_layers; ++layer) {
                            // A coordinate past the group's own count falls back to its last
                            // value. For example, a group with patternX 1 inside a widened
                            // patternX of 2 maps px 1 to x 0, so its single column repeats.
                            const size_t l = std::min<size_t>(layer, group.layers - 1);
                            const size_t x = std::min<size_t>(px, group.patternX - 1);
                            const size_t y = std::min<size_t>(py, group.patternY - 1);
                            const size_t z = std::min<size_t>(pz, group.patternZ - 1);
                            // For a group with 2 layers and 1x1x1 patterns, phase 1 and layer 1
                            // give 1 + 2*(0 + 1*(0 + 1*(0 + 1*1))) = 3, which is the fourth id
                            // after firstSprite.
                            const size_t index =
                                l + group.layers * (x + group.patternX * (y + group.patternY * (z + group.patternZ *
                                                                                                        size_t(phase))));
                            sprites.push_back(m_spritesIndex[group.firstSprite + index]);
                        }
                    }
                }
            }
        }
    }
    // The widened list replaces the ids as read. From here the group offsets in groups no longer
    // match m_spritesIndex.
    m_spritesIndex = std::move(sprites);
}
