// A thing of the item category: what lies on a tile, in a container or in an inventory slot. Keeps what
// the server says about this one object (count or fluid subtype, charges, tier, a duration that may count
// down, a tooltip) and picks the sprite pattern from its count, fluid or position. Shared pointer; logic
// thread only.
#pragma once

#include <memory>
#include <string>
#include <typeinfo>

#include "client/map/thing.h"
#include "client/things/thing_type_cache.h"

class DrawPool;
class Item;
using ItemPtr = std::shared_ptr<Item>;

class Item : public Thing
{
public:
    Item() : Thing(Kind::Item) {}
    // The id is kept when it names a loaded item type, else 0; the patterns are not computed yet.
    static ItemPtr create(int id);
    // Every field copied; the copy shares this item's script fields.
    ItemPtr clone();
    // Nothing but its owners' pointers tells this item from a new one: no script state, attachments or
    // subclass. An owner holding it alone may then reuse it (reuseAs) instead of making a new item.
    // Inline: a description asks it of every item its squares drop.
    bool isReusable() const
    {
        return typeid(*this) == typeid(Item) && !hasScriptState() && !hasAttachedEffects() &&
            !isHiddenByAttachedEffect() && getAttachedParticleEffects().empty() && getAttachedWidgets().empty();
    }
    // Back to the state create(id) gives a new item; what it knows of its type stays when the id does.
    void reuseAs(uint16_t id);

    void setId(uint32_t id) override;
    void onPositionChange(const Position& newPosition, const Position& oldPosition) override { updatePatterns(); }
    // Inline: through an Item the map's stack walks read it without a virtual call.
    ThingType* getThingType() const final { return m_thingType.get(m_id, ThingCategoryItem); }
    // Of the given layer with the item's own patterns and phase; the other arguments are ignored.
    int getExactSize(int layer = 0, int xPattern = 0, int yPattern = 0, int zPattern = 0,
                     int animationPhase = 0) override;
    // The sprite in the item's colour with its attached effects, then the marked (else highlighted) overlay.
    void draw(const Point& dest, bool drawThings = true, LightView* lightView = nullptr) override;
    void drawLight(const Point& dest, LightView* lightView) override;
    // draw() for the map pass of an item that shows only its still sprite, into that pool, with the type
    // the caller looked up: false, with nothing done, when draw() has to take it.
    bool drawPlainly(DrawPool& pool, const Point& dest, ThingType* type)
    {
        return showsPlainly(type) && type->drawPlainly(pool, dest, m_patternX, m_patternY, m_patternZ, m_color);
    }
    // drawPlainly without the draw, for the map pass to keep: false when drawPlainly would refuse.
    bool resolvePlainly(const DrawPool& pool, ThingType* type, ThingType::PlainDraw& draw)
    {
        return showsPlainly(type) && type->resolvePlainly(pool, m_patternX, m_patternY, m_patternZ, draw);
    }

    void setCount(int count);
    // setCount for an item about to go onto a tile from elsewhere: the move there works the patterns out.
    void setCountBeforePlacing(int count) { m_countOrSubType = static_cast<uint16_t>(count); }
    uint16_t getCountOrSubType() const { return m_countOrSubType; }
    // The count of a stackable item, else 1.
    int getCount() const;
    // The fluid of a splash or fluid container; else 1 up to version 862 and 0 above.
    int getSubType() const;

    void setCharges(uint32_t charges) { m_charges = charges; }
    uint32_t getCharges() const { return m_charges; }
    void setTier(uint8_t tier) { m_tier = tier; }
    uint8_t getTier() const { return m_tier; }
    void setTooltip(const std::string& tooltip) { m_tooltip = tooltip; }
    const std::string& getTooltip() const { return m_tooltip; }
    void setColor(const Color& color)
    {
        m_color = color;
        onLookChange();
    }
    const Color& getColor() const { return m_color; }

    void setDurationTime(uint32_t seconds);
    uint32_t getDurationTime() const;
    // Counting down fixes the end from the stored seconds; stopping keeps the whole seconds left.
    void setCountingDown(bool countingDown);
    bool isCountingDown() const { return m_countingDown; }

    // The tile's summary of this item's type (StackFacts: its share of the tile's flag word and its place in
    // the stack), kept while the type stays (no new id, no change of the thing types): a tile asks it of
    // every item of its stack on each change.
    bool getCachedStackFacts(uint32_t& facts) const
    {
        if (m_stackFactsGeneration != g_things.getGeneration())
            return false;
        facts = m_stackFacts;
        return true;
    }
    void cacheStackFacts(uint32_t facts) const
    {
        m_stackFacts = facts;
        m_stackFactsGeneration = g_things.getGeneration();
    }

    int getClothSlot() const;
    int calculateAnimationPhase() const;
    void updatePatterns();

private:
    // Nothing but the still sprite of the item's type shows.
    bool showsPlainly(const ThingType* type) const
    {
        return type && m_plainLook && m_drawable && m_id > 0 && m_color.aF() > 0.003f && !isHiddenByAttachedEffect() &&
            !hasAttachedEffects() && getAttachedParticleEffects().empty() && type->getAnimationPhases() <= 1;
    }
    // calculateAnimationPhase for a type already looked up.
    int animationPhase(const ThingType& type) const;

    // Tiles ask the type of each item they hold many times per change; first, to share a cache line with
    // the id. The tile's summary of the type next, read on each change; then the colour: the map pass reads
    // it with the type for every item it draws.
    ThingTypeCache m_thingType;
    // 0: nothing kept (the catalogue's generations start at 1).
    mutable uint32_t m_stackFactsGeneration{0};
    mutable uint32_t m_stackFacts{0};
    Color m_color;
    uint16_t m_countOrSubType{0};
    uint32_t m_durationTime{0};
    int64_t m_durationEnd{0};
    bool m_countingDown{false};
    uint32_t m_charges{0};
    uint8_t m_tier{0};
    std::string m_tooltip;
};
