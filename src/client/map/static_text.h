// A speech bubble over the map: up to eleven consecutive messages of one speaker in one message mode,
// headed by the speaker's name and the mode's word, each expiring after a time that grows with its
// length; the empty bubble takes itself off the map. Tiles and creatures also keep one for their labels.
// Held by the map's text list (shared pointer); logic thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "client/world/position.h"
#include "core/color.h"
#include "core/event_dispatcher.h"
#include "core/point.h"
#include "core/rect.h"
#include "graphics/cached_text.h"
#include "lua/lua_object.h"

class StaticText : public LuaObject
{
public:
    // Widest a bubble's line may be before it wraps.
    static constexpr int MaxTextWidth = 275;

    // In the configured static-text font, centred.
    StaticText();

    // Most messages a bubble shows; the next drops the oldest.
    static constexpr size_t MaxMessages = 11;

    // False for another speaker or mode than the messages held.
    bool addMessage(const std::string& name, uint8_t mode, const std::string& text);

    // Replaces the shown text directly (labels, typing texts).
    void setText(const std::string& text) { m_cachedText.setText(text); }
    const std::string& getText() const { return m_cachedText.getText(); }
    // The font of that name; an unknown name gives the default font.
    void setFont(const std::string& fontName);
    const BitmapFontPtr& getFont() const { return m_cachedText.getFont(); }
    const CachedText& getCachedText() const { return m_cachedText; }
    void setColor(const Color& color) { m_color = color; }
    const Color& getColor() const { return m_color; }

    const std::string& getName() const { return m_name; }
    uint8_t getMessageMode() const { return m_mode; }
    size_t getMessageCount() const { return m_messages.size(); }
    bool hasMessages() const { return !m_messages.empty(); }
    // The first message's text, empty without one.
    std::string getFirstMessage() const { return m_messages.empty() ? std::string() : m_messages.front().text; }

    void setPosition(const Position& position) { m_position = position; }
    const Position& getPosition() const { return m_position; }

    // Above and right of dest (the speaker's point); at text scale 1 kept inside parentRect. Draw preparation.
    void drawText(const Point& dest, const Rect& parentRect);

private:
    struct Message
    {
        std::string text;
        int64_t endTime;
    };

    void update();
    void scheduleUpdate();
    void compose();

    std::deque<Message> m_messages;
    std::string m_name;
    uint8_t m_mode{0};
    Color m_color;
    CachedText m_cachedText;
    // Weak: the pending event holds this text, and the dispatcher owns the event.
    std::weak_ptr<ScheduledEvent> m_updateEvent;
    Position m_position;
};

using StaticTextPtr = std::shared_ptr<StaticText>;
