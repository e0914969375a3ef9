/*
 * Applies style nodes to effect and missile widgets. Each known tag sets the thing id, the
 * visibility flag or the virtual flag, and for missiles the direction; the base widget's styling
 * runs after the loop.
 */
#include "client/widgets/ui_effect.h"
#include "client/widgets/ui_missile.h"
#include "core/vtml_node.h"

void UIEffect::onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode)
{
    for (const VTMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        // The id goes through setEffectId; visibility and virtual are written straight to the
        // fields without a repaint request.
        if (tag == "effect-id")
            setEffectId(node->valueAs<int>());
        else if (tag == "effect-visible")
            m_thingVisible = node->valueAs<bool>();
        else if (tag == "virtual")
            m_virtual = node->valueAs<bool>();
    }
    // Calling UIWidget directly skips any onStyleApply override in UIThingWidget.
    UIWidget::onStyleApply(styleName, styleNode);
}

void UIMissile::setDirection(Vtr::Direction direction)
{
    // With no missile held, the direction is dropped rather than stored, so in a style the
    // direction tag only takes effect after missile-id.
    if (!m_thing)
        return;
    m_thing->setDirection(direction);
    markForRepaint();
}

void UIMissile::onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode)
{
    for (const VTMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        // Tags are handled in the order of the style's children, which is what makes the position
        // of direction relative to missile-id matter.
        if (tag == "missile-id")
            setMissileId(node->valueAs<int>());
        else if (tag == "missile-visible")
            m_thingVisible = node->valueAs<bool>();
        else if (tag == "virtual")
            m_virtual = node->valueAs<bool>();
        else if (tag == "direction")
            setDirection(static_cast<Vtr::Direction>(node->valueAs<int>()));
    }
    UIWidget::onStyleApply(styleName, styleNode);
}
