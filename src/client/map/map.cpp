#include "client/map/map.h"

#include <algorithm>

#include "client/world/game_config.h"

Map g_map;

namespace {

// Pixels between stacked animated texts.
constexpr int AnimatedTextStep = 12;

template<typename T>
bool removeFrom(std::vector<T>& list, const T& item)
{
    const auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

} // namespace

bool Map::removeThing(const ThingPtr& thing) { return false; }

void Map::addStaticText(const StaticTextPtr& text, const Position& position)
{
    for (const auto& other : m_staticTexts) {
        if (other->getPosition() == position &&
            other->addMessage(text->getName(), text->getMessageMode(), text->getFirstMessage()))
            return;
    }
    text->setPosition(position);
    m_staticTexts.push_back(text);
}

void Map::addAnimatedText(const AnimatedTextPtr& text, const Position& position)
{
    AnimatedTextPtr previous;
    for (const auto& other : m_animatedTexts) {
        if (other->getPosition() != position)
            continue;
        if (other->merge(text))
            return;
        previous = other;
    }
    if (previous) {
        const float duration = g_gameConfig.getAnimatedTextDuration();
        const auto elapsed = static_cast<float>(previous->getElapsed());
        Point offset = previous->getOffset();
        if (elapsed < duration / 4.0f)
            offset.y += static_cast<int>(AnimatedTextStep - elapsed * 48.0f / duration);
        offset.y = std::min(offset.y, AnimatedTextStep);
        text->setOffset(offset);
    }
    text->setPosition(position);
    m_animatedTexts.push_back(text);
    text->onAppear();
}

bool Map::removeStaticText(const StaticTextPtr& text) { return removeFrom(m_staticTexts, text); }

bool Map::removeAnimatedText(const AnimatedTextPtr& text) { return removeFrom(m_animatedTexts, text); }

void Map::cleanTexts()
{
    m_staticTexts.clear();
    m_animatedTexts.clear();
}
