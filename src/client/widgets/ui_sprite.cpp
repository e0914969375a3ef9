/*
 * Turns a sprite id into a texture held by the widget and draws that texture stretched over the
 * padding rect, between the widget's own image and its border. setSpriteId drops the old texture
 * before it looks up the new image, so a failed lookup leaves hasSprite false. Style nodes can set
 * the id, the visibility and the tint.
 */
#include "client/widgets/ui_sprite.h"

#include "client/things/sprite_manager.h"
#include "core/vtml_node.h"
#include "graphics/draw_pool_manager.h"

void UISprite::setSpriteId(int id)
{
    if (!g_sprites.isLoaded())
        return;
    // The cast keeps only the low 16 bits, so 65537 is stored as 1.
    m_spriteId = static_cast<uint16_t>(id);
    // Dropped before the lookup so that an id with no image does not go on showing the previous
    // sprite.
    m_spriteTexture.reset();
    markForRepaint();
    if (m_spriteId == 0)
        return;
    bool loading = false;
    // A null image leaves the texture empty while the id stays set; `loading` is filled by the
    // call and not read here.
    if (const ImagePtr image = g_sprites.getSpriteImage(m_spriteId, loading)) {
        m_spriteTexture = std::make_shared<Texture>(image, false);
        m_spriteTexture->allowAtlasCache();
    }
}

void UISprite::setSpriteColor(const Color& color)
{
    m_spriteColor = color;
    markForRepaint();
}

void UISprite::drawSelf(DrawPoolType drawPane)
{
    if (drawPane != DrawPoolType::FOREGROUND || !g_drawPool.getCurrentPool())
        return;
    // Backgrounds with alpha at or below 0.003 are skipped, which covers fully transparent
    // colours.
    if (getBackgroundColor().aF() > 0.003f)
        drawBackground(getRect());
    drawImage(getRect());
    if (m_spriteVisible && m_spriteTexture) {
        const Size size = m_spriteTexture->getSize();
        // The source rectangle runs from the first texel to the last one: a 32x32 texture gives
        // (0,0) to (31,31).
        g_drawPool.addTexturedRect(getPaddingRect(), m_spriteTexture,
                                   Rect(Point(0, 0), Point(size.width() - 1, size.height() - 1)), m_spriteColor);
    }
    drawBorder(getRect());
    drawIcon(getRect());
    drawText(getRect());
}

void UISprite::onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode)
{
    // The base style goes first, so the sprite tags below are applied after the widget's common
    // properties.
    UIWidget::onStyleApply(styleName, styleNode);
    for (const VTMLNodePtr& node : styleNode->children()) {
        const std::string& tag = node->tag();
        // The id goes through setSpriteId, so it has no effect while no sprite file is loaded.
        if (tag == "sprite-id")
            setSpriteId(node->valueAs<int>());
        else if (tag == "sprite-visible")
            m_spriteVisible = node->valueAs<bool>();
        else if (tag == "sprite-color")
            m_spriteColor = node->valueAs<Color>();
    }
}
