// The game world's map (`g_map`): for now what the map objects call on it, its central position, the
// removal of a thing and the lists of static and animated texts; tiles, floors, creatures and missiles
// come with the map itself. Logic thread only (the text removals arrive through the map-text dispatcher).
#pragma once

#include <vector>

#include "client/map/animated_text.h"
#include "client/map/static_text.h"
#include "client/map/thing.h"
#include "client/world/position.h"

class Map
{
public:
    void setCentralPosition(const Position& position) { m_centralPosition = position; }
    const Position& getCentralPosition() const { return m_centralPosition; }

    // Takes the thing off the map; false when the map does not hold it (a map without tiles holds none).
    bool removeThing(const ThingPtr& thing);

    // Offers the text's message to the bubbles already at the position; appends it when none takes it.
    void addStaticText(const StaticTextPtr& text, const Position& position);
    // Merges the text into one at the position, or appends it stacked above the youngest there.
    void addAnimatedText(const AnimatedTextPtr& text, const Position& position);
    // False when the map does not hold that text.
    bool removeStaticText(const StaticTextPtr& text);
    bool removeAnimatedText(const AnimatedTextPtr& text);
    void cleanTexts();

    const std::vector<StaticTextPtr>& getStaticTexts() const { return m_staticTexts; }
    const std::vector<AnimatedTextPtr>& getAnimatedTexts() const { return m_animatedTexts; }

private:
    std::vector<StaticTextPtr> m_staticTexts;
    std::vector<AnimatedTextPtr> m_animatedTexts;
    Position m_centralPosition;
};

extern Map g_map;
