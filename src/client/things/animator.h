// The phase timing of one animated frame group of a thing type: phase count, per-phase durations (fixed or
// random between a minimum and a maximum), loop mode and start phase. Owned by its ThingType and shared by
// every thing of that type, so all of them show the same phase unless a caller keeps its own timer
// (getPhaseAt).
//
// getPhase runs on the draw-preparation threads without a lock: the fields are small values and a phase
// computed twice in one frame gives the same or a neighbouring phase. The readers fill an animator before
// the type is published.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class FileStream;
class Timer;

namespace vantor::protobuf::appearances {
class SpriteAnimation;
}

class Animator
{
public:
    // (minimum, maximum) milliseconds of one phase.
    using PhaseDuration = std::pair<uint16_t, uint16_t>;

    // Reads a dat animation description for a group of `phaseCount` phases; throws stdext::exception when the
    // stream ends early.
    void unserialize(int phaseCount, FileStream& fin);
    // Takes an appearance's animation; phases without any duration borrow the first timed phase's.
    void unserializeAppearance(const vantor::protobuf::appearances::SpriteAnimation& animation);

    // The phase to draw now, advancing by the clock.
    int getPhase();
    // The phase for a caller's own timer; restarts the timer once it is past the last phase.
    int getPhaseAt(Timer& timer, float speed) const;
    // Places the animation by the clock: the phase whose slot of the summed durations holds the clock.
    void calculateSynchronous();
    // The phases' maxima summed in 16 bits, times the loop count when that is positive.
    int getTotalDuration() const;

    int getAnimationPhases() const { return m_phaseCount; }
    const std::vector<PhaseDuration>& getPhaseDurations() const { return m_phaseDurations; }
    bool isAsync() const { return m_async; }
    int getLoopCount() const { return m_loopCount; }
    int getLoopValue() const { return m_loopValue; }
    int getStartPhase() const { return m_startPhase; }
    int getCurrentPhase() const { return m_currentPhase; }
    int getMinDuration() const { return m_minDuration; }
    int getRemaining() const { return m_remaining; }
    bool isComplete() const { return m_complete; }

private:
    int getPhaseDuration(int phase) const;
    int nextPhase();
    void setStartPhase();

    std::vector<PhaseDuration> m_phaseDurations;
    int64_t m_lastTick{0};
    int32_t m_loopValue{1};
    uint16_t m_phaseCount{0};
    uint16_t m_remaining{0};
    uint16_t m_minDuration{0};
    // Negative: back and forth; 0: endless; n > 0: n rounds.
    int8_t m_loopCount{0};
    // Negative: a random start.
    int8_t m_startPhase{0};
    uint8_t m_currentPhase{0};
    uint8_t m_currentRound{0};
    bool m_async{false};
    bool m_complete{false};
    bool m_backwards{false};
};
