// The widgets that follow things and tiles on the game map: which object each follows, and their places
// over the map view each frame.
#include "app/platform/platform_window.h"
#include "client/map/creature.h"
#include "client/map/map.h"
#include "client/view/map_view.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/clamped_cast.h"
#include "graphics/draw_pool_manager.h"
#include "ui/ui_widget.h"
#include "ui/interface_repaint.h"

namespace {

// With it, creature information ignores the creature's displacement.
constexpr Vtr::GameFeature InformationWithoutDisplacementFeature = 116;
// Where a creature's widget sits on its square, in sprite pixels, as its drawn information does.
const Point CreatureWidgetAnchor(16, -2);

} // namespace

// A null widget is ignored, and try_emplace leaves an existing entry alone, so a widget added
// twice keeps following the object it was first given.
void Map::addAttachedWidget(const UIWidgetPtr& widget, const std::shared_ptr<AttachableObject>& object)
{
    if (widget)
        m_attachedWidgets.try_emplace(widget, object);
}

bool Map::removeAttachedWidget(const UIWidgetPtr& widget)
{
    const auto it = m_attachedWidgets.find(widget);
    if (it == m_attachedWidgets.end())
        return false;
    // The entry goes before the widget is destroyed, so anything the destroy reaches already finds
    // the map not holding it.
    m_attachedWidgets.erase(it);
    if (!widget->isDestroyed())
        widget->destroy();
    return true;
}

void Map::destroyAttachedWidgets()
{
    // The map is swapped for an empty one first and the loop walks the taken copy, so widgets that
    // act on the map while being destroyed do not change the container being iterated.
    const auto attached = std::exchange(m_attachedWidgets, {});
    for (const auto& [widget, object] : attached) {
        if (!widget->isDestroyed())
            widget->destroy();
    }
}

// Runs per view frame; nothing moves until the view has a valid camera.
void Map::updateAttachedWidgets(const MapView& mapView)
{
    if (m_attachedWidgets.empty())
        return;
    const MapViewDrawInfo& info = mapView.getDrawInfo();
    const Position& camera = info.cameraPosition;
    if (!camera.isValid())
        return;
    const Point& centre = mapView.getVirtualCenterOffset();
    const int spriteSize = g_gameConfig.getSpriteSize();
    const float density = g_window.getDisplayDensity();
    bool moved = false;
    for (const auto& [widget, weakObject] : m_attachedWidgets) {
        const auto object = weakObject.lock();
        // An object that has gone, or a hidden or destroyed widget, is skipped but keeps its
        // entry: the owners end entries, this loop never erases.
        if (!object || widget->isDestroyed() || widget->isHidden())
            continue;
        Position position;
        Thing* thing = nullptr;
        if (object->isTile()) {
            position = static_cast<Tile&>(*object).getPosition();
        } else if (object->isThing()) {
            thing = static_cast<Thing*>(object.get());
            position = thing->getPosition();
        }
        if (!position.isValid())
            continue;

        // Other floors are shifted one square diagonally per floor of difference. With sprite size
        // 32, camera (100,100,7), centre offset (8,6) and a tile at (101,100,6): dz is -1 and
        // square is ((1+8-1)*32, (0+6-1)*32) = (256,160).
        const int dz = position.z - camera.z;
        Point square((position.x - camera.x + centre.x + dz) * spriteSize,
                     (position.y - camera.y + centre.y + dz) * spriteSize);
        // A creature's widget follows its walk offset and sits at the anchor; its displacement is
        // taken off unless the game feature says information ignores it.
        if (thing && thing->isCreature()) {
            auto& creature = static_cast<Creature&>(*thing);
            const Point displacement = g_game.getFeature(InformationWithoutDisplacementFeature) ?
                Point(0, 0) : Point(creature.getDisplacementX(), creature.getDisplacementY());
            square += creature.getDrawOffset() - displacement + CreatureWidgetAnchor;
        }
        // Map pixels are scaled, moved by the view's draw offset, stretched to the view rect and
        // placed at its corner; clampedCast keeps large coordinates inside int.
        const Point scaled(stdext::clampedCast<int>(square.x * info.scaleFactor),
                           stdext::clampedCast<int>(square.y * info.scaleFactor));
        Point point(
            stdext::clampedCast<int>((scaled.x - info.drawOffset.x) * info.horizontalStretchFactor) + info.rect.left(),
            stdext::clampedCast<int>((scaled.y - info.drawOffset.y) * info.verticalStretchFactor) + info.rect.top());
        // Divided by the display density to give interface units.
        if (density != 1.0f)
            point = Point(stdext::clampedCast<int>(point.x / density), stdext::clampedCast<int>(point.y / density));
        // Only widgets whose place changed are set, so a frame with nothing moved asks for no
        // repaint.
        if (point == widget->getRect().topLeft())
            continue;
        widget->disableUpdateTemporarily();
        widget->setRect(Rect(point, widget->getSize()));
        moved = true;
    }
    // One repaint of the interface pool covers every widget moved this frame.
    if (moved)
        repaintInterfacePool();
}
