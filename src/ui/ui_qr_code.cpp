/*
 * Turns a text into a QR code image and shows it as the widget's image texture. The code and
 * border come from calls or from the "code" and "code-border" style keys, and changing the border
 * renders the stored code again.
 */
#include "ui/ui_qr_code.h"

#include <algorithm>

#include "core/vtml_node.h"
#include "graphics/graphics.h"
#include "graphics/image.h"
#include "graphics/texture.h"

void UIQrCode::setCode(const std::string& code, int border)
{
    // With the code cleared, a later setCodeBorder renders nothing.
    if (code.empty()) {
        setImageTexture(nullptr);
        m_code.clear();
        return;
    }
    m_code = code;
    ImagePtr image = Image::fromQRCode(code, std::max(border, 0));
    // An edge the driver cannot hold as a texture shows nothing rather than a broken image.
    const int maxSide = g_graphics.getMaxTextureSize();
    // A QR image is square, so only its width is checked against the texture limit; a limit of 0
    // or less skips the check.
    if (image && maxSide > 0 && image->getWidth() > maxSide)
        image.reset();
    setImageTexture(image ? std::make_shared<Texture>(image, false) : nullptr);
}

void UIQrCode::setCodeBorder(int border)
{
    m_codeBorder = border;
    setCode(m_code, border);
}

void UIQrCode::parseCustomStyle(const VTMLNodePtr& styleNode)
{
    // Keys apply in document order: a "code-border" after "code" renders again, and a "code" after
    // "code-border" uses the new border.
    for (const VTMLNodePtr& node : styleNode->children()) {
        if (node->tag() == "code")
            setCode(node->valueAs<std::string>(), m_codeBorder);
        else if (node->tag() == "code-border")
            setCodeBorder(node->valueAs<int>());
    }
}
