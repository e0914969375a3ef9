// UISprite: a widget that shows one raw sprite of the sprite files, stretched over its padding rect and
// tinted by a colour.
//
// Threads: the logic thread; drawSelf while the foreground-UI pool is prepared, the logic thread waiting.
#pragma once

#include <cstdint>
#include <memory>

#include "core/color.h"
#include "graphics/texture.h"
#include "ui/ui_widget.h"

class UISprite : public UIWidget
{
public:
    static std::shared_ptr<UISprite> create() { return std::make_shared<UISprite>(); }

    void drawSelf(DrawPoolType drawPane) override;

    // Ignored while no sprite file is loaded; 0 clears the sprite. An id without image keeps the id but
    // no texture.
    void setSpriteId(int id);
    void clearSprite() { setSpriteId(0); }
    int getSpriteId() const { return m_spriteId; }
    void setSpriteColor(const Color& color);
    bool hasSprite() const { return m_spriteTexture != nullptr; }

protected:
    void onStyleApply(const std::string& styleName, const VTMLNodePtr& styleNode) override;

private:
    TexturePtr m_spriteTexture;
    uint16_t m_spriteId{0};
    Color m_spriteColor{Color::white};
    bool m_spriteVisible{true};
};

using UISpritePtr = std::shared_ptr<UISprite>;
