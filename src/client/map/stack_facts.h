// What a tile's stack changes need of one thing, in one word: its share of the tile's flag word and, above
// the flag bits, where it stacks, whether it raises the things above it and what the minimap takes of it.
// An item keeps its word while its type stays (Item::getCachedStackFacts), so that a stack change reads
// the items of the stack and not their types.
#pragma once

#include <cstdint>

#include "client/map/item.h"
#include "client/map/tile.h"

class StackFacts
{
public:
    // The bits of the word that are tile flags.
    static constexpr uint32_t TileFlagBits = (TileHasCorpse << 1) - 1;

    // Worked out from the thing's type (null: the id has none). A creature's outfit and light change, so
    // its facts are worked out on each ask.
    static StackFacts of(const Thing& thing, const ThingType* type, bool creature);
    // An item's kept word, worked out again when the thing types changed since; a creature's facts.
    // Inline: asked of every thing of a stack on each change.
    [[gnu::always_inline]] static StackFacts of(const Thing& thing)
    {
        if (!thing.isItem())
            return of(thing, thing.getThingType(), thing.isCreature());
        const Item& item = static_cast<const Item&>(thing);
        uint32_t word;
        return item.getCachedStackFacts(word) ? StackFacts(word) : ofItemType(item);
    }

    // Its bits of the tile's flag word, apart from those its place in the stack or the game's features set.
    uint32_t tileFlags() const { return m_word & TileFlagBits; }
    // Thing::stackPriority; splashesFirst is Thing::splashesStackFirst() of now.
    int priority(bool splashesFirst) const
    {
        return splashesFirst && (m_word & Splash) ? 0 : static_cast<int>((m_word & PriorityMask) >> PriorityShift);
    }
    // The type has an elevation.
    bool isElevated() const { return (m_word & Elevated) != 0; }
    // A ground, which the minimap takes for the square's when it lies at the stack's bottom.
    bool isMinimapGround() const { return (m_word & PriorityMask) == 0; }
    // A ground, border, on-bottom or on-top item with a minimap colour: a source of the square's colour.
    bool isMinimapColorSource() const { return (m_word & MinimapColored) && (m_word & PriorityMask) < CommonPriority; }

private:
    static constexpr uint32_t PriorityShift = 26;
    static constexpr uint32_t PriorityMask = 7u << PriorityShift;
    // The first priority above the stack layers (ground 0, border 1, bottom 2, top 3).
    static constexpr uint32_t CommonPriority = uint32_t{Thing::CreaturePriority} << PriorityShift;
    static constexpr uint32_t Splash = 1u << 29;
    static constexpr uint32_t Elevated = 1u << 30;
    static constexpr uint32_t MinimapColored = 1u << 31;
    static_assert((TileFlagBits & (PriorityMask | Splash | Elevated | MinimapColored)) == 0,
                  "the facts above the tile flags overlap them");

    explicit StackFacts(uint32_t word) : m_word(word) {}
    // Works an item's facts out and keeps them with it.
    static StackFacts ofItemType(const Item& item);

    uint32_t m_word;
};
