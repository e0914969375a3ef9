// The text and font keys of a style: the TrueType keys first, then the others in document order.
#include <sstream>

#include "core/logger.h"
#include "core/string_utils.h"
#include "ui/ui_alignment.h"
#include "ui/ui_widget.h"

namespace {

struct TTFStyle
{
    std::string file;
    int size{12};
    int strokeWidth{0};
    Color strokeColor{Color::black};
};

// "<width> [colour]": the width as a stream reads an int; the colour only after a width.
void readStroke(const std::string& value, TTFStyle& style)
{
    std::istringstream in(value);
    int width = 0;
    if (!(in >> width)) {
        style.strokeWidth = 0;
        return;
    }
    style.strokeWidth = width;
    std::string word;
    if (in >> word)
        style.strokeColor = Color(word);
}

int32_t translateWordBreak(const std::string& value)
{
    if (value == "break-all")
        return 1;
    if (value == "keep-all")
        return 2;
    return 0;
}

int32_t translateOverflowWrap(const std::string& value)
{
    if (value == "anywhere")
        return 2;
    if (value == "break-word")
        return 1;
    return 0;
}

int32_t translateHyphens(const std::string& value)
{
    if (value == "none")
        return 0;
    if (value == "auto")
        return 2;
    return 1;
}

} // namespace

void UIWidget::parseTextStyle(const VTMLNodePtr& styleNode)
{
    const VTMLNodeList keys = styleNode->children();

    TTFStyle ttf;
    bool hasTTFKey = false;
    for (const VTMLNodePtr& key : keys) {
        const std::string& tag = key->tag();
        if (tag == "ttf-font") {
            ttf.file = key->valueAs<std::string>();
            hasTTFKey = true;
        }
        else if (tag == "ttf-font-size")
            ttf.size = key->valueAs<int>();
        else if (tag == "ttf-stroke" || tag == "stroke")
            readStroke(key->valueAs<std::string>(), ttf);
        else if (tag == "ttf-stroke-width")
            ttf.strokeWidth = key->valueAs<int>();
        else if (tag == "ttf-stroke-color")
            ttf.strokeColor = key->valueAs<Color>();
    }
    if (!ttf.file.empty()) {
        g_logger.debug("ParseTextStyle: setting TTF font '{}' size {} stroke {} rgba({},{},{},{})", ttf.file, ttf.size,
                       ttf.strokeWidth, static_cast<int>(ttf.strokeColor.rF() * 255) & 0xff,
                       static_cast<int>(ttf.strokeColor.gF() * 255) & 0xff,
                       static_cast<int>(ttf.strokeColor.bF() * 255) & 0xff,
                       static_cast<int>(ttf.strokeColor.aF() * 255) & 0xff);
        setTTFFont(ttf.file, ttf.size, ttf.strokeWidth, ttf.strokeColor);
    }

    for (const VTMLNodePtr& key : keys) {
        const std::string& tag = key->tag();
        if (tag == "text")
            setText(key->valueAs<std::string>());
        else if (tag == "text-align")
            setTextAlign(Fw::translateAlignment(key->valueAs<std::string>()));
        else if (tag == "text-offset")
            setTextOffset(key->valueAs<Point>());
        else if (tag == "text-wrap")
            setTextWrap(key->valueAs<bool>());
        else if (tag == "text-auto-resize")
            setTextAutoResize(key->valueAs<bool>());
        else if (tag == "text-horizontal-auto-resize")
            setTextHorizontalAutoResize(key->valueAs<bool>());
        else if (tag == "text-vertical-auto-resize")
            setTextVerticalAutoResize(key->valueAs<bool>());
        else if (tag == "text-only-upper-case")
            setTextOnlyUpperCase(key->valueAs<bool>());
        else if (tag == "font") {
            if (!hasTTFKey)
                setFont(key->valueAs<std::string>());
        } else if (tag == "font-scale")
            setFontScale(key->valueAs<float>());
        else if (tag == "font-size") {
            const int64_t tenths = stdext::parseRoundedInt(key->valueAs<std::string>());
            if (tenths > 0)
                setFontScale(static_cast<float>(tenths) / 10.0f);
        } else if (tag == "word-break")
            m_textWrapStyle.wordBreak = translateWordBreak(key->valueAs<std::string>());
        else if (tag == "overflow-wrap")
            m_textWrapStyle.overflowWrap = translateOverflowWrap(key->valueAs<std::string>());
        else if (tag == "hyphens")
            m_textWrapStyle.hyphens = translateHyphens(key->valueAs<std::string>());
        else if (tag == "text-overflow-length")
            setTextOverflowLength(key->valueAs<uint16_t>());
        else if (tag == "text-overflow-character")
            setTextOverflowCharacter(key->valueAs<std::string>());
    }
}
