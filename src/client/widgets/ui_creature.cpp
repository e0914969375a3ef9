/*
 * Keeps one creature in step with the widget's outfit, direction, shader and highlight colour, and
 * draws it into the padding rect on the foreground pane. Each setter records the value on the
 * widget and passes it to the held creature; setOutfit builds a plain creature when none is held.
 * holdCreature registers the widget once for the UI manager's pass before each frame, where
 * syncBeforeFrame sets the stored outfit and image colour back on the creature. Style nodes go
 * through the same setters, in the order they appear.
 */
#include "client/widgets/ui_creature.h"

#include "core/vtml_node.h"
#include "graphics/draw_pool_manager.h"
#include "ui/ui_manager.h"

// shared_from_this needs the widget to be owned by a shared_ptr, as create() makes it.
void UICreature::holdCreature(CreaturePtr creature)
{
    m_creature = std::move(creature);
    // Frame sync is requested only for the first creature ever held; the flag is never cleared, so
    // holding a later creature does not request it again.
    if (m_creature && !m_frameSyncRequested) {
        m_frameSyncRequested = true;
        g_ui.requestFrameSync(std::static_pointer_cast<UIWidget>(shared_from_this()));
    }
}

void UICreature::setCreature(const CreaturePtr& creature)
{
    holdCreature(creature);
    if (creature) {
        m_direction = creature->getDirection();
        m_outfit = creature->getOutfit();
    } else {
        // m_direction is kept, so a creature that setOutfit builds later faces the same way.
        m_outfit = Outfit();
    }
    markForRepaint();
}

void UICreature::setOutfit(const Outfit& outfit)
{
    m_outfit = outfit;
    if (!m_creature)
        holdCreature(Creature::create());
    m_creature->setDirection(m_direction);
    m_creature->setOutfit(outfit, true);
    m_creature->setShader(m_shaderName);
    markForRepaint();
}

Outfit UICreature::getOutfitForStyle()
{
    // setOutfit builds the creature, so m_creature is non-null from here on.
    if (!m_creature)
        setOutfit(Outfit());
    return m_creature->getOutfit();
}

void UICreature::setCreatureSize(uint8_t size)
{
    m_creatureSize = size;
    const Point topLeft = getRect().topLeft();
    setRect(Rect(topLeft, Size(size, size)));
    // The outfit is drawn at that size also when the rectangle stays.
    markForRepaint();
}

void UICreature::setDirection(Vtr::Direction direction)
{
    m_direction = direction;
    if (m_creature)
        m_creature->setDirection(direction);
    markForRepaint();
}

void UICreature::setCenter(bool center)
{
    m_center = center;
    markForRepaint();
}

void UICreature::setShader(const std::string& name)
{
    m_shaderName = name;
    if (m_creature)
        m_creature->setShader(name);
    markForRepaint();
}

bool UICreature::hasShader() const { return m_creature && m_creature->getShader() != nullptr; }

void UICreature::syncBeforeFrame()
{
    if (!m_creature)
        return;
    // The widget's look wins over a change made to a shared creature elsewhere, quietly.
    if (!m_outfit.isSameLook(m_creature->getOutfit()))
        m_creature->setOutfit(m_outfit, false);
    // The colours are compared as packed RGBA, so the creature is only touched when the colour
    // really differs.
    if (getImageColor().rgba() != m_creature->getHighlightColor().rgba())
        m_creature->setHighlightColor(getImageColor());
}

void UICreature::drawSelf(DrawPoolType drawPane)
{
    UIWidget::drawSelf(drawPane);
    // The base widget draws on every pane; the creature is drawn only on the foreground pane, and
    // only while a pool is being prepared.
    if (drawPane != DrawPoolType::FOREGROUND || !m_creature || !g_drawPool.getCurrentPool())
        return;
    // Outfits animate by the clock: the interface keeps being prepared while one shows.
    g_drawPool.getCurrentPool()->markTimedFrame();
    m_creature->drawOutfitInRect(getPaddingRect(), m_creatureSize, m_center);
}

void UICreature::onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode)
{
    for (const VTMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        if (tag == "creature-center") {
            m_center = node->valueAs<bool>();
        } else if (tag == "creature-size") {
            // The base style apply runs after this loop, so anything it sets on the rect comes
            // after the square made here.
            setCreatureSize(static_cast<uint8_t>(node->valueAs<int>()));
        } else if (tag == "outfit-id") {
            // Each outfit tag reads the current outfit, changes one part and sets it back, so tags
            // combine in order; the first such tag builds a creature if none is held.
            Outfit outfit = getOutfitForStyle();
            outfit.category = ThingCategoryCreature;
            // The int is cut to 16 bits: 65537 becomes 1.
            outfit.type = static_cast<uint16_t>(node->valueAs<int>());
            setOutfit(outfit);
        } else if (tag == "outfit-head" || tag == "outfit-body" || tag == "outfit-legs" || tag == "outfit-feet") {
            const auto value = static_cast<uint8_t>(node->valueAs<int>());
            Outfit outfit = getOutfitForStyle();
            if (tag == "outfit-head")
                outfit.setHead(value);
            else if (tag == "outfit-body")
                outfit.setBody(value);
            else if (tag == "outfit-legs")
                outfit.setLegs(value);
            else
                outfit.setFeet(value);
            setOutfit(outfit);
        } else if (tag == "outfit-direction") {
            // The direction is only stored here; it reaches the creature when a later outfit tag
            // calls setOutfit, so it affects only outfit tags that come after it in the same
            // style.
            m_direction = static_cast<Vtr::Direction>(static_cast<uint8_t>(node->valueAs<int>()));
        }
    }
    UIWidget::onStyleApply(styleName, styleNode);
}
