/*
 * Keeps a speech bubble's message queue and the text drawn for it. addMessage appends a message
 * with an expiry time, and compose rebuilds the wrapped text under the speaker header. One
 * dispatcher event, held weakly in m_updateEvent, fires at the front message's expiry and calls
 * update. update pops that message, then reschedules for the next or, when none remain, posts the
 * bubble's removal from the map. The event lambda holds a shared pointer, keeping the text alive
 * until it runs.
 */
#include "client/map/static_text.h"

#include <algorithm>

#include "app/graphical_application.h"
#include "client/map/draw_optimization.h"
#include "client/map/map.h"
#include "client/world/game_config.h"
#include "core/clamped_cast.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "graphics/font_manager.h"
#include "core/logger.h"

namespace {

const Color SpeechColor(239, 239, 0);
const Color MonsterColor(254, 101, 0);
const Color NpcTextColor(95, 247, 247);

// Yelled and the like: shown twice as long.
bool isLongMode(uint8_t mode) { return mode == 3 || mode == 35 || mode == 43; }

} // namespace

bool StaticText::addMessage(const std::string& name, uint8_t mode, const std::string& text)
{
    // Only the same speaker in the same mode joins a bubble that already holds messages.
    if (!m_messages.empty()) {
        if (name != m_name || mode != m_mode)
            return false;
        // Dropping the front also drops the message the pending event was timed for. That event is
        // cancelled, and the check below schedules one for the new front.
        if (m_messages.size() >= MaxMessages) {
            m_messages.pop_front();
            if (const auto pending = m_updateEvent.lock())
                pending->cancel();
            m_updateEvent.reset();
        }
    } else {
        m_name = name;
        m_mode = mode;
    }

    const int64_t perCharacter = g_gameConfig.getStaticDurationPerCharacter();
    // With, for instance, 75 ms per character and a 3000 ms minimum, 20 characters give max(1500,
    // 3000) = 3000 ms; a yell doubles that to 6000.
    int64_t duration = std::max<int64_t>(perCharacter * static_cast<int64_t>(text.size()),
                                         g_gameConfig.getMinStaticTextDuration());
    if (isLongMode(mode))
        duration *= 2;
    if (isApplicationOptimizing())
        duration /= 2;

    m_messages.push_back({text, g_clock.millis() + duration});
    compose();
    // An event already pending keeps its timing for the current front message.
    if (!m_updateEvent.lock())
        scheduleUpdate();
    return true;
}

void StaticText::update()
{
    if (!m_messages.empty())
        m_messages.pop_front();
    if (m_messages.empty()) {
        // The lambda's copy of self keeps the text alive until the map removes it.
        auto self = std::static_pointer_cast<StaticText>(asLuaObject());
        g_mapTextDispatcher.addEvent([self] { g_map.removeStaticText(self); });
        return;
    }
    compose();
    scheduleUpdate();
}

void StaticText::scheduleUpdate()
{
    // Time left for the front message, clamped at 0 when it has already expired.
    const auto delay = static_cast<int32_t>(m_messages.front().endTime - g_clock.millis());
    auto self = std::static_pointer_cast<StaticText>(asLuaObject());
    m_updateEvent = g_dispatcher.scheduleEvent(
        [self] {
            // Reset before update, so that an emptied bubble is left with no stale handle.
            self->m_updateEvent.reset();
            self->update();
        },
        std::max(delay, 0));
}

void StaticText::compose()
{
    std::string text;
    // The mode chooses header and colour. Monster modes get no header, and an unknown mode gets no
    // header and keeps the previous colour.
    switch (m_mode) {
        case 1:
            text = m_name + " says:\n";
            m_color = SpeechColor;
            break;
        case 2:
            text = m_name + " whispers:\n";
            m_color = SpeechColor;
            break;
        case 3:
            text = m_name + " yells:\n";
            m_color = SpeechColor;
            break;
        case 9:
        case 34:
        case 35:
        case 43:
        case 44:
            m_color = MonsterColor;
            break;
        case 10:
        case 51:
            text = m_name + " says:\n";
            m_color = NpcTextColor;
            break;
        default:
            g_logger.warning("Unknown speak type: {}", m_mode);
            break;
    }
    for (size_t i = 0; i < m_messages.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += m_messages[i].text;
    }
    m_cachedText.setText(text);
    // Lines wider than 275 pixels wrap.
    m_cachedText.wrapText(MaxTextWidth);
}

StaticText::StaticText()
{
    m_cachedText.setFont(g_gameConfig.getStaticTextFont());
    m_cachedText.setAlign(Fw::AlignCenter);
}

void StaticText::setFont(const std::string& fontName) { m_cachedText.setFont(g_fonts.getFont(fontName)); }

void StaticText::drawText(const Point& dest, const Rect& parentRect)
{
    const Size& size = m_cachedText.getTextSize();
    const float scale = g_app.getStaticTextScale();
    // Centred on dest, shifted 20/scale right, with the bottom edge 5/scale below dest. At scale 2
    // that is 10 pixels right and 2 down.
    const Point topLeft(dest.x - size.width() / 2 + stdext::clampedCast<int>(20 / scale),
                        dest.y + stdext::clampedCast<int>(5 / scale) - size.height());
    Rect rect(topLeft, size);
    // Bounding to the parent happens only at scale 1.
    if (scale == 1.0f)
        rect.bound(parentRect);
    m_cachedText.draw(rect, m_color);
}
