// UIParticles: a widget that shows running particle effects, clipped to its padding rectangle and placed at
// its reference point. The particle manager runs the effects; the widget holds them to draw them, and
// takes them out of the manager when it clears them or is destroyed.
//
// Threads: as every widget, the logic thread; drawSelf runs on the thread preparing the foreground-UI pool
// while the logic thread waits.
#pragma once

#include <vector>

#include "core/point.h"
#include "graphics/particle_system.h"
#include "ui/ui_widget.h"

class UIParticles : public UIWidget
{
public:
    UIParticles();
    static std::shared_ptr<UIParticles> create() { return std::make_shared<UIParticles>(); }

    void drawSelf(DrawPoolType drawPane) override;

    // Nothing is added for an unknown effect name (the manager logs it).
    void addEffect(const std::string& name);
    void clearEffects();
    void setEffect(const std::string& name);
    const std::vector<ParticleEffectPtr>& getEffects() const { return m_effects; }

    // Fractions of the widget's size from its top-left; both negative means its centre.
    void setReferencePos(const PointF& position) { m_referencePos = position; }
    PointF getReferencePos() const { return m_referencePos; }

protected:
    void onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode) override;

private:
    std::vector<ParticleEffectPtr> m_effects;
    PointF m_referencePos{-1.0f, -1.0f};
};

using UIParticlesPtr = std::shared_ptr<UIParticles>;
