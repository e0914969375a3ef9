/*
 * Answers the application's per-pool draw questions and keeps the cached map panel in step with
 * the game. draw renders the interface for the foreground pool and sends the map pools to the
 * panel. Going offline, or finding the panel destroyed, drops the panel and discards the map
 * pools' frames. The panel is looked up only while the MAP pool draws, so the other map pools draw
 * nothing until that has happened.
 */
#include "client/world/client.h"

#include "client/things/sprite_manager.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/event_dispatcher.h"
#include "graphics/draw_pool_manager.h"
#include "ui/ui_manager.h"
#include "ui/ui_widget.h"

namespace {

bool poolCanRepaint(DrawPoolType type)
{
    const DrawPool* pool = g_drawPool.get(type);
    return pool && pool->canRepaint();
}

// With the panel gone nothing draws the map pools: they must not keep showing its last frames.
void discardMapFrames()
{
    for (const DrawPoolType type : {DrawPoolType::MAP, DrawPoolType::CREATURE_INFORMATION, DrawPoolType::LIGHT,
                                    DrawPoolType::FOREGROUND_MAP}) {
        if (DrawPool* pool = g_drawPool.get(type))
            pool->discardFrames();
    }
}

} // namespace

std::shared_ptr<MapPanel> Client::getMapPanel() const
{
    std::lock_guard lock(m_mapPanelMutex);
    return m_mapPanel;
}

void Client::dropMapPanel()
{
    // The panel is swapped out under the lock and the frames are discarded after it is released;
    // with no panel held, nothing is discarded.
    std::shared_ptr<MapPanel> dropped;
    {
        std::lock_guard lock(m_mapPanelMutex);
        dropped.swap(m_mapPanel);
    }
    if (dropped)
        discardMapFrames();
}

void Client::dropMapPanelIfStill(std::shared_ptr<MapPanel> panel)
{
    {
        std::lock_guard lock(m_mapPanelMutex);
        // A null argument drops nothing.
        if (!panel || m_mapPanel != panel)
            return;
        m_mapPanel.reset();
    }
    discardMapFrames();
}

std::shared_ptr<MapPanel> Client::findMapPanel()
{
    const UIWidgetPtr root = g_ui.getRootWidget();
    if (!root)
        return nullptr;
    // Only a widget that can draw the map counts, whatever else carries the id.
    auto panel = std::dynamic_pointer_cast<MapPanel>(root->recursiveGetChildById(MapPanelId));
    // A destroyed widget is not stored, so a later MAP draw searches again.
    if (!panel || panel->isDestroyed())
        return nullptr;
    std::lock_guard lock(m_mapPanelMutex);
    m_mapPanel = panel;
    return panel;
}

void Client::preLoad()
{
    const std::shared_ptr<MapPanel> panel = getMapPanel();
    if (!panel)
        return;
    if (panel->isDestroyed()) {
        dropMapPanelIfStill(panel);
        return;
    }
    panel->updateMapRect();
    panel->preLoad();
}

void Client::draw(DrawPoolType type)
{
    const bool online = g_game.isOnline();
    if (type == DrawPoolType::FOREGROUND) {
        g_ui.render(DrawPoolType::FOREGROUND);
        // Offline, the interface is still rendered; only the panel is let go.
        if (!online)
            dropMapPanel();
        return;
    }
    if (!online) {
        dropMapPanel();
        return;
    }

    // The map texts' work is queued with or without a panel; this step is what runs it.
    if (type == DrawPoolType::FOREGROUND_MAP)
        g_mapTextDispatcher.poll();

    std::shared_ptr<MapPanel> panel = getMapPanel();
    // Reset here so that a MAP draw in this same call searches for a fresh panel below.
    if (panel && panel->isDestroyed()) {
        dropMapPanelIfStill(panel);
        panel.reset();
    }
    if (!panel && type == DrawPoolType::MAP)
        panel = findMapPanel();
    if (!panel)
        return;
    // In one FOREGROUND_MAP call the creature information is drawn first, then the foreground map.
    if (type == DrawPoolType::FOREGROUND_MAP)
        panel->draw(DrawPoolType::CREATURE_INFORMATION);
    panel->draw(type);
}

bool Client::canDraw(DrawPoolType type) const
{
    const bool online = g_game.isOnline();
    switch (type) {
        case DrawPoolType::MAP:
            return online;
        case DrawPoolType::CREATURE_INFORMATION:
        case DrawPoolType::FOREGROUND_MAP:
            // These two pools are prepared only while their pool reports it can repaint.
            return online && poolCanRepaint(type);
        case DrawPoolType::LIGHT: {
            if (!online)
                return false;
            const std::shared_ptr<MapPanel> panel = getMapPanel();
            // Without a stored panel this is false, even online.
            return panel && panel->isDrawingLights();
        }
        case DrawPoolType::FOREGROUND: {
            // An unchanging interface is not walked again: only a repaint or a timed draw brings it back.
            const DrawPool* pool = g_drawPool.get(type);
            return pool && pool->wantsPreparing();
        }
        default:
            return false;
    }
}

bool Client::isLoadingAsyncTexture() { return g_game.isUsingProtobuf(); }

bool Client::isUsingProtobuf() { return g_game.isUsingProtobuf(); }

void Client::onLoadingAsyncTextureChanged(bool /*loadingAsync*/)
{
    if (g_sprites.isLoaded())
        g_sprites.openFileStreams();
}

void Client::doMapScreenshot(std::string fileName)
{
    const std::shared_ptr<MapPanel> panel = getMapPanel();
    if (!panel)
        return;
    if (fileName.empty())
        fileName = DefaultMapScreenshotName;
    // Three sprites of margin: with a sprite size of 32, 96 pixels are passed for both margins.
    const auto margin = static_cast<uint16_t>(3 * g_gameConfig.getSpriteSize());
    panel->doMapScreenshot(fileName, margin, margin);
}
