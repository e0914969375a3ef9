// The style keys of a widget's looks: colours, background, icon, appearance, border and draw orders (part
// of the base pass), and the "image-" keys of the image pass.
#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>

#include "core/string_utils.h"
#include "core/vtml_exception.h"
#include "ui/ui_alignment.h"
#include "ui/ui_widget.h"

namespace {

int roundedValue(const VTMLNodePtr& key)
{
    const int64_t value = stdext::parseRoundedInt(key->valueAs<std::string>());
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

bool isBorderStyleWord(const std::string& word)
{
    static constexpr std::string_view Words[] = {"solid", "dashed", "dotted", "double", "groove",
                                                 "ridge", "inset",  "outset", "hidden", "none"};
    return std::find(std::begin(Words), std::end(Words), word) != std::end(Words);
}

} // namespace

bool UIWidget::applyDrawKey(const VTMLNodePtr& key)
{
    const std::string tag = key->tag();
    if (tag == "background-draw-order")
        setBackgroundDrawOrder(key->valueAs<int>());
    else if (tag == "border-draw-order")
        setBorderDrawOrder(key->valueAs<int>());
    else if (tag == "icon-draw-order")
        setIconDrawOrder(key->valueAs<int>());
    else if (tag == "image-draw-order")
        setImageDrawOrder(key->valueAs<int>());
    else if (tag == "text-draw-order")
        setTextDrawOrder(static_cast<uint8_t>(std::clamp(key->valueAs<int>(), 0, 255)));
    else if (tag == "color")
        setColor(key->valueAs<Color>());
    else if (tag == "background" || tag == "background-color")
        setBackgroundColor(key->valueAs<Color>());
    else if (tag == "background-offset-x")
        setBackgroundOffsetX(key->valueAs<int>());
    else if (tag == "background-offset-y")
        setBackgroundOffsetY(key->valueAs<int>());
    else if (tag == "background-offset")
        setBackgroundOffset(key->valueAs<Point>());
    else if (tag == "background-width")
        setBackgroundWidth(key->valueAs<int>());
    else if (tag == "background-height")
        setBackgroundHeight(key->valueAs<int>());
    else if (tag == "background-size")
        setBackgroundSize(key->valueAs<Size>());
    else if (tag == "background-rect")
        setBackgroundRect(key->valueAs<Rect>());
    else if (tag == "icon" || tag == "icon-source")
        setIcon(stdext::resolve_path(key->valueAs<std::string>(), key->source()));
    else if (tag == "icon-color")
        setIconColor(key->valueAs<Color>());
    else if (tag == "icon-offset-x")
        setIconOffsetX(key->valueAs<int>());
    else if (tag == "icon-offset-y")
        setIconOffsetY(key->valueAs<int>());
    else if (tag == "icon-offset")
        setIconOffset(key->valueAs<Point>());
    else if (tag == "icon-width")
        setIconWidth(key->valueAs<int>());
    else if (tag == "icon-height")
        setIconHeight(key->valueAs<int>());
    else if (tag == "icon-size")
        setIconSize(key->valueAs<Size>());
    else if (tag == "icon-rect")
        setIconRect(key->valueAs<Rect>());
    else if (tag == "icon-clip")
        setIconClip(key->valueAs<Rect>());
    else if (tag == "icon-align")
        setIconAlign(Fw::translateAlignment(key->valueAs<std::string>()));
    else if (tag == "shader")
        setShader(key->valueAs<std::string>());
    else if (tag == "opacity")
        setOpacity(key->valueAs<float>());
    else if (tag == "rotation")
        setRotation(key->valueAs<float>());
    else if (tag == "clipping")
        setProperty(PropClipping, key->valueAs<bool>());
    else if (tag == "border")
        applyBorderShorthand(key);
    else if (tag == "border-width")
        setBorderWidth(roundedValue(key));
    else if (tag == "border-width-top" || tag == "border-top-width")
        setBorderWidthTop(roundedValue(key));
    else if (tag == "border-width-right" || tag == "border-right-width")
        setBorderWidthRight(roundedValue(key));
    else if (tag == "border-width-bottom" || tag == "border-bottom-width")
        setBorderWidthBottom(roundedValue(key));
    else if (tag == "border-width-left" || tag == "border-left-width")
        setBorderWidthLeft(roundedValue(key));
    else if (tag == "border-color")
        setBorderColor(key->valueAs<Color>());
    else if (tag == "border-color-top")
        setBorderColorTop(key->valueAs<Color>());
    else if (tag == "border-color-right")
        setBorderColorRight(key->valueAs<Color>());
    else if (tag == "border-color-bottom")
        setBorderColorBottom(key->valueAs<Color>());
    else if (tag == "border-color-left")
        setBorderColorLeft(key->valueAs<Color>());
    else
        return false;
    return true;
}

void UIWidget::applyBorderShorthand(const VTMLNodePtr& key)
{
    std::vector<std::string> pieces;
    for (std::string piece : stdext::split(key->valueAs<std::string>(), " \t\r\n")) {
        stdext::trim(piece);
        if (!piece.empty())
            pieces.push_back(std::move(piece));
    }

    const auto lowered = [](std::string text) {
        stdext::tolower(text);
        return text;
    };
    if (pieces.size() == 1 && (lowered(pieces[0]) == "none" || lowered(pieces[0]) == "hidden")) {
        setBorderWidth(0);
        setBorderColor(Color::alpha);
        return;
    }

    std::optional<Color> color;
    std::optional<int> width;
    for (const std::string& piece : pieces) {
        const std::string word = lowered(piece);
        if (isBorderStyleWord(word))
            continue;
        if (!color) {
            try {
                color = Color::fromString(piece);
                continue;
            } catch (const std::exception&) {
                // Not a colour: it may be the width.
            }
        }
        if (width)
            continue;
        if (word == "thin")
            width = 1;
        else if (word == "medium")
            width = 2;
        else if (word == "thick")
            width = 3;
        else if (std::any_of(piece.begin(), piece.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
            width = static_cast<int>(std::clamp<int64_t>(stdext::parseRoundedInt(piece), INT_MIN, INT_MAX));
    }

    if (!color || !width)
        throw VTMLException(*key, "border param must include width and color");
    setBorderWidth(*width);
    setBorderColor(*color);
}

void UIWidget::parseImageStyle(const VTMLNodePtr& styleNode)
{
    const VTMLNodeList keys = styleNode->children();
    // Smoothing first, so a source in the same style is loaded with it.
    for (const VTMLNodePtr& key : keys) {
        if (key->tag() == "image-smooth")
            setImageSmooth(key->valueAs<bool>());
    }

    for (const VTMLNodePtr& key : keys) {
        const std::string tag = key->tag();
        if (tag == "image-source") {
            const std::string value = key->valueAs<std::string>();
            const std::vector<std::string> parts = stdext::split(value, ":");
            const bool base64 = parts.size() >= 2 && parts[0] == "base64";
            const std::string source = parts.size() >= 2 ? parts[1] : parts.empty() ? std::string() : parts[0];
            if (source.empty() || source == "none")
                setImageSource("", false);
            else if (base64)
                setImageSource(source, true);
            else
                setImageSource(stdext::resolve_path(source, key->source()), false);
        } else if (tag == "image-offset-x")
            setImageOffsetX(key->valueAs<int>());
        else if (tag == "image-offset-y")
            setImageOffsetY(key->valueAs<int>());
        else if (tag == "image-offset")
            setImageOffset(key->valueAs<Point>());
        else if (tag == "image-width")
            setImageWidth(key->valueAs<int>());
        else if (tag == "image-height")
            setImageHeight(key->valueAs<int>());
        else if (tag == "image-size")
            setImageSize(key->valueAs<Size>());
        else if (tag == "image-rect")
            setImageRect(key->valueAs<Rect>());
        else if (tag == "image-clip")
            setImageClip(key->valueAs<Rect>());
        else if (tag == "image-fixed-ratio")
            setImageFixedRatio(key->valueAs<bool>());
        else if (tag == "image-repeated")
            setImageRepeated(key->valueAs<bool>());
        else if (tag == "image-color")
            setImageColor(key->valueAs<Color>());
        else if (tag == "image-border-top")
            setImageBorderTop(key->valueAs<int>());
        else if (tag == "image-border-right")
            setImageBorderRight(key->valueAs<int>());
        else if (tag == "image-border-bottom")
            setImageBorderBottom(key->valueAs<int>());
        else if (tag == "image-border-left")
            setImageBorderLeft(key->valueAs<int>());
        else if (tag == "image-border")
            setImageBorder(key->valueAs<int>());
        else if (tag == "image-auto-resize")
            setImageAutoResize(key->valueAs<bool>());
        else if (tag == "image-individual-animation")
            setImageIndividualAnimation(key->valueAs<bool>());
    }
}
