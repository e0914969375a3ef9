// The game client's side of the application: its start-up and shutdown around the application's own, and
// the registration of the client scripting API. The program entry calls init after the application's init
// (before the HTTP module starts and "init.lua" runs) and terminate after the application's deinit.
// Main thread only, once each; they are defined with the scripting API (client/api). The one instance
// `g_client` also holds the opacities effects and missiles are drawn with, by the source of the effect;
// scripts set them, the logic thread reads them.
//
// It is also the application's draw-events object: the program entry hands g_client to the application
// (in a shared pointer that never deletes it), which asks it whether and how each draw pool is drawn. It
// reaches the map through the widget "gameMapPanel", found while the game is online and kept as a shared
// pointer behind a small lock: the pool preparations of one frame run on several threads, copy it out and
// replace it with one store.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/application_draw_events.h"
#include "client/world/map_panel.h"

class Client : public ApplicationDrawEvents
{
public:
    // Effect sources, as the game protocol tells them.
    enum EffectSource : uint8_t
    {
        EffectSourceNone = 0,
        EffectSourceOwnSpell = 1,
        EffectSourceOtherPlayerSpell = 2,
        EffectSourceCreatureSpell = 3,
        EffectSourceBossArea = 4,
        EffectSourceCount = 5,
    };

    // Registers the client scripting API, loads the game configuration, sizes the map and the minimap,
    // resets the game session, releases the bound shader program, makes room for the sprite sheets and
    // resets the thing types.
    static void init();
    // Drops the map panel, resets the game session and drops its protocol, cleans the map and the minimap,
    // empties the thing types, drops the sprite files and sheets, the shader programs and the paperdolls,
    // and releases the configuration's fonts.
    static void terminate();

    // Binds the client's singletons and classes into g_lua; stores functions only, calls no operation.
    // The framework API must be registered before.
    static void registerLuaFunctions();

    void setOwnSpellEffectAlpha(float alpha) { m_effectAlphas[EffectSourceOwnSpell] = alpha; }
    void setOtherPlayerSpellEffectAlpha(float alpha) { m_effectAlphas[EffectSourceOtherPlayerSpell] = alpha; }
    void setCreatureSpellEffectAlpha(float alpha) { m_effectAlphas[EffectSourceCreatureSpell] = alpha; }
    void setBossAreaCreatureEffectAlpha(float alpha) { m_effectAlphas[EffectSourceBossArea] = alpha; }
    void setMissileAlpha(float alpha) { m_missileAlpha = alpha; }
    // The source's opacity; 1.0 for sources beyond the known ones.
    float getEffectAlpha(uint8_t source) const { return source < EffectSourceCount ? m_effectAlphas[source] : 1.0f; }
    // Missiles without a source use their own opacity, the others that of their source.
    float getMissileAlpha(uint8_t source) const
    {
        return source == EffectSourceNone ? m_missileAlpha : getEffectAlpha(source);
    }

    // Application draw events (client_draw_events.cpp).
    // Lets go of a destroyed map panel; the live one passes its rectangle on and prepares its tiles.
    void preLoad() override;
    // Pool 4 renders the user interface. The map's pools draw through the map panel while online, pool 3
    // polls the map texts and adds the creature information first; a missing panel is looked up for pool 0.
    void draw(DrawPoolType type) override;
    bool canDraw(DrawPoolType type) const override;
    // Both follow Game::isUsingProtobuf.
    bool isLoadingAsyncTexture() override;
    bool isUsingProtobuf() override;
    // A loaded sprite file reopens its streams for the new mode.
    void onLoadingAsyncTextureChanged(bool loadingAsync) override;
    // Only with a map panel; an empty name saves "screenshot_map.png", with margins of 3 sprites.
    void doMapScreenshot(std::string fileName) override;

    // The map panel found last, or empty; any thread.
    std::shared_ptr<MapPanel> getMapPanel() const;
    void dropMapPanel();

    static constexpr const char* MapPanelId = "gameMapPanel";
    static constexpr const char* DefaultMapScreenshotName = "screenshot_map.png";

private:
    std::array<float, EffectSourceCount> m_effectAlphas{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float m_missileAlpha{1.0f};

    // Application draw events (client_draw_events.cpp).
    // Drops `panel` unless another preparation stored a new one meanwhile.
    void dropMapPanelIfStill(std::shared_ptr<MapPanel> panel);
    // Logic thread: searches the widget tree for the map panel and stores it when found.
    std::shared_ptr<MapPanel> findMapPanel();
    // Not std::atomic<std::shared_ptr>: libstdc++ 12 releases its lock after a load with relaxed order, so
    // a copy taken on one thread races the next store on another.
    mutable std::mutex m_mapPanelMutex;
    std::shared_ptr<MapPanel> m_mapPanel; // guarded by m_mapPanelMutex
};

extern Client g_client;
