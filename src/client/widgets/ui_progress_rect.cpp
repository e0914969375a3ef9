/*
 * Implements a countdown shown as a clockwise wipe. start records the clock time. updateProgress
 * recomputes the elapsed time, percent and optional remaining-time text, and calls the script's
 * onProgressUpdate. It then either schedules itself again after TickMillis through the dispatcher,
 * or stops and calls onProgressFinish. m_updateEvent holds the single pending tick; stop cancels
 * it and freezes m_elapsed at the duration or less. drawSelf puts the wipe under the image,
 * border, icon and text.
 */
#include "client/widgets/ui_progress_rect.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "core/clamped_cast.h"
#include "core/clock.h"
#include "core/event_dispatcher.h"
#include "core/vtml_node.h"
#include "graphics/draw_pool_manager.h"
#include "ui/interface_repaint.h"

UIProgressRect::~UIProgressRect()
{
    // Any pending tick is cancelled with the widget.
    if (m_updateEvent)
        m_updateEvent->cancel();
}

void UIProgressRect::setPercent(float percent)
{
    // The percent is clamped first, so 120 stores 100 and a repeated value causes no repaint.
    percent = std::clamp(percent, 0.0f, 100.0f);
    if (percent == m_percent)
        return;
    m_percent = percent;
    markForRepaint();
}

uint32_t UIProgressRect::elapsedSinceStart() const
{
    // A clock reading before the start counts as 0. The result is capped at the duration, and the
    // difference is taken in 64 bits.
    const int64_t since = std::max<int64_t>(g_clock.millis() - m_startTime, 0);
    return static_cast<uint32_t>(std::min<int64_t>(m_duration, since));
}

uint32_t UIProgressRect::getTimeElapsed() const
{
    // While running, the value comes live from the clock; otherwise it is the frozen value, capped
    // at the duration.
    return m_running ? elapsedSinceStart() : std::min(m_duration, m_elapsed);
}

void UIProgressRect::start()
{
    // Stopping first drops a pending tick, so a restart never leaves two countdowns.
    stop();
    // A zero duration finishes at once with percent 100 and 0 remaining and 0 elapsed, and no tick
    // is scheduled.
    if (m_duration == 0) {
        setPercent(100.0f);
        if (m_showTime)
            setText("");
        callLuaField("onProgressUpdate", 100.0f, 0, 0);
        callLuaField("onProgressFinish");
        return;
    }
    m_running = true;
    m_startTime = g_clock.millis();
    m_elapsed = 0;
    setPercent(0.0f);
    if (m_showTime)
        setText("");
    // The first update runs now, at 0 elapsed, and schedules the next tick.
    updateProgress();
}

void UIProgressRect::stop()
{
    if (m_updateEvent) {
        m_updateEvent->cancel();
        m_updateEvent.reset();
    }
    if (m_running) {
        // The frozen elapsed time never exceeds the duration.
        m_elapsed = std::min(m_elapsed, m_duration);
        m_running = false;
    }
}

void UIProgressRect::updateProgress()
{
    if (!m_running)
        return;
    m_elapsed = elapsedSinceStart();
    // Example: duration 2000 and elapsed 500 give 25 percent.
    setPercent(m_duration == 0 ? 100.0f : static_cast<float>(m_elapsed) * 100.0f / static_cast<float>(m_duration));
    const uint32_t remaining = m_duration > m_elapsed ? m_duration - m_elapsed : 0;
    if (m_showTime)
        updateTimeText(remaining);
    // The script may stop, restart or destroy the countdown from its handler.
    const auto self = std::static_pointer_cast<UIProgressRect>(shared_from_this());
    // The local pointer keeps the widget alive through the handler. If the handler stopped the
    // countdown, or restarted it so that a tick is already pending, this update schedules nothing
    // more.
    callLuaField("onProgressUpdate", m_percent, remaining, m_elapsed);
    if (!m_running || m_updateEvent)
        return;
    // Once elapsed reaches the duration, the countdown is stopped before onProgressFinish, so the
    // finish handler sees it as not running.
    if (m_elapsed < m_duration) {
        scheduleNextUpdate();
    } else {
        stop();
        callLuaField("onProgressFinish");
    }
}

void UIProgressRect::scheduleNextUpdate()
{
    const auto self = std::static_pointer_cast<UIProgressRect>(shared_from_this());
    m_updateEvent = g_dispatcher.scheduleEvent(
        [self] {
            // The handle is cleared before the update, because updateProgress does not schedule
            // while a tick is pending.
            self->m_updateEvent.reset();
            // A destroyed widget's countdown ends quietly: its scripts are gone.
            if (self->isDestroyed())
                self->stop();
            else
                self->updateProgress();
        },
        TickMillis);
}

std::string UIProgressRect::formatRemaining(uint32_t millis)
{
    // 0 gives an empty text. Otherwise 12345 ms shows as 12s, 2500 as 2.5s, and 250 as 0.25s.
    if (millis == 0)
        return {};
    const float seconds = static_cast<float>(millis) / 1000.0f;
    if (seconds >= 10.0f)
        return fmt::format("{:.0f}s", seconds);
    if (seconds >= 1.0f)
        return fmt::format("{:.1f}s", seconds);
    return fmt::format("{:.2f}s", seconds);
}

