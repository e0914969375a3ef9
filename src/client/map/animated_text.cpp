#include "client/map/animated_text.h"

#include <charconv>
#include <optional>

#include "client/map/draw_optimization.h"
#include "client/map/map.h"
#include "client/world/game_config.h"
#include "core/event_dispatcher.h"

namespace {

// Digits with an optional leading minus; empty and a lone minus read as 0. Too long a number is no number.
std::optional<int64_t> readNumber(const std::string& text)
{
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
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

void AnimatedText::onAppear()
{
    m_animationTimer.restart();
    int32_t duration = g_gameConfig.getAnimatedTextDuration();
    if (isApplicationOptimizing())
        duration >>= 1;
    auto self = std::static_pointer_cast<AnimatedText>(asLuaObject());
    g_mapTextDispatcher.scheduleEvent([self] { g_map.removeAnimatedText(self); }, duration);
}

bool AnimatedText::merge(const AnimatedTextPtr& other)
{
    if (other->m_color.rgba() != m_color.rgba())
        return false;
    if (static_cast<float>(m_animationTimer.ticksElapsed()) > g_gameConfig.getAnimatedTextDuration() / 2.5f)
        return false;
    const auto mine = readNumber(m_text);
    const auto theirs = readNumber(other->m_text);
    if (!mine || !theirs)
        return false;
    m_text = std::to_string(*mine + *theirs);
    return true;
}
