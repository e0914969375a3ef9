/*
 * Fills the animator from an appearance's animation record. It clamps the start phase and the
 * durations to the animator's field widths, gives untimed phases a fallback duration, and then
 * picks the start phase.
 */
#include "client/things/animator.h"

#include "appearances.pb.h"
#include "client/things/appearance_bounds.h"

using appearance_bounds::clamped;

void Animator::unserializeAppearance(const vantor::protobuf::appearances::SpriteAnimation& animation)
{
    m_phaseCount = static_cast<uint16_t>(animation.sprite_phase_size());
    m_async = !animation.synchronized();
    m_loopCount = static_cast<int8_t>(animation.loop_type());
    m_loopValue = animation.has_loop_count() ? static_cast<int32_t>(animation.loop_count()) : 0;
    // From 128 on the start is random: so are the values past 8 bits, which would otherwise wrap to a phase.
    m_startPhase = static_cast<int8_t>(clamped(animation.default_start_phase(), appearance_bounds::MaxByte));

    m_phaseDurations.clear();
    m_phaseDurations.reserve(m_phaseCount);
    for (const auto& phase : animation.sprite_phase())
        m_phaseDurations.emplace_back(
            static_cast<uint16_t>(clamped(phase.duration_min(), appearance_bounds::MaxDuration)),
            static_cast<uint16_t>(clamped(phase.duration_max(), appearance_bounds::MaxDuration)));

    // The fallback is the first phase with a nonzero minimum or a range: phases (0,0), (100,150),
    // (0,0) all end up as (100,150). If no phase qualifies, the untimed phases get 1 ms each.
    PhaseDuration fallback{1, 1};
    for (const auto& [minimum, maximum] : m_phaseDurations) {
        if (minimum != 0 || maximum > minimum) {
            fallback = {minimum, maximum};
            break;
        }
    }
    for (auto& duration : m_phaseDurations) {
        if (duration.first == 0 && duration.second == 0)
            duration = fallback;
    }
    setStartPhase();
}
