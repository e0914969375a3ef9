// UICreature: a widget that shows a creature's look: a live creature of the game world, or a private one
// the widget builds from an outfit. The widget's outfit, direction, shader and image colour (as the
// pulsing highlight) reach the creature on the logic thread, in the setters and in the UI manager's pass
// before each frame, so a shared creature changed elsewhere is set back; drawing only reads it.
//
// Threads: the logic thread; drawSelf while the foreground-UI pool is prepared, the logic thread waiting.
#pragma once

#include <memory>
#include <string>

#include "client/map/creature.h"
#include "client/world/outfit.h"
#include "ui/ui_widget.h"

class UICreature : public UIWidget
{
public:
    static std::shared_ptr<UICreature> create() { return std::make_shared<UICreature>(); }

    void drawSelf(DrawPoolType drawPane) override;
    void setShader(const std::string& name) override;
    bool hasShader() const override;
    void syncBeforeFrame() override;

    // Takes the creature's direction and a copy of its outfit; nil empties the outfit, the direction stays.
    void setCreature(const CreaturePtr& creature);
    // Builds a plain creature when none is held, turns it and dresses it ("onOutfitChange").
    void setOutfit(const Outfit& outfit);
    // Also makes the widget a square of that edge at its top-left corner.
    void setCreatureSize(uint8_t size);
    void setDirection(Vtr::Direction direction);
    void setCenter(bool center);

    const CreaturePtr& getCreature() const { return m_creature; }
    uint8_t getCreatureSize() const { return m_creatureSize; }
    // The invalid direction without a creature.
    Vtr::Direction getDirection() const { return m_creature ? m_creature->getDirection() : Vtr::InvalidDirection; }
    bool isCentered() const { return m_center; }

protected:
    void onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode) override;

private:
    void holdCreature(CreaturePtr creature);
    // The held creature's outfit; builds the creature with the default outfit first when there is none.
    Outfit getOutfitForStyle();

    std::string m_shaderName;
    CreaturePtr m_creature;
    uint8_t m_creatureSize{0};
    Vtr::Direction m_direction{Vtr::South};
    Outfit m_outfit;
    bool m_center{true};
    bool m_frameSyncRequested{false};
};

using UICreaturePtr = std::shared_ptr<UICreature>;
