// What is drawn above a creature on the map: its name, the health, mana and harmony bars, its text, the
// typing mark and the status icons, all into the creature-information pool. Draw preparation only.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/graphical_application.h"
#include "client/map/creature.h"
#include "client/view/map_view_draw_info.h"
#include "client/world/game.h"
#include "client/world/game_config.h"
#include "core/clamped_cast.h"
#include "graphics/draw_pool_manager.h"
#include "ui/ui_widget.h"
#include "graphics/shader_manager.h"

namespace {

// Servers whose creature information ignores the outfit's displacement.
constexpr Vtr::GameFeature GameInformationWithoutDisplacement = 116;
// Servers that show full-health NPCs in their own colour.
constexpr Vtr::GameFeature GameNpcInformationColor = 33;
// The game feature that enables the harmony pips and the serene mark; the player's vocation must
// also pass usesHarmony.
constexpr Vtr::GameFeature GameHarmony = 130;
// From this version NPCs have no health bar.
constexpr uint16_t NpcWithoutHealthBarVersion = 1100;
// From this version the server's icon list replaces the single icon picture.
constexpr uint16_t IconListVersion = 1281;
// Creatures of this type get no information at all: drawInformation returns on it before anything
// else.
constexpr uint8_t AlwaysShownCreatureType = 5;
// The crop height the name sits above the anchor when it does not follow the creature's size.
constexpr int DefaultCropSize = 12;
// Pixels a bar's fill spans at 100%.
constexpr int BarFillWidth = 29;
// Pips in the harmony row. Each pip is 4 pixels wide on a 6-pixel stride, so the fifth ends at
// left + 29, inside the 30-pixel bar.
constexpr int HarmonyPips = 5;
// Icons stacked in the icon column are this far apart.
constexpr int IconSpacing = 14;

const Color BarBackground(0, 0, 0);
const Color ManaShieldColor(128, 0, 128);
const Color ManaColor(0, 0, 255);
const Color HarmonyOn(255, 152, 84);
const Color MarkOff(64, 64, 64);
const Color SereneOn(212, 55, 255);
const Color NpcColor(102, 204, 255);

// Vocations whose local player gets a mana shield bar above the mana bar, and only while the
// shield's maximum is above zero.
bool usesManaShield(uint8_t vocation) { return vocation == 3 || vocation == 4 || vocation == 13 || vocation == 14; }
bool usesHarmony(uint8_t vocation) { return vocation == 5 || vocation == 15; }

// Truncates toward zero; extreme scales or offsets take the nearest int.
int toInt(double value) { return stdext::clampedCast<int>(value); }

// The next row of bars: it shares its top line with the row above's bottom line.
Rect nextRow(const Rect& row)
{
    // The height carries over, so a row from 100 to 103 is followed by one from 103 to 106.
    const int height = row.bottom() - row.top();
    return Rect(Point(row.left(), row.bottom()), Point(row.right(), row.bottom() + height));
}

// Fills the whole row as the frame, then draws the fill inset by one pixel. The fill's right edge
// is left + ratio × 29, so 0.5 ends at left + 14 and 1.0 ends at left + 29.
void drawBar(const Rect& row, double ratio, const Color& color)
{
    g_drawPool.addFilledRect(row, BarBackground);
    g_drawPool.addFilledRect(Rect(Point(row.left() + 1, row.top() + 1),
                                  Point(row.left() + toInt(ratio * BarFillWidth), row.bottom() - 1)),
                             color);
}

// Draws the whole texture untinted at its own size, with its top-left at corner. Each caller
// checks the texture for null first.
void drawPicture(const TexturePtr& texture, const Point& corner)
{
    g_drawPool.addTexturedRect(Rect(corner, texture->getSize()), texture, Rect(Point(0, 0), texture->getSize()),
                               Color::white);
}

} // namespace

