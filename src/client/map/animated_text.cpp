/*
 * Implements AnimatedText, the rising map text. The constructors set the configured font, left
 * alignment, text and colour. onAppear restarts the animation timer and queues the text's removal
 * from the map on the map-text dispatcher. merge folds a newer numeric text into this one while it
 * is young. drawText works out the position and fade from the elapsed ticks on every draw, so no
 * per-frame state is stored beyond the timer.
 */
#include "client/map/animated_text.h"

#include <charconv>
#include <optional>

#include "client/map/draw_optimization.h"
#include "client/map/map.h"
#include "app/graphical_application.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/clamped_cast.h"
#include "core/event_dispatcher.h"

namespace {

// Animated texts drift sideways as they rise.
constexpr Vtr::GameFeature GameDiagonalAnimatedText = 34;

// Digits with an optional leading minus; empty and a lone minus read as 0. Too long a number is no number.
std::optional<int64_t> readNumber(const std::string& text)
{
    // Parses with from_chars into a signed 64-bit value, then applies the sign itself. "-15" reads
    // as -15; "1a" and "+5" both give nullopt.
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative)
        digits.remove_prefix(1);
    if (digits.empty())
        return 0;
    if (digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports result_out_of_range for numbers above the int64 maximum, such as a
    // 20-digit string. A stop before the end of the digits also rejects.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

AnimatedText::AnimatedText()
{
    m_cachedText.setFont(g_gameConfig.getAnimatedTextFont());
    m_cachedText.setAlign(Fw::AlignLeft);
}

AnimatedText::AnimatedText(const std::string& text, const Color& color) : AnimatedText()
{
    m_color = color;
    m_cachedText.setText(text);
}

void AnimatedText::onAppear()
{
    m_animationTimer.restart();
    int32_t duration = g_gameConfig.getAnimatedTextDuration();
    // When the application is optimizing, texts live half as long: a configured 1000 ticks becomes
    // 500.
    if (isApplicationOptimizing())
        duration >>= 1;
    // The event captures a shared pointer to the text, so it stays alive until the map drops it,
    // even if nothing else holds it by then.
    auto self = std::static_pointer_cast<AnimatedText>(asLuaObject());
    g_mapTextDispatcher.scheduleEvent([self] { g_map.removeAnimatedText(self); }, duration);
}

bool AnimatedText::merge(const AnimatedTextPtr& other)
{
    // Merging needs the same RGBA value and the same font. A text of another colour never combines
    // with this one.
    if (other->m_color.rgba() != m_color.rgba() || other->m_cachedText.getFont() != m_cachedText.getFont())
        return false;
    // Only a young text absorbs another. With a duration of 1000, merging stops once 400 ticks
    // have elapsed.
    if (static_cast<float>(m_animationTimer.ticksElapsed()) > g_gameConfig.getAnimatedTextDuration() / 2.5f)
        return false;
    const auto mine = readNumber(m_cachedText.getText());
    const auto theirs = readNumber(other->m_cachedText.getText());
    if (!mine || !theirs)
        return false;
    // The sum replaces this text. "12" merged with "30" gives "42", and "-" merged with "5" gives
    // "5", because a lone minus reads as 0. The other text's position and timer play no part.
    m_cachedText.setText(std::to_string(*mine + *theirs));
    return true;
}

void AnimatedText::drawText(const Point& dest, const Rect& visibleRect)
{
    const Size& size = m_cachedText.getTextSize();
    const int w = size.width();
    const int h = size.height();
    const float duration = g_gameConfig.getAnimatedTextDuration();
    const float t = static_cast<float>(m_animationTimer.ticksElapsed());
    const float s = g_app.getAnimatedTextScale();

    // Centres the text on dest, 24/s to the right. With s = 1, w = 20 and dest.x = 100, x = 24 -
    // 10 + 100 = 114.
    int x = stdext::clampedCast<int>(24 / s - w * 0.5f + dest.x);
    if (g_game.getFeature(GameDiagonalAnimatedText))
        x = stdext::clampedCast<int>(x - (8 * s * t * t / (duration * duration) + 4 * s * t / duration));
    x += m_offset.x;
    // The text rises 48·s pixels over its life. With s = 1 and dest.y = 200, it starts at 208 and
    // ends at 160.
    int y = stdext::clampedCast<int>(8 / s - 48 * s * t / duration + dest.y) + m_offset.y;

    // All four corners must lie in visibleRect. A text cut by the edge is skipped whole instead of
    // clipped.
    const bool inside = visibleRect.contains(Point(x, y)) && visibleRect.contains(Point(x + w - 1, y)) &&
                        visibleRect.contains(Point(x, y + h - 1)) && visibleRect.contains(Point(x + w - 1, y + h - 1));
    if (!inside)
        return;
    if (s != 1.0f) {
        // x - x·(1 - 1/s) equals x/s. Positions are divided by the scale after the visibility
        // test, so with s = 2 a point at 200 draws at 100.
        x = stdext::clampedCast<int>(x - x * (1 - 1 / s));
        y = stdext::clampedCast<int>(y - (1 - 1 / s) * y);
    }
    Color color = m_color;
    // The fade starts at duration/1.2. For a duration of 1200, alpha falls linearly from 1 at t =
    // 1000 to 0.5 at t = 1100.
    const float fadeStart = duration / 1.2f;
    if (t > fadeStart)
        color.setAlphaF(1 - (t - fadeStart) / (duration - fadeStart));
    m_cachedText.draw(Rect(x, y, w, h), color);
}
