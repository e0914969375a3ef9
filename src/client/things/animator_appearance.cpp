#include "client/things/animator.h"

#include "appearances.pb.h"

void Animator::unserializeAppearance(const vantor::protobuf::appearances::SpriteAnimation& animation)
{
    m_phaseCount = static_cast<uint16_t>(animation.sprite_phase_size());
    m_async = !animation.synchronized();
    m_loopCount = static_cast<int8_t>(animation.loop_type());
    m_loopValue = animation.has_loop_count() ? static_cast<int32_t>(animation.loop_count()) : 0;
    m_startPhase = static_cast<int8_t>(animation.default_start_phase());

    m_phaseDurations.clear();
    m_phaseDurations.reserve(m_phaseCount);
    for (const auto& phase : animation.sprite_phase())
        m_phaseDurations.emplace_back(static_cast<uint16_t>(phase.duration_min()),
                                      static_cast<uint16_t>(phase.duration_max()));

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
