/*
 * Keeps a paperdoll's look and draws it. Eight direction entries each hold a side (on top or
 * behind) and a pixel offset: the unmounted ones at indexes 0 to 3 and the mounted ones at 4 to 7.
 * The setters go through setEntry and setEntryOnTop, which reject a direction past 3 with a
 * warning, while reads through entry clamp the direction to 3. draw picks the entry for the
 * current direction and mount and draws only in the pass whose side matches. It then lays the base
 * pattern and each enabled addon row, tints the mask layers with the outfit colours, and restores
 * the scale and any opacity it changed.
 */
#include "client/map/paperdoll.h"

#include <cmath>

#include "client/map/creature.h"
#include "client/things/thing_type.h"
#include "client/view/light_view.h"
#include "core/clamped_cast.h"
#include "core/clock.h"
#include "core/logger.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/shader_manager.h"

namespace {

// The mask layers of a creature thing type, in the order they are coloured: head (yellow), body (red),
// legs (green), feet (blue).
constexpr int MaskLayers[4] = {4, 1, 2, 3};

} // namespace

PaperdollPtr Paperdoll::clone()
{
    auto copy = std::make_shared<Paperdoll>(*this);
    copy->shareLuaFieldsTable(*this);
    return copy;
}

void Paperdoll::reset()
{
    m_onlyAddon = false;
    m_canDrawOnUI = true;
    m_addons = 0;
    m_sizeFactor = 1.0f;
    // Default entries are on top with offset 0, so every direction of both sets draws in front
    // without a shift.
    m_dirOffsets.fill(DirectionEntry{});
}

void Paperdoll::setColorByOutfit(const Outfit& outfit)
{
    m_headColor = outfit.head;
    m_bodyColor = outfit.body;
    m_legsColor = outfit.legs;
    m_feetColor = outfit.feet;
}

void Paperdoll::setOffset(int16_t x, int16_t y)
{
    for (uint8_t i = 0; i < DirectionCount; ++i) {
        m_dirOffsets[i].x = x;
        m_dirOffsets[i].y = y;
    }
}

void Paperdoll::setMountOffset(int16_t x, int16_t y)
{
    for (uint8_t i = DirectionCount; i < 2 * DirectionCount; ++i) {
        m_dirOffsets[i].x = x;
        m_dirOffsets[i].y = y;
    }
}

bool Paperdoll::setEntry(const char* caller, uint8_t direction, bool mounted, int8_t x, int8_t y, bool onTop)
{
    if (direction >= DirectionCount) {
        g_logger.warning("Paperdoll::{}: invalid direction {}", caller, direction);
        return false;
    }
    // Mounted entries sit four places after the unmounted ones: direction 2 mounted is index 6.
    m_dirOffsets[(mounted ? DirectionCount : 0) + direction] = {onTop, x, y};
    return true;
}

bool Paperdoll::setEntryOnTop(const char* caller, uint8_t direction, bool mounted, bool onTop)
{
    if (direction >= DirectionCount) {
        g_logger.warning("Paperdoll::{}: invalid direction {}", caller, direction);
        return false;
    }
    m_dirOffsets[(mounted ? DirectionCount : 0) + direction].onTop = onTop;
    return true;
}

void Paperdoll::setDirOffset(uint8_t direction, int8_t x, int8_t y, bool onTop)
{
    setEntry("setDirOffset", direction, false, x, y, onTop);
}

void Paperdoll::setMountDirOffset(uint8_t direction, int8_t x, int8_t y, bool onTop)
{
    setEntry("setMountDirOffset", direction, true, x, y, onTop);
}

void Paperdoll::setOnTop(bool onTop)
{
    for (auto& entry : m_dirOffsets)
        entry.onTop = onTop;
}

void Paperdoll::setOnTopByDir(uint8_t direction, bool onTop)
{
    setEntryOnTop("setOnTopByDir", direction, false, onTop);
}

void Paperdoll::setMountOnTopByDir(uint8_t direction, bool onTop)
{
    setEntryOnTop("setMountOnTopByDir", direction, true, onTop);
}

Point Paperdoll::getOffset(uint8_t direction, bool mounted) const
{
    const DirectionEntry& e = entry(direction, mounted);
    return Point(e.x, e.y);
}

void Paperdoll::setShader(const std::string& name) { m_shader = g_shaders.getShader(name); }

