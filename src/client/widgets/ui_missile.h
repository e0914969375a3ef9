// UIMissile: a widget that shows one missile, chosen by id or given as an object. Its direction is the
// missile's own: without a missile there is none.
#pragma once

#include "client/map/missile.h"
#include "client/widgets/ui_thing_widget.h"

class UIMissile : public UIThingWidget<Missile>
{
public:
    static std::shared_ptr<UIMissile> create() { return std::make_shared<UIMissile>(); }

    // A new id also turns the missile south.
    void setMissileId(int id) { setThingId(id); }
    void clearMissile() { setThingId(0); }
    void setMissile(const MissilePtr& missile) { holdThing(missile); }
    void setMissileVisible(bool visible) { setThingVisible(visible); }
    int getMissileId() const { return m_thing ? static_cast<int>(m_thing->getId()) : 0; }
    const MissilePtr& getMissile() const { return m_thing; }
    bool isMissileVisible() const { return m_thingVisible; }
    // Ignored without a missile.
    void setDirection(Vtr::Direction direction);
    // The invalid direction without a missile.
    Vtr::Direction getDirection() const { return m_thing ? m_thing->getDirection() : Vtr::InvalidDirection; }

protected:
    void onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode) override;
    void afterIdChange() override { m_thing->setDirection(Vtr::South); }
};

using UIMissilePtr = std::shared_ptr<UIMissile>;
