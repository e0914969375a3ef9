/*
 * Draws particle effects inside a widget during the foreground pass: after the widget's own looks,
 * the pool is clipped to the padding rectangle and translated to the reference point, and each
 * held effect renders there. Effects are created by name through the particle manager, from calls
 * or from the style's "effect" keys. They are handed back to the manager when they are cleared,
 * replaced, or the widget is destroyed.
 */
#include "ui/ui_particles.h"

#include "graphics/draw_pool_manager.h"
#include "graphics/particle_manager.h"

UIParticles::UIParticles()
{
    // Nothing else draws these effects: a destroyed widget takes them out of the manager.
    addEventListener("particles", [this] { clearEffects(); });
}

void UIParticles::drawSelf(DrawPoolType drawPane)
{
    // In any other pane nothing is drawn, not even the widget's own looks.
    if (drawPane != DrawPoolType::FOREGROUND)
        return;
    UIWidget::drawSelf(drawPane);

    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    // Its effects move by themselves, also those that draw nothing yet.
    pool->noteTimeDrivenDraw();
    // The earlier clip rectangle and matrix are restored at the end, so widgets drawn afterwards
    // are neither clipped nor shifted. The return just above happens before either is changed.
    const Rect oldClipRect = pool->getCurrentState().clipRect;
    pool->setClipRect(getPaddingRect());
    pool->pushTransformMatrix();

    const Rect rect = getRect();
    PointF reference;
    // Only both coordinates being negative selects the centre; a single negative coordinate is
    // still used as a fraction. For example, a rect at (100, 50) of size 200x100 with
    // reference-pos (0.25, 1) gives the point (150, 150).
    if (m_referencePos.x < 0 && m_referencePos.y < 0) {
        reference = PointF(static_cast<float>(rect.center().x), static_cast<float>(rect.center().y));
    } else {
        reference = PointF(static_cast<float>(rect.left()) + static_cast<float>(rect.width()) * m_referencePos.x,
                           static_cast<float>(rect.top()) + static_cast<float>(rect.height()) * m_referencePos.y);
    }
    pool->translate(reference.x, reference.y);

    for (const ParticleEffectPtr& effect : m_effects)
        effect->render();

    pool->popTransformMatrix();
    pool->setClipRect(oldClipRect);
}

void UIParticles::addEffect(const std::string& name)
{
    // Effects accumulate: each call adds one more, and all of them are drawn together.
    if (ParticleEffectPtr effect = g_particles.createEffect(name))
        m_effects.push_back(std::move(effect));
}

void UIParticles::clearEffects()
{
    // The early return spares a repaint when nothing is held.
    if (m_effects.empty())
        return;
    for (const ParticleEffectPtr& effect : m_effects)
        g_particles.removeEffect(effect);
    m_effects.clear();
    // Effects that moved kept the interface repainting; without them nothing else would take theirs away.
    markForRepaint();
}

void UIParticles::setEffect(const std::string& name)
{
    // This leaves at most the one named effect.
    clearEffects();
    addEffect(name);
}

void UIParticles::onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode)
{
    UIWidget::onStyleApply(styleName, styleNode);
    // Each "effect" key adds another effect to those already held; earlier ones are not cleared.
    for (const VTMLNodePtr& key : styleNode->children()) {
        if (key->tag() == "effect")
            addEffect(key->valueAs<std::string>());
        else if (key->tag() == "reference-pos")
            m_referencePos = key->valueAs<PointF>();
    }
}