void UIProgressRect::updateTimeText(uint32_t millis)
{
    if (m_showTime)
        setText(formatRemaining(millis));
}

void UIProgressRect::showTime(bool show)
{
    if (show == m_showTime)
        return;
    m_showTime = show;
    // Hiding clears the text. Showing fills it at once only while running; otherwise the text
    // stays empty until the next start.
    if (!show)
        setText("");
    else if (m_running)
        updateTimeText(m_duration > m_elapsed ? m_duration - m_elapsed : 0);
}

void UIProgressRect::showProgress(bool show)
{
    if (show == m_showProgress)
        return;
    m_showProgress = show;
    markForRepaint();
}

void UIProgressRect::setPercentReverse(bool reverse)
{
    if (reverse == m_percentReverse)
        return;
    m_percentReverse = reverse;
    markForRepaint();
}

void UIProgressRect::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::FOREGROUND || !g_drawPool.getCurrentPool())
        return;
    // The wipe is drawn first, so the image and everything after it lies on top.
    if (m_showProgress)
        drawWipe();
    drawImage(getRect());
    drawBorder(getRect());
    drawIcon(getRect());
    drawText(getRect());
}

// Fills a fan of triangles from the centre of the padding rect in the background colour. The
// perimeter runs clockwise from the top centre in five spans: 12.5 percent for the right half of
// the top edge, then 25 percent each for the right, bottom and left edges, and 12.5 percent for
// the left half of the top edge.
void UIProgressRect::drawWipe() const
{
    const Rect r = getPaddingRect();
    const int left = r.left();
    const int top = r.top();
    const int right = r.right();
    const int bottom = r.bottom();
    const Point center((left + right) / 2, (top + bottom) / 2);
    const int width = right - left;
    const int height = bottom - top;
    // The two halves of the top edge add up to the width: width 9 gives 5 and 4.
    const int firstEdge = width - width / 2;
    const int lastEdge = width / 2;
    const float p = m_percent;
    const Color color = getBackgroundColor();

    struct Span
    {
        float start;
        float end;
        Point from;
        Point to;
    };
    const std::array<Span, 5> spans = {{
        {0.0f, 12.5f, Point(center.x, top), Point(right + 1, top)},
        {12.5f, 37.5f, Point(right + 1, top), Point(right + 1, bottom + 1)},
        {37.5f, 62.5f, Point(right + 1, bottom + 1), Point(left, bottom + 1)},
        {62.5f, 87.5f, Point(left, bottom + 1), Point(left, top)},
        {87.5f, 100.0f, Point(left, top), Point(center.x, top)},
    }};
    // The point of span i at `progress` percent past its start.
    const auto pointAt = [&](size_t i, float progress) {
        // Offsets are truncated toward zero and cast to int with clamping.
        const auto cut = [](float value) { return stdext::clampedCast<int>(std::trunc(value)); };
        switch (i) {
            case 0: return Point(center.x + cut(firstEdge * progress / 12.5f), top);
            // Example: on the right edge with height 40, progress 12.5 lands at top + 20.
            case 1: return Point(right + 1, top + cut(height * progress / 25.0f));
            case 2: return Point(right + 1 - cut(width * progress / 25.0f), bottom + 1);
            case 3: return Point(left, bottom + 1 - cut(height * progress / 25.0f));
            default: return Point(left + cut(lastEdge * progress / 12.5f), top);
        }
    };

    for (size_t i = 0; i < spans.size(); ++i) {
        const Span& span = spans[i];
        if (m_percentReverse) {
            // In reverse mode the covered part grows. Spans fully passed are filled whole, and the
            // current span is filled from its start to the point at p.
            if (p >= span.end)
                g_drawPool.addFilledTriangle(center, span.from, span.to, color);
            else if (p > span.start)
                g_drawPool.addFilledTriangle(center, span.from, pointAt(i, p - span.start), color);
        } else if (span.end > p) {
            // Whole percents: the part still to go moves in steps.
            const float whole = std::max(std::trunc(p - span.start), 0.0f);
            // Otherwise the part still to go is covered, from the current point to the span's end.
            // Spans not yet reached get whole 0 and are filled whole. Example: p = 40.7 on the
            // bottom span gives trunc(3.2) = 3, so the triangle runs from 3 percent in to the
            // bottom-left corner.
            g_drawPool.addFilledTriangle(center, pointAt(i, whole), span.to, color);
        }
    }
}

void UIProgressRect::onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    // The base style is applied first. A duration tag only stores the value; it does not restart a
    // running countdown.
    for (const VTMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "percent")
            setPercent(node->valueAs<float>());
        else if (tag == "duration")
            m_duration = static_cast<uint32_t>(node->valueAs<int>());
        else if (tag == "show-time")
            showTime(node->valueAs<bool>());
        else if (tag == "show-progress")
            showProgress(node->valueAs<bool>());
        else if (tag == "percent-reverse")
            setPercentReverse(node->valueAs<bool>());
    }
}
