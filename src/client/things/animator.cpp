/*
 * Steps an animation through its phases by the millisecond clock. getPhase counts the time since
 * its last call against the current phase's remaining time; when that runs out, it asks nextPhase
 * for the following phase according to the loop mode. If nextPhase returns the current phase, the
 * animation is marked complete and stays there. A synchronous animator that overshoots a whole
 * phase is placed from the clock by calculateSynchronous, while getPhaseAt maps a caller's own
 * timer onto the summed maxima.
 */
#include "client/things/animator.h"

#include "core/clamped_cast.h"
#include "core/clock.h"
#include "core/file_stream.h"
#include "core/random.h"
#include "core/timer.h"

void Animator::unserialize(int phaseCount, FileStream& fin)
{
    m_phaseCount = static_cast<uint16_t>(phaseCount);
    // A byte of 0 marks the animation asynchronous.
    m_async = fin.getU8() == 0;
    m_loopCount = static_cast<int8_t>(fin.get32());
    m_startPhase = static_cast<int8_t>(fin.getU8());

    m_phaseDurations.clear();
    m_phaseDurations.reserve(m_phaseCount);
    m_minDuration = 0;
    for (int i = 0; i < m_phaseCount; ++i) {
        const auto minimum = static_cast<uint16_t>(fin.getU32());
        const auto maximum = static_cast<uint16_t>(fin.getU32());
        m_phaseDurations.emplace_back(minimum, maximum);
        // A phase minimum of 0 gives way to the next phase's.
        if (m_minDuration == 0 || m_minDuration > minimum)
            m_minDuration = minimum;
    }
    setStartPhase();
}

void Animator::setStartPhase()
{
    // The random start may draw the phase count itself; the next change wraps it.
    m_currentPhase = static_cast<uint8_t>(m_startPhase >= 0 ? m_startPhase : stdext::random_range(0, m_phaseCount));
}

// A fixed phase returns its single duration; a ranged phase draws a new random value on every
// call.
int Animator::getPhaseDuration(int phase) const
{
    const auto [minimum, maximum] = m_phaseDurations.at(static_cast<size_t>(phase));
    if (minimum == maximum)
        return minimum;
    return stdext::random_range(minimum, maximum);
}

int Animator::nextPhase()
{
    const int current = m_currentPhase;
    // One phase (or none) has nothing to step to.
    if (m_phaseCount <= 1)
        return 0;
    if (m_loopCount < 0) {
        // Back and forth: with 3 phases, going forwards from phase 2 gives candidate 3, which is
        // out of range, so the direction flips and phase 1 follows.
        const int candidate = m_backwards ? current - 1 : current + 1;
        if (candidate < 0 || candidate >= m_phaseCount) {
            m_backwards = !m_backwards;
            return m_backwards ? current - 1 : current + 1;
        }
        return candidate;
    }

    if (current + 1 < m_phaseCount)
        return current + 1;
    if (m_loopCount == 0)
        return 0;
    // With 2 rounds, the first pass ends with round 0 < 1, so it returns to phase 0 and counts
    // round 1; the second pass stops on the last phase and completes.
    if (m_currentRound < m_loopCount - 1) {
        ++m_currentRound;
        return 0;
    }
    // Stays on the last phase; a random start past it is brought back to it first.
    return current < m_phaseCount ? current : m_phaseCount - 1;
}

int Animator::getPhase()
{
    const int64_t now = g_clock.millis();
    if (now == m_lastTick || m_complete)
        return m_currentPhase;

    const int64_t elapsed = now - m_lastTick;
    if (elapsed < m_remaining) {
        m_remaining = static_cast<uint16_t>(m_remaining - elapsed);
    } else {
        const int next = nextPhase();
        if (next == m_currentPhase) {
            m_complete = true;
        } else {
            // The next phase starts with its duration minus the overshoot: 20 ms remaining, 50 ms
            // elapsed and a 100 ms next phase leave 70 ms. A negative result means a whole phase
            // was passed; an async animator takes it as 0, and a synchronous one is placed by the
            // clock.
            const int64_t left = getPhaseDuration(next) + m_remaining - elapsed;
            if (left >= 0 || m_async) {
                m_currentPhase = static_cast<uint8_t>(next);
                m_remaining = static_cast<uint16_t>(left < 0 ? 0 : left);
            } else {
                calculateSynchronous();
            }
        }
    }
    m_lastTick = now;
    return m_currentPhase;
}

void Animator::calculateSynchronous()
{
    const int64_t now = g_clock.millis();
    int64_t total = 0;
    for (int phase = 0; phase < m_phaseCount; ++phase)
        total += getPhaseDuration(phase);

    // With every duration 0 there is no slot to find: the phase stays.
    if (total > 0) {
        // Durations 100 and 200 at clock 1250 give a total of 300 and a time of 50, which places
        // phase 0 with 50 ms remaining.
        const int64_t time = now % total;
        int64_t start = 0;
        for (int phase = 0; phase < m_phaseCount; ++phase) {
            const int duration = getPhaseDuration(phase);
            if (time >= start && time < start + duration) {
                m_currentPhase = static_cast<uint8_t>(phase);
                m_remaining = static_cast<uint16_t>(start + duration - time);
                break;
            }
            start += duration;
        }
    } else {
        m_remaining = 0;
    }
    m_lastTick = now;
}

int Animator::getPhaseAt(Timer& timer, float speed) const
{
    const int64_t elapsed = timer.ticksElapsed();
    // A script's speed may be 0 or tiny: a phase then lasts as long as an int holds.
    int64_t total = 0;
    for (int phase = 0; phase < m_phaseCount; ++phase) {
        // Maxima of 100 and 100 at speed 2 give slots ending at 50 and 100: elapsed 70 is phase 1,
        // and elapsed 120 restarts the timer and returns phase 1.
        total += stdext::clampedCast<int>(m_phaseDurations[static_cast<size_t>(phase)].second / speed);
        if (elapsed < total)
            return phase;
    }
    timer.restart();
    return m_phaseCount - 1;
}

int Animator::getTotalDuration() const
{
    uint16_t sum = 0;
    for (const auto& duration : m_phaseDurations)
        sum = static_cast<uint16_t>(sum + duration.second);
    return sum * (m_loopCount > 0 ? m_loopCount : 1);
}
