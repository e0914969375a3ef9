/*
 * Fills the global game settings from the setup document over their built-in defaults. load parses
 * the file and hands each top-level "game" or "font" node to its reader. Each reader walks its
 * node's children and assigns the field whose tag matches. Tags a reader does not know are
 * skipped, so any setting the document leaves out keeps its default. After parsing, whether or not
 * it succeeded, the non-empty font names from config.ini replace the ones read here.
 */
#include "client/world/game_config.h"

#include <exception>
#include <optional>

#include "core/config_manager.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/vtml_document.h"
#include "core/vtml_node.h"

// Holds the defaults from the header until load has run.
GameConfig g_gameConfig;

namespace {

// Extensionless path; guessFilePath is asked to resolve it with "vtml".
constexpr const char* SetupFile = "/data/setup";

// Integers are read signed and kept in the field's width by truncation (300 in a byte is 44).
template<typename T>
void readInt(const VTMLNode& node, T& field)
{
    field = static_cast<T>(node.valueAs<int>());
}

// For optional fields, any value read, zero included, engages the optional, so a getter's value_or
// fallback stops applying.
template<typename T>
void readInt(const VTMLNode& node, std::optional<T>& field)
{
    field = static_cast<T>(node.valueAs<int>());
}

} // namespace

void GameConfig::load()
{
    // Parsing and dispatch share one try. An exception from a reader halts the remaining nodes,
    // but the fields already assigned keep their new values.
    try {
        const auto document = VTMLDocument::parse(ResourceManager::guessFilePath(SetupFile, "vtml"));
        for (const auto& node : document->children()) {
            const std::string tag = node->tag();
            // Tags are compared exactly. A repeated "game" or "font" node is read again, and its
            // later values overwrite earlier ones.
            if (tag == "game")
                readGame(*node);
            else if (tag == "font")
                readFonts(*node);
        }
    } catch (const std::exception& e) {
        // The error is logged instead of rethrown, so start-up goes on with whatever values are in
        // place.
        g_logger.error("Failed to read config vtml '{}': {}'", SetupFile, e.what());
    }
    // Placed outside the try so config.ini's fonts apply even when the setup file failed. Running
    // after parsing lets config.ini win over the document.
    applyConfigFonts();
}

void GameConfig::readGame(const VTMLNode& game)
{
    for (const auto& node : game.children()) {
        const std::string tag = node->tag();
        // Each match simply assigns, so when a tag repeats the last occurrence wins. Nested
        // sections are delegated to their own readers.
        if (tag == "sprite-size")
            readInt(*node, m_spriteSize);
        else if (tag == "draw-typing")
            m_drawTyping = node->valueAs<bool>();
        else if (tag == "typing-icon")
            m_typingIcon = node->valueAs<std::string>();
        else if (tag == "map")
            readMap(*node);
        else if (tag == "tile")
            readTile(*node);
        else if (tag == "creature")
            readCreature(*node);
        else if (tag == "player")
            readPlayer(*node);
        else if (tag == "render")
            readRender(*node);
    }
}

void GameConfig::readMap(const VTMLNode& map)
{
    for (const auto& node : map.children()) {
        const std::string tag = node->tag();
        if (tag == "viewport")
            m_mapViewPort = node->valueAs<Size>();
        else if (tag == "max-z")
            readInt(*node, m_mapMaxZ);
        else if (tag == "sea-floor")
            readInt(*node, m_mapSeaFloor);
        else if (tag == "underground-floor")
            readInt(*node, m_mapUndergroundFloor);
        else if (tag == "aware-underground-floor-range")
            readInt(*node, m_mapAwareUndergroundFloorRange);
        else if (tag == "extended-view-ui")
            m_extendedViewUI = node->valueAs<bool>();
    }
}

void GameConfig::readTile(const VTMLNode& tile)
{
    for (const auto& node : tile.children()) {
        const std::string tag = node->tag();
        // These fields are uint8_t, so readInt wraps values above 255; for example, 260 becomes 4.
        if (tag == "max-elevation")
            readInt(*node, m_tileMaxElevation);
        else if (tag == "max-things")
            readInt(*node, m_tileMaxThings);
        else if (tag == "transparent-floor-view-range")
            readInt(*node, m_tileTransparentFloorViewRange);
    }
}

