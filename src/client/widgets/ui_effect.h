// UIEffect: a widget that shows one effect of the game world, chosen by id or given as an object; the
// effect draws the frame its own clock gives.
#pragma once

#include "client/map/effect.h"
#include "client/widgets/ui_thing_widget.h"

class UIEffect : public UIThingWidget<Effect>
{
public:
    static std::shared_ptr<UIEffect> create() { return std::make_shared<UIEffect>(); }

    void setEffectId(int id) { setThingId(id); }
    void clearEffect() { setThingId(0); }
    // Holds that object itself; its own shader stays.
    void setEffect(const EffectPtr& effect) { holdThing(effect); }
    void setEffectVisible(bool visible) { setThingVisible(visible); }
    int getEffectId() const { return m_thing ? static_cast<int>(m_thing->getId()) : 0; }
    const EffectPtr& getEffect() const { return m_thing; }
    bool isEffectVisible() const { return m_thingVisible; }

protected:
    void onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode) override;
};

using UIEffectPtr = std::shared_ptr<UIEffect>;