int Paperdoll::currentPhase()
{
    ThingType* type = m_thingType.get();
    // The idle animator wins. The plain animator is used only for types that animate always.
    Animator* animator = type->getIdleAnimator();
    if (!animator && type->isAnimateAlways())
        animator = type->getAnimator();
    // m_speed holds hundredths, so 100 is normal speed and 0 stops the fallback animation below.
    const float speed = m_speed / 100.0f;
    if (animator)
        return animator->getPhaseAt(m_animationTimer, speed);
    const int phases = type->getAnimationPhases();
    if (type->getCategory() != ThingCategoryCreature || !type->isAnimateAlways() || phases <= 0 || speed <= 0.0f)
        return 0;
    // Each phase lasts round(1000 / phases / speed) clock units, at least 1. 4 phases at speed 1
    // give 250, and a clock at 1300 gives 1300 % 1000 / 250 = phase 1.
    const int64_t ticks = std::max<int64_t>(1, static_cast<int64_t>(std::round(1000.0f / phases / speed)));
    return static_cast<int>((g_clock.millis() % (phases * ticks)) / ticks);
}

void Paperdoll::draw(const Point& dest, int phase, bool mounted, bool onTopPass, bool full, const Color& color,
                     LightView* lightView)
{
    ThingType* type = m_thingType.get();
    // currentPhase below reads the thing type without a check and relies on this return.
    if (!type || (mounted && !m_showOnMount))
        return;
    const DirectionEntry& e = entry(m_direction, mounted);
    // Each draw pass asks for one side, and the entry answers only in the pass it belongs to.
    if (e.onTop != onTopPass)
        return;
    if (!m_canDrawOnUI && g_drawPool.getCurrentType() == DrawPoolType::FOREGROUND)
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;

    const int z = m_useMountPattern && mounted ? 1 : 0;
    const float originalOpacity = pool->getCurrentState().opacity;
    // The prior opacity is saved above and restored at the end only when this branch runs. At 100
    // the pool's opacity is left as it is.
    if (m_opacity < 100)
        pool->setOpacity(m_opacity / 100.0f);

    const float scale = pool->getScaleFactor();
    // Offsets are scaled by the pool and subtracted: an x of 8 at scale 2 draws 16 pixels to the
    // left.
    const Point point = dest - Point(stdext::clampedCast<int>(e.x * scale), stdext::clampedCast<int>(e.y * scale));
    // A caller cannot force phase 0; it always means the paperdoll's own animation.
    if (phase == 0)
        phase = currentPhase();
    // The pool's scale is swapped for the size factor while drawing and put back after.
    pool->setScaleFactor(m_sizeFactor);

    if (!full) {
        // The light pass: only the light of the base pattern.
        type->draw(point, 0, m_direction, 0, 0, phase, color, false, lightView);
    } else {
        if (!m_onlyAddon) {
            useShaderOnce(*pool, color, m_shader);
            type->draw(point, 0, m_direction, 0, 0, phase, color, true, lightView);
        }
        const Color masks[4] = {getOutfitColor(m_headColor), getOutfitColor(m_bodyColor), getOutfitColor(m_legsColor),
                                getOutfitColor(m_feetColor)};
        for (int y = 0; y < type->getNumPatternY(); ++y) {
            // Row 0 is the base and is skipped when only addons show. Row y above 0 is addon bit y
            // - 1, and rows past bit 31 are skipped so the shift stays within 32 bits. Addons 0b10
            // draw row 2 and skip row 1.
            if (y == 0 ? m_onlyAddon : (y - 1 >= 32 || !(m_addons & (1u << (y - 1)))))
                continue;
            useShaderOnce(*pool, color, m_shader);
            // Rows drawn here pass no light view, so light comes only from the base draw above and
            // from the light pass.
            type->draw(point, 0, m_direction, y, z, phase, color, true, nullptr);
            // A silhouette (any colour but white) keeps its one colour.
            if (type->getLayers() <= 1 || color != Color::white)
                continue;
            // Each mask layer is multiplied over the row with its outfit colour: head, body, legs,
            // feet. Normal composition is then restored for the next row.
            pool->setCompositionMode(CompositionMode::Multiply);
            for (int i = 0; i < 4; ++i)
                type->draw(point, MaskLayers[i], m_direction, y, z, phase, masks[i], true, nullptr);
            pool->setCompositionMode(CompositionMode::Normal);
        }
    }

    pool->setScaleFactor(scale);
    if (m_opacity < 100)
        pool->setOpacity(originalOpacity);
    pool->resetOnlyOnce();
}

void Paperdoll::drawLight(const Point& dest, bool mounted, LightView* lightView)
{
    if (!lightView)
        return;
    // Passing the entry's own side as the pass means the side check never skips the light. full
    // false draws only the base pattern's light.
    draw(dest, 0, mounted, entry(m_direction, mounted).onTop, false, Color::white, lightView);
}
