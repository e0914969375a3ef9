// A creature's look drawn into the current draw pool: squares, the outfit with its mount, addons, colour
// masks and paperdolls (or the item or effect it shows as), overlays, its light and its picture in a UI
// rectangle. Draw preparation only; every pool state changed for one draw is set back before returning.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "client/map/creature.h"
#include "client/map/map.h"
#include "client/things/thing_type_manager.h"
#include "client/view/light_view.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/clamped_cast.h"
#include "core/clock.h"
#include "graphics/draw_pool_manager.h"
#include "graphics/painter.h"
#include "graphics/shader_manager.h"

namespace {

// From this version the server sends dead creatures it still shows; they are corpses, not creatures.
constexpr uint16_t HideDeadCreaturesVersion = 1273;
// Creature type 5 stays drawn when dead.
constexpr uint8_t AlwaysDrawnCreatureType = 5;
// The light the local player always has in the dark.
constexpr uint8_t DarkMinimumIntensity = 2;
constexpr uint8_t DarkWorldIntensity = 64;
constexpr uint8_t MaxLightColor = 215;
// The mask layers of a creature thing type: head (yellow), body (red), legs (green), feet (blue).
constexpr int HeadMask = 4;
constexpr int BodyMask = 1;
constexpr int LegsMask = 2;
constexpr int FeetMask = 3;
// Addon bits an outfit can carry.
constexpr int OutfitAddonBits = 8;

// Truncates toward zero; a script's extreme sizes or offsets take the nearest int.
int asInt(float value) { return stdext::clampedCast<int>(value); }

Point scaled(const Point& point, float scale) { return Point(asInt(point.x * scale), asInt(point.y * scale)); }

} // namespace

void useShaderOnce(DrawPool& pool, const Color& color, const PainterShaderProgramPtr& shader)
{
    if (color != Color::white) {
        if (g_painter)
            pool.setShaderProgram(g_painter->getReplaceColorProgram(), true);
    } else if (shader) {
        pool.setShaderProgram(shader, true);
    }
}

Point Creature::bounceOffset(float scale) const
{
    if (m_bounceHeight == 0 || m_bounceSpeed == 0)
        return Point();
    const float height = m_bounceHeight * scale;
    const float minimum = m_bounceMinHeight * scale;
    const auto period = stdext::clampedCast<int64_t>(2 * height);
    // Too small a bounce to have a period stays on the ground.
    if (period == 0)
        return Point();
    // In double: as a float the millis would step by 32 ms once the bounce ran for 100 hours.
    const auto steps =
        stdext::clampedCast<int64_t>(static_cast<double>(m_bounceTimer.ticksElapsed()) / (m_bounceSpeed / 100.0));
    const int offset = asInt(height - std::abs(height - static_cast<float>(steps % period)) + minimum);
    return Point(offset, offset);
}

void Creature::draw(const Point& dest, bool drawThings, LightView*)
{
    if (!canBeSeen() || !canDraw(Color::white) || !drawThings)
        return;
    if (m_healthPercent == 0 && m_type != AlwaysDrawnCreatureType &&
        g_game.getClientVersion() >= HideDeadCreaturesVersion)
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;

    const float scale = pool->getScaleFactor();
    const Point displacement = getDisplacement();
    const int spriteSize = g_gameConfig.getSpriteSize();
    const auto thickness = static_cast<uint16_t>(std::max(1, asInt(2 * scale)));
    if (m_showTimedSquare) {
        const int side = asInt(28 * scale);
        const Point corner = scaled(m_walkOffset - displacement + Point(2, 2), scale) + dest;
        g_drawPool.addBoundingRect(Rect(corner, Size(side, side)), m_timedSquareColor, thickness);
    }
    if (m_showStaticSquare) {
        const int side = asInt(spriteSize * scale);
        const Point corner = scaled(m_walkOffset - displacement, scale) + dest;
        g_drawPool.addBoundingRect(Rect(corner, Size(side, side)), m_staticSquareColor, thickness);
    }

    Point point = scaled(m_walkOffset, scale) + dest;
    const float grown = scale - 1.0f + getScaleFactor();
    if (grown != scale) {
        // Grows around the creature's centre.
        pool->setScaleFactor(grown);
        const Point half(asInt((displacement.x + spriteSize) * 0.5f), asInt((displacement.y + spriteSize) * 0.5f));
        point -= scaled(half, grown - scale);
    }

    internalDraw(point, Color::white);
    // A marked creature never shows its highlight.
    if (isMarked())
        internalDraw(point, getPulsingMarkColor());
    else if (isHighlighted())
        internalDraw(point, getPulsingHighlightColor());
    pool->setScaleFactor(scale);
}