// Returns early for hidden or out-of-range creatures. Otherwise it finds a screen anchor, selects
// the information pool, stacks the bar rows downward, then draws names, text and icons in the
// second draw order. It restores the first draw order and the map pool at the end.
void Creature::drawInformation(const MapViewDrawInfo& info, const Point& dest, uint32_t drawFlags)
{
    if (m_type == AlwaysShownCreatureType || m_healthPercent == 0 || !canBeSeen())
        return;
    // With none of the four flags set, nothing would be drawn, so positions are never computed.
    if (!(drawFlags & (DrawHealthBars | DrawNames | DrawManaBar | DrawHarmony)))
        return;
    const Position position = getPosition();
    const Position& camera = info.cameraPosition;
    const MapViewDrawInfo::AwareRange& range = info.awareRange;
    // With range.left 8 and range.right 10, x must lie between camera.x - 7 and camera.x + 8. The
    // right and bottom sides give up one tile more than the left and top.
    if (position.z != camera.z || position.x < camera.x - (range.left - 1) ||
        position.x > camera.x + (range.right - 2) || position.y < camera.y - (range.top - 1) ||
        position.y > camera.y + (range.bottom - 2))
        return;
    // Scripts draw the information with a widget of their own then.
    if (g_gameConfig.isDrawingInformationByWidget()) {
        // Whether or not the widget exists, the built-in drawing below is skipped.
        if (m_widgetInformation && !m_widgetInformation->isDestroyed())
            m_widgetInformation->draw(info.rect, DrawPoolType::FOREGROUND);
        return;
    }

    const Point displacement = g_game.getFeature(GameInformationWithoutDisplacement)
                                   ? Point(0, 0)
                                   : Point(getDisplacementX(), getDisplacementY());
    const Point offset = getDrawOffset();
    const Point jump(stdext::clampedCast<int>(std::round(m_jumpOffsetX)),
                     stdext::clampedCast<int>(std::round(m_jumpOffsetY)));
    // The horizontal centre that the name, bars and text are placed on: the draw offset minus
    // displacement and jump, 16 pixels right, scaled, shifted by the view offset and dest,
    // stretched, then placed inside the view rect. py does the same, 2 pixels up.
    int px = toInt((toInt((offset.x - displacement.x - jump.x + 16) * info.scaleFactor) - info.drawOffset.x + dest.x) *
                   info.horizontalStretchFactor) +
             info.rect.left();
    int py = toInt((toInt((offset.y - jump.y - displacement.y - 2) * info.scaleFactor) - info.drawOffset.y + dest.y) *
                   info.verticalStretchFactor) +
             info.rect.top();

    const Color fill = g_game.getFeature(GameNpcInformationColor) && isNpc() && m_healthPercent == 100
                           ? NpcColor
                           : m_informationColor;
    const Size textSize = m_nameCache.getTextSize();
    const int nameWidth = std::max(0, textSize.width());
    const int nameHeight = std::max(0, textSize.height());
    const bool adjustToCrop = g_gameConfig.isAdjustCreatureInformationBasedCropSize();
    const int crop = adjustToCrop ? getExactSize() : DefaultCropSize;

    const float k = g_app.getCreatureInformationScale();
    if (k != 1.0f) {
        // Equals px / k, so k = 2 turns 300 into 150, to match the pool being scaled by k further
        // down.
        px = toInt(px - px * (1.0f - 1.0f / k));
        py = toInt(py - py * (1.0f - 1.0f / k));
    }

    // The bar is 30 pixels wide and centred on px: px 100 gives barX toInt(84.5) = 84, so the bar
    // spans 84 to 114.
    const int barX = toInt(px - 15.5);
    const int lift = adjustToCrop ? crop - nameHeight : 0;
    Rect bar(Point(barX, py - lift), Point(barX + 30, py - lift + 3));
    const int nameX = toInt(px - nameWidth * 0.5);
    Rect name(Point(nameX, py - crop), Point(nameX + nameWidth - 1, py - crop + nameHeight - 1));
    // Keeps at least 2 pixels between the name's bottom and the bar's top.
    if (bar.top() - name.bottom() < 2)
        bar.moveTo(bar.left(), name.bottom() + 2);
    // Clamping to the view only happens unscaled, because the scaled coordinates are not in view
    // pixels.
    if (k == 1.0f) {
        bar.bound(info.rect);
        name.bound(info.rect);
    }
    // At scale 1 the gap is 12; for the local player it becomes 2 × 1 × 12 = 24.
    auto gap = static_cast<uint8_t>(toInt(info.scaleFactor * 12));
    if (isLocalPlayer())
        gap = static_cast<uint8_t>(toInt(2 * info.scaleFactor * gap));
    // When clamping pinned the name to the view's top, the bar is put a gap below it. When the bar
    // was pinned to the bottom, the name is put a gap above it.
    if (name.top() == info.rect.top())
        bar.moveTo(bar.left(), name.top() + gap);
    if (bar.bottom() == info.rect.bottom())
        name.moveTo(name.left(), bar.top() - gap);

    // Every return after this point must select the map pool again, as the null-pool path does.
    g_drawPool.select(DrawPoolType::CREATURE_INFORMATION);
    DrawPool* pool = g_drawPool.getCurrentPool();
    if (!pool) {
        g_drawPool.select(DrawPoolType::MAP);
        return;
    }
    if (k != 1.0f)
        pool->scale(k);

    Rect row = bar;
    // The fill is m_healthPercent × 29 / 100 in integers, so 50 percent gives 14 pixels.
    const bool healthDrawn = (drawFlags & DrawHealthBars) &&
                             !(g_game.getClientVersion() >= NpcWithoutHealthBarVersion && isNpc());
    if (healthDrawn) {
        g_drawPool.addFilledRect(row, BarBackground);
        g_drawPool.addFilledRect(Rect(Point(row.left() + 1, row.top() + 1),
                                      Point(row.left() + m_healthPercent * BarFillWidth / 100, row.bottom() - 1)),
                                 fill);
    }
    // Only the local player has mana, shield and harmony values; for everyone else those rows are
    // skipped.
    const std::optional<PlayerBars> player = isLocalPlayer() ? getPlayerBars() : std::nullopt;
    // Mana rows only follow a drawn health bar. A zero maximum shows the mana bar full instead of
    // dividing by zero.
    if (healthDrawn && (drawFlags & DrawManaBar) && player) {
        if (usesManaShield(player->vocation) && player->maxManaShield > 0) {
            row = nextRow(row);
            drawBar(row, player->manaShield / player->maxManaShield, ManaShieldColor);
        }
        row = nextRow(row);
        drawBar(row, player->maxMana == 0 ? 1.0 : player->mana / player->maxMana, ManaColor);
    }
    // Two rows are added: pips lit up to the harmony count, then a 12-pixel mark centred on the
    // row that is lit when serene.
    if ((drawFlags & DrawHarmony) && player && g_game.getFeature(GameHarmony) && usesHarmony(player->vocation)) {
        row = nextRow(row);
        g_drawPool.addFilledRect(row, BarBackground);
        for (int i = 0; i < HarmonyPips; ++i)
            g_drawPool.addFilledRect(Rect(Point(row.left() + 1 + 6 * i, row.top() + 1),
                                          Point(row.left() + 5 + 6 * i, row.bottom() - 1)),
                                     i < player->harmony ? HarmonyOn : MarkOff);
        row = nextRow(row);
        const int middle = (row.left() + row.right()) / 2;
        g_drawPool.addFilledRect(Rect(Point(middle - 6, row.top()), Point(middle + 6, row.bottom())), BarBackground);
        g_drawPool.addFilledRect(Rect(Point(middle - 5, row.top() + 1), Point(middle + 5, row.bottom() - 1)),
                                 player->serene ? SereneOn : MarkOff);
    }

    // Names and icons go in the second draw order; the first is restored before returning.
    pool->setDrawOrder(SecondDrawOrder);
    if (drawFlags & DrawNames) {
        // The name shader is set only around the name's draw, so the text below it is drawn
        // without it.
        const PainterShaderProgramPtr shader = m_nameShader.empty() ? nullptr : g_shaders.getShader(m_nameShader);
        if (shader)
            pool->setShaderProgram(shader);
        m_nameCache.draw(name, fill);
        if (shader)
            pool->setShaderProgram(nullptr);
        // The creature's text sits 15 pixels below the anchor and is centred on px.
        if (m_text && !m_text->getText().empty()) {
            const Size size = m_text->getCachedText().getTextSize();
            const int textX = toInt(px - size.width() * 0.5);
            const Rect area(Point(textX, py + 15), Point(textX + size.width() - 1, py + 15 + size.height() - 1));
            m_text->drawText(Point((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2), area);
        }
    }

    // Pictures are placed from the last bar row drawn, so they move down as rows are added. The
    // skull and the single icon share one spot.
    if (m_skull != 0 && m_skullTexture)
        drawPicture(m_skullTexture, Point(toInt(row.left() + 27.5), row.top() + 5));
    if (m_shield != 0 && m_shieldTexture && m_showShieldTexture)
        drawPicture(m_shieldTexture, Point(toInt(row.left() + 15.5), row.top() + 5));
    if (m_emblem != 0 && m_emblemTexture)
        drawPicture(m_emblemTexture, Point(toInt(row.left() + 27.5), row.top() + 16));
    if (m_type != 255 && m_typeTexture)
        drawPicture(m_typeTexture, Point(toInt(row.left() + 39.5), row.top() + 16));
    if (m_icon != 0 && m_iconTexture)
        drawPicture(m_iconTexture, Point(toInt(row.left() + 27.5), row.top() + 5));
    // The typing mark sits 2 pixels right of the name's right edge and 4 above its top.
    if (g_gameConfig.isDrawingTyping() && m_typing && m_typingIconTexture)
        drawPicture(m_typingIconTexture, Point(toInt(px + nameWidth * 0.5 + 2), name.top() - 4));

    // Icons stack downward from the skull's spot, 14 pixels apart. Entries without a texture take
    // no slot. A non-zero count is written 2 pixels right of its icon, centred vertically on it.
    if (g_game.getClientVersion() >= IconListVersion && m_icons) {
        int shift = 0;
        for (const IconsData::Drawn& entry : m_icons->drawn) {
            if (!entry.texture)
                continue;
            const Rect box(Point(toInt(row.left() + 27.5), row.top() + 5 + shift), entry.clip.size());
            g_drawPool.addTexturedRect(box, entry.texture, entry.clip, Color::white);
            if (entry.count != 0) {
                CachedText& count = m_icons->countText;
                count.setText(std::to_string(entry.count));
                const Size size = count.getTextSize();
                count.draw(Rect(Point(box.right() + 2, box.top() + (box.height() - size.height()) / 2), size),
                           Color::white);
            }
            shift += IconSpacing;
        }
    }

    // Puts back the draw order and the map pool selection that the caller expects.
    pool->setDrawOrder(FirstDrawOrder);
    g_drawPool.select(DrawPoolType::MAP);
}
