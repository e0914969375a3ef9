/*
 * Builds a thing's StackFacts word from its type. typeFlagsOf turns the type's properties and size
 * into tile-flag bits. Then of() adds the layer priority at bit 26 and the splash, elevation and
 * minimap-colour bits above it. ofItemType stores the word on the item, so later stack changes can
 * read it back. A null type gets a fallback word: not single-dimension, plus the creature or
 * common-item bit.
 */
#include "client/map/stack_facts.h"

#include "client/map/item.h"

namespace {

// The bits a thing's type gives the tile, apart from those its place in the stack or the game's features
// decide; the lying-corpse bit is the type's own.
uint32_t typeFlagsOf(const Thing& thing, const ThingType& type, bool creature, int layerPriority)
{
    const bool item = !creature && thing.isItem();
    const int width = type.getWidth();
    const int height = type.getHeight();
    // Ground, border, bottom and top priorities lie below CreaturePriority; a non-creature at or
    // above it counts as a common item.
    const bool stackLayer = layerPriority < Thing::CreaturePriority;
    uint32_t flags = 0;
    if (item) {
        if (type.isFullGround())
            flags |= TileFullGround;
        if (type.isNotWalkable())
            flags |= TileNotWalkable;
        if (type.isNotPathable())
            flags |= TileNotPathable;
        if (type.blockProjectile())
            flags |= TileBlockProjectile;
        if (width > 1 && height > 1)
            flags |= TileWideAndTall;
    }
    // Any size but 1 x 1, an elevation or a displacement marks the thing as not single-dimension.
    if (width != 1 || height != 1 || type.hasElevation() || type.hasDisplacement())
        flags |= TileNotSingleDimension;
    if (type.hasDisplacement())
        flags |= TileHasDisplacement;
    // A creature's light is asked of the creature, whose light can change; an item's light comes
    // from its type.
    if (creature ? thing.hasLight() : type.hasLight())
        flags |= TileHasLight;
    if (height > 1)
        flags |= TileTall;
    if (width > 1)
        flags |= TileWide;
    if (height > 2)
        flags |= TileVeryTall;
    if (width > 2)
        flags |= TileVeryWide;
    if (creature)
        flags |= TileHasCreature;
    else if (!stackLayer)
        flags |= TileHasCommonItem;
    if (!creature) {
        if (type.isOnTop())
            flags |= TileHasTopItem;
        if (type.isOnBottom()) {
            flags |= TileHasBottomItem;
            if (type.isHookEast())
                flags |= TileHookEast;
            if (type.isHookSouth())
                flags |= TileHookSouth;
        }
        if (type.isGroundBorder()) {
            if (width == 1 && height == 1)
                flags |= TileSingleBorder;
            // Sizes adding to four, such as 2 x 2, 1 x 3 or 3 x 1, count as large borders.
            if (width + height == 4)
                flags |= TileLargeBorder;
        }
    }
    if (type.isIgnoreLook())
        flags |= TileIgnoreLook;
    if (type.isLyingCorpse())
        flags |= TileHasCorpse;
    return flags;
}

} // namespace

StackFacts StackFacts::of(const Thing& thing, const ThingType* type, bool creature)
{
    const int layerPriority = Thing::layerPriority(type, creature);
    // The layer priority fills bits 26 to 28 (PriorityMask), just above the tile flags.
    const auto priority = static_cast<uint32_t>(layerPriority) << PriorityShift;
    if (!type)
        return StackFacts(priority | TileNotSingleDimension | (creature ? TileHasCreature : TileHasCommonItem));
    uint32_t word = priority | typeFlagsOf(thing, *type, creature, layerPriority);
    if (type->isSplash())
        word |= Splash;
    if (type->hasElevation())
        word |= Elevated;
    // A minimap colour of 0 means the type gives the minimap nothing.
    if (type->getMinimapColor() != 0)
        word |= MinimapColored;
    return StackFacts(word);
}

StackFacts StackFacts::ofItemType(const Item& item)
{
    const StackFacts facts = of(item, item.getThingType(), false);
    // Keeps the word on the item so that StackFacts::of(thing) takes its cached branch next time.
    item.cacheStackFacts(facts.m_word);
    return facts;
}
