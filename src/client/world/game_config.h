// The client-wide game settings (`g_gameConfig`): sprite size, map and floor limits, tile limits, walking,
// animation timings and the font names of the game texts. Built-in defaults from program start; `load`
// reads "/data/setup" over them once at start-up (main thread), then config.ini's font names win.
// Read from any thread without locking: nothing writes after start-up except setLastSupportedVersion and
// loadFonts, which scripts call on the logic loop; the fonts are published atomically, each one whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/size.h"

class VTMLNode;
class BitmapFont;
using BitmapFontPtr = std::shared_ptr<BitmapFont>;

class GameConfig
{
public:
    // Never throws: a missing or malformed file is logged and the defaults (or the values read before the
    // fault) stay.
    void load();

    uint8_t getSpriteSize() const { return m_spriteSize; }
    uint16_t getLastSupportedVersion() const { return m_lastSupportedVersion; }
    void setLastSupportedVersion(uint16_t version) { m_lastSupportedVersion = version; }
    bool isDrawingTyping() const { return m_drawTyping; }
    const std::string& getTypingIcon() const { return m_typingIcon; }

    Size getMapViewPort() const { return m_mapViewPort; }
    uint8_t getMapMaxZ() const { return m_mapMaxZ; }
    uint8_t getMapSeaFloor() const { return m_mapSeaFloor; }
    // The first floor below the sea floor unless the setup names one.
    uint8_t getMapUndergroundFloor() const
    {
        return m_mapUndergroundFloor.value_or(static_cast<uint8_t>(m_mapSeaFloor + 1));
    }
    uint8_t getMapAwareUndergroundFloorRange() const { return m_mapAwareUndergroundFloorRange; }
    bool isExtendedViewUI() const { return m_extendedViewUI; }

    uint8_t getTileMaxElevation() const { return m_tileMaxElevation; }
    uint8_t getTileMaxThings() const { return m_tileMaxThings; }
    uint8_t getTileTransparentFloorViewRange() const { return m_tileTransparentFloorViewRange; }

    bool isDrawingInformationByWidget() const { return m_drawInformationByWidget; }
    bool isForcingNewWalkingFormula() const { return m_forceNewWalkingFormula; }
    bool isAdjustCreatureInformationBasedCropSize() const { return m_adjustCreatureInformationBasedCropSize; }
    bool isUseCropSizeForUIDraw() const { return m_useCropSizeForUIDraw; }
    uint16_t getShieldBlinkTicks() const { return m_shieldBlinkTicks; }
    uint16_t getVolatileSquareDuration() const { return m_volatileSquareDuration; }
    double getCreatureDiagonalWalkSpeed() const { return m_creatureDiagonalWalkSpeed; }
    double getPlayerDiagonalWalkSpeed() const { return m_playerDiagonalWalkSpeed; }

    uint16_t getInvisibleTicksPerFrame() const { return m_invisibleTicksPerFrame; }
    uint16_t getItemTicksPerFrame() const { return m_itemTicksPerFrame; }
    uint16_t getEffectTicksPerFrame() const { return m_effectTicksPerFrame; }
    uint16_t getMissileTicksPerFrame() const { return m_missileTicksPerFrame; }
    uint16_t getAnimatedTextDuration() const { return m_animatedTextDuration; }
    uint16_t getStaticDurationPerCharacter() const { return m_staticDurationPerCharacter; }
    uint16_t getMinStaticTextDuration() const { return m_minStaticTextDuration; }

    // The configured font names (before the fonts are resolved).
    const std::string& getCreatureTextFontSetting() const { return m_creatureTextFontName; }
    const std::string& getAnimatedTextFontSetting() const { return m_animatedTextFontName; }
    const std::string& getStaticTextFontSetting() const { return m_staticTextFontName; }
    const std::string& getWidgetTextFontSetting() const { return m_widgetTextFontName; }
    const std::string& getItemCountFontSetting() const { return m_itemCountFontName; }

    // Loads the TrueType settings ("file|size|stroke|colour"), replacing each by its font's name, then
    // resolves the five names through g_fonts and makes the widget font the widget default. Lua thread.
    void loadFonts();
    // Drops the five font references.
    void releaseFonts();

    BitmapFontPtr getCreatureNameFont() const { return m_creatureTextFont.load(); }
    BitmapFontPtr getAnimatedTextFont() const { return m_animatedTextFont.load(); }
    BitmapFontPtr getStaticTextFont() const { return m_staticTextFont.load(); }
    BitmapFontPtr getWidgetTextFont() const { return m_widgetTextFont.load(); }
    BitmapFontPtr getItemCountFont() const { return m_itemCountFont.load(); }
    // The resolved font's own name; the configured name until loadFonts has resolved a font.
    std::string getCreatureNameFontName() const;
    std::string getAnimatedTextFontName() const;
    std::string getStaticTextFontName() const;
    std::string getWidgetTextFontName() const;

private:
    void readGame(const VTMLNode& node);
    void readMap(const VTMLNode& node);
    void readTile(const VTMLNode& node);
    void readCreature(const VTMLNode& node);
    void readPlayer(const VTMLNode& node);
    void readRender(const VTMLNode& node);
    void readFonts(const VTMLNode& node);
    void applyConfigFonts();

    uint8_t m_spriteSize{32};
    uint16_t m_lastSupportedVersion{740};
    bool m_drawTyping{false};
    std::string m_typingIcon{"/images/game/console/typing"};

    Size m_mapViewPort{8, 6};
    uint8_t m_mapMaxZ{15};
    uint8_t m_mapSeaFloor{7};
    std::optional<uint8_t> m_mapUndergroundFloor;
    uint8_t m_mapAwareUndergroundFloorRange{2};
    bool m_extendedViewUI{false};

    uint8_t m_tileMaxElevation{24};
    uint8_t m_tileMaxThings{10};
    uint8_t m_tileTransparentFloorViewRange{2};

    bool m_drawInformationByWidget{false};
    bool m_forceNewWalkingFormula{true};
    bool m_adjustCreatureInformationBasedCropSize{false};
    bool m_useCropSizeForUIDraw{true};
    uint16_t m_shieldBlinkTicks{500};
    uint16_t m_volatileSquareDuration{1000};
    double m_creatureDiagonalWalkSpeed{3.0};
    double m_playerDiagonalWalkSpeed{3.0};

    uint16_t m_invisibleTicksPerFrame{500};
    uint16_t m_itemTicksPerFrame{500};
    uint16_t m_effectTicksPerFrame{75};
    uint16_t m_missileTicksPerFrame{75};
    uint16_t m_animatedTextDuration{1000};
    uint16_t m_staticDurationPerCharacter{60};
    uint16_t m_minStaticTextDuration{3000};

    std::string m_creatureTextFontName{"verdana-11px-rounded"};
    std::string m_animatedTextFontName{"verdana-11px-rounded"};
    std::string m_staticTextFontName{"verdana-11px-rounded"};
    std::string m_widgetTextFontName{"verdana-11px-antialised"};
    std::string m_itemCountFontName{"verdana-8px-rounded"};

    std::atomic<BitmapFontPtr> m_creatureTextFont;
    std::atomic<BitmapFontPtr> m_animatedTextFont;
    std::atomic<BitmapFontPtr> m_staticTextFont;
    std::atomic<BitmapFontPtr> m_widgetTextFont;
    std::atomic<BitmapFontPtr> m_itemCountFont;
};

extern GameConfig g_gameConfig;