void Creature::internalDraw(Point dest, const Color& color)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    const float scale = pool->getScaleFactor();
    Point point = dest;
    if (m_jumpOffsetX != 0 || m_jumpOffsetY != 0)
        point -= Point(stdext::clampedCast<int>(std::round(scale * m_jumpOffsetX)),
                       stdext::clampedCast<int>(std::round(scale * m_jumpOffsetY)));
    else
        point -= bounceOffset(scale);

    // A silhouette: the solid-colour program takes every draw below (set per draw, as it holds for one).
    const bool solid = color != Color::white;
    // Most creatures carry no effect: no call for them.
    if (!solid && hasAttachedEffects())
        drawAttachedEffect(dest, point, nullptr, false);

    ThingType* type = getThingType();
    if (!isHiddenByAttachedEffect() && type) {
        const int phase = getCurrentAnimationPhase(false);
        const Point displacement = getDisplacement();
        if (m_outfit.category == ThingCategoryCreature) {
            const bool mounted = m_outfit.mount != 0;
            for (const PaperdollPtr& paperdoll : m_paperdolls)
                paperdoll->draw(point, phase, mounted, false, true, color, nullptr);

            if (ThingType* mount = getMountThingType()) {
                point -= scaled(mount->getDisplacement(), scale);
                useShaderOnce(*pool, color, m_mountShader > 0 ? g_shaders.getShaderById(m_mountShader) : nullptr);
                mount->draw(point, 0, m_patternX, 0, 0, getCurrentAnimationPhase(true), color, true, nullptr);
                pool->resetOnlyOnce();
                point += scaled(displacement, scale);
            }

            const PainterShaderProgramPtr shader = m_shaderId > 0 ? getShader() : nullptr;
            if (!solid && shader && shader->useFramebuffer()) {
                // The shader works on the composed picture, so the layers are drawn into a frame buffer first.
                const int spriteSize = g_gameConfig.getSpriteSize();
                const int side = asInt(std::max(type->getWidth() * type->getHeight(), 2) * spriteSize * scale);
                const int margin = asInt((side - type->getExactHeight()) * 0.5f);
                const Point corner = point - Point(margin, margin);
                pool->setShaderProgram(shader);
                pool->bindFrameBuffer(Size(side, side), Color::white);
                drawOutfitLayers(Point(margin, margin), phase, color, true);
                pool->releaseFrameBuffer(Rect(corner, Size(side, side)));
                pool->setShaderProgram(nullptr);
            } else {
                drawOutfitLayers(point, phase, color, false);
            }

            for (const PaperdollPtr& paperdoll : m_paperdolls)
                paperdoll->draw(point, phase, mounted, true, true, color, nullptr);
        } else {
            int phases = type->getAnimationPhases();
            // Ticks of 0 in the setup would divide by zero: they count as 1.
            int64_t ticks = std::max<int64_t>(1, g_gameConfig.getItemTicksPerFrame());
            if (m_outfit.category == ThingCategoryEffect) {
                ticks = std::max<int64_t>(1, g_gameConfig.getInvisibleTicksPerFrame());
                phases = std::max(phases - 2, 1);
            }
            int shownPhase = 0;
            Animator* idle = type->getIdleAnimator();
            if (m_outfit.category == ThingCategoryItem && idle)
                shownPhase = idle->getPhase();
            else if (phases >= 2)
                shownPhase = static_cast<int>((g_clock.millis() % (ticks * phases)) / ticks);
            if (m_outfit.category == ThingCategoryEffect)
                shownPhase = std::min(phases, shownPhase + 1);
            useShaderOnce(*pool, color, m_shaderId > 0 ? getShader() : nullptr);
            type->draw(point - scaled(displacement, scale), 0, 0, 0, 0, shownPhase, color, true, nullptr);
            pool->resetOnlyOnce();
        }
    }

    if (solid) {
        pool->resetOnlyOnce();
    } else {
        if (hasAttachedEffects())
            drawAttachedEffect(dest, point, nullptr, true);
        if (!getAttachedParticleEffects().empty())
            drawAttachedParticlesEffect(dest);
    }
}