void GameConfig::readCreature(const VTMLNode& creature)
{
    // The diagonal speed is read as double rather than through readInt, so fractional values such
    // as 2.5 are kept.
    for (const auto& node : creature.children()) {
        const std::string tag = node->tag();
        if (tag == "draw-information-by-widget-beta")
            m_drawInformationByWidget = node->valueAs<bool>();
        else if (tag == "force-new-walking-formula")
            m_forceNewWalkingFormula = node->valueAs<bool>();
        else if (tag == "adjust-creature-information-based-crop-size")
            m_adjustCreatureInformationBasedCropSize = node->valueAs<bool>();
        else if (tag == "use-crop-size-for-ui-draw")
            m_useCropSizeForUIDraw = node->valueAs<bool>();
        else if (tag == "shield-blink-ticks")
            readInt(*node, m_shieldBlinkTicks);
        else if (tag == "volatile-square-duration")
            readInt(*node, m_volatileSquareDuration);
        else if (tag == "diagonal-walk-speed")
            m_creatureDiagonalWalkSpeed = node->valueAs<double>();
    }
}

void GameConfig::readPlayer(const VTMLNode& player)
{
    for (const auto& node : player.children()) {
        // The player's diagonal speed uses the same tag as the creature's but is stored in its own
        // field.
        if (node->tag() == "diagonal-walk-speed")
            m_playerDiagonalWalkSpeed = node->valueAs<double>();
    }
}

void GameConfig::readRender(const VTMLNode& render)
{
    for (const auto& node : render.children()) {
        const std::string tag = node->tag();
        // All render timings are uint16_t, so readInt wraps values above 65535; for example, 65536
        // becomes 0.
        if (tag == "invisible-ticks-per-frame")
            readInt(*node, m_invisibleTicksPerFrame);
        else if (tag == "item-ticks-per-frame")
            readInt(*node, m_itemTicksPerFrame);
        else if (tag == "effect-ticks-per-frame")
            readInt(*node, m_effectTicksPerFrame);
        else if (tag == "missile-ticks-per-frame")
            readInt(*node, m_missileTicksPerFrame);
        else if (tag == "animated-text-duration")
            readInt(*node, m_animatedTextDuration);
        else if (tag == "static-duration-per-character")
            readInt(*node, m_staticDurationPerCharacter);
        else if (tag == "min-static-text-duration")
            readInt(*node, m_minStaticTextDuration);
    }
}

// Names are stored as written. applyConfigFonts may replace them before loadFonts resolves them.
void GameConfig::readFonts(const VTMLNode& font)
{
    for (const auto& node : font.children()) {
        const std::string tag = node->tag();
        if (tag == "widget")
            m_widgetTextFontName = node->valueAs<std::string>();
        else if (tag == "static-text")
            m_staticTextFontName = node->valueAs<std::string>();
        else if (tag == "animated-text")
            m_animatedTextFontName = node->valueAs<std::string>();
        else if (tag == "creature-text")
            m_creatureTextFontName = node->valueAs<std::string>();
        else if (tag == "item-count")
            m_itemCountFontName = node->valueAs<std::string>();
    }
}

void GameConfig::applyConfigFonts()
{
    // An empty config.ini value counts as unset, so the document's name or the default is kept.
    const auto apply = [](const std::string& configured, std::string& field) {
        if (!configured.empty())
            field = configured;
    };
    apply(g_configs.getWidgetFont(), m_widgetTextFontName);
    apply(g_configs.getStaticTextFont(), m_staticTextFontName);
    apply(g_configs.getAnimatedTextFont(), m_animatedTextFontName);
    apply(g_configs.getCreatureTextFont(), m_creatureTextFontName);
    apply(g_configs.getItemCountFont(), m_itemCountFontName);
}
