// A short rising text over the map, such as a damage number: it floats up and fades within the configured
// animated-text duration, and a young numeric text of the same colour at the same place takes a new number
// as a sum. Held by the map's text list (shared pointer); logic thread only.
#pragma once

#include <memory>
#include <string>

#include "client/world/position.h"
#include "core/color.h"
#include "core/point.h"
#include "core/rect.h"
#include "core/timer.h"
#include "graphics/cached_text.h"
#include "lua/lua_object.h"

class AnimatedText;
using AnimatedTextPtr = std::shared_ptr<AnimatedText>;

class AnimatedText : public LuaObject
{
public:
    // In the configured animated-text font, left-aligned.
    AnimatedText();
    AnimatedText(const std::string& text, const Color& color);

    const std::string& getText() const { return m_cachedText.getText(); }
    const CachedText& getCachedText() const { return m_cachedText; }
    const Color& getColor() const { return m_color; }
    const Point& getOffset() const { return m_offset; }
    void setOffset(const Point& offset) { m_offset = offset; }
    int64_t getElapsed() const { return m_animationTimer.ticksElapsed(); }

    // Restarts the animation and schedules the removal from the map after the configured duration.
    void onAppear();
    // Adds `other`'s number to this young text of the same colour and font; false when either is not a
    // number.
    bool merge(const AnimatedTextPtr& other);

    // Rising and, in the last sixth of its life, fading; only while wholly inside visibleRect. Draw
    // preparation.
    void drawText(const Point& dest, const Rect& visibleRect);

    void setPosition(const Position& position) { m_position = position; }
    const Position& getPosition() const { return m_position; }

private:
    Color m_color;
    Timer m_animationTimer;
    CachedText m_cachedText;
    Point m_offset{0, 0};
    Position m_position;
};