void Creature::drawOutfitLayers(const Point& dest, int phase, const Color& color, bool intoFrameBuffer)
{
    DrawPool* pool = g_drawPool.getCurrentPool();
    ThingType* type = getThingType();
    if (!pool || !type)
        return;
    const bool solid = color != Color::white;
    const PainterShaderProgramPtr shader = !intoFrameBuffer && m_shaderId > 0 ? getShader() : nullptr;
    for (int y = 0; y < type->getNumPatternY(); ++y) {
        if (y > 0 && (y - 1 >= OutfitAddonBits || !(m_outfit.addons & (1 << (y - 1)))))
            continue;
        useShaderOnce(*pool, color, shader);
        type->draw(dest, 0, m_patternX, y, m_mountPattern, phase, color, true, nullptr);
        pool->resetOnlyOnce();
        if (!m_drawOutfitColor || solid || type->getLayers() <= 1)
            continue;
        pool->setCompositionMode(CompositionMode::Multiply);
        type->draw(dest, HeadMask, m_patternX, y, m_mountPattern, phase, m_outfit.headColor, true, nullptr);
        type->draw(dest, BodyMask, m_patternX, y, m_mountPattern, phase, m_outfit.bodyColor, true, nullptr);
        type->draw(dest, LegsMask, m_patternX, y, m_mountPattern, phase, m_outfit.legsColor, true, nullptr);
        type->draw(dest, FeetMask, m_patternX, y, m_mountPattern, phase, m_outfit.feetColor, true, nullptr);
        pool->setCompositionMode(CompositionMode::Normal);
    }
}

void Creature::drawLight(const Point& dest, LightView* lightView)
{
    if (!lightView)
        return;
    Light light = getLight();
    if (isLocalPlayer() &&
        (g_map.getLight().intensity < DarkWorldIntensity || m_position.z > g_gameConfig.getMapSeaFloor())) {
        if (light.intensity == 0)
            light.intensity = DarkMinimumIntensity;
        else if (light.color == 0 || light.color > MaxLightColor)
            light.color = MaxLightColor;
    }

    const DrawPool* pool = g_drawPool.getCurrentPool();
    const float scale = pool ? pool->getScaleFactor() : 1.0f;
    const int halfSprite = g_gameConfig.getSpriteSize() / 2;
    if (light.intensity != 0)
        lightView->addLightSource(scaled(m_walkOffset + Point(halfSprite, halfSprite), scale) + dest, light, 1.0f);
    drawAttachedLightEffect(scaled(m_walkOffset, scale) + dest, lightView);
    const bool mounted = m_outfit.mount != 0;
    for (const PaperdollPtr& paperdoll : m_paperdolls)
        paperdoll->drawLight(dest, mounted, lightView);
}

void Creature::drawOutfitInRect(const Rect& rect, uint8_t size, bool center)
{
    if (!canDraw(Color::white))
        return;
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool)
        return;
    const int spriteSize = g_gameConfig.getSpriteSize();
    const int exact = getExactSize();
    const int frame = g_gameConfig.isUseCropSizeForUIDraw() ? exact : std::max(exact, getRealSize());

    pool->bindFrameBuffer(Size(2 * spriteSize, 2 * spriteSize), Color::white);
    const int corner = center ? frame + (2 * spriteSize - frame) / 2 - spriteSize : spriteSize;
    const Point point = Point(corner, corner) + getDisplacement();
    internalDraw(point, Color::white);
    if (isMarked())
        internalDraw(point, getPulsingMarkColor());
    else if (isHighlighted())
        internalDraw(point, getPulsingHighlightColor());
    pool->releaseFrameBuffer(size == 0 ? rect : Rect(rect.topLeft(), Size(size, size)));
}
