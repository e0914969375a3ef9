// UIProgressRect: a progress value drawn as a clock wipe over the padding rect, in the background colour,
// swept from twelve o'clock clockwise. A countdown of a set duration advances it every 100 ms, writes the
// remaining time into the widget text and tells scripts "onProgressUpdate"(percent, remaining, elapsed)
// and "onProgressFinish"(). While a countdown runs its pending tick keeps the widget alive.
//
// Threads: the logic thread (ticks are dispatcher events); drawSelf while the foreground-UI pool is
// prepared, the logic thread waiting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/event_dispatcher.h"
#include "ui/ui_widget.h"

class UIProgressRect : public UIWidget
{
public:
    static constexpr int TickMillis = 100;

    ~UIProgressRect() override;
    static std::shared_ptr<UIProgressRect> create() { return std::make_shared<UIProgressRect>(); }

    void drawSelf(DrawPoolType drawPane) override;

    // Clamped to 0..100.
    void setPercent(float percent);
    float getPercent() const { return m_percent; }
    // A running countdown uses it from its next tick.
    void setDuration(uint32_t millis) { m_duration = millis; }
    uint32_t getDuration() const { return m_duration; }
    // Restarts from 0; a duration of 0 finishes at once.
    void start();
    // Keeps the percent and the text.
    void stop();
    void showTime(bool show);
    void showProgress(bool show);
    void setPercentReverse(bool reverse);
    bool isPercentReverse() const { return m_percentReverse; }
    uint32_t getTimeElapsed() const;

    // "12s", "2.5s", "0.40s"; empty for 0.
    static std::string formatRemaining(uint32_t millis);

protected:
    void onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode) override;

private:
    void updateProgress();
    void scheduleNextUpdate();
    void updateTimeText(uint32_t millis);
    uint32_t elapsedSinceStart() const;
    void drawWipe() const;

    float m_percent{0.0f};
    ScheduledEventPtr m_updateEvent;
    uint32_t m_duration{0};
    uint32_t m_elapsed{0};
    int64_t m_startTime{0};
    bool m_showTime{true};
    bool m_showProgress{true};
    bool m_running{false};
    bool m_percentReverse{false};
};

using UIProgressRectPtr = std::shared_ptr<UIProgressRect>;
