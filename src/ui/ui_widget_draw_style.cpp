// The style keys of a widget's looks: colours, background, icon, appearance, border and draw orders (part
// of the base pass), and the "image-" keys of the image pass.
#include <algorithm>
#include <cctype>
#include <optional>

#include "core/string_utils.h"
#include "core/vtml_exception.h"
#include "ui/css_length.h"
#include "ui/ui_alignment.h"
#include "ui/ui_style_keys.h"
#include "ui/ui_widget.h"

namespace {

// Border widths are read from the key's raw text by parseCssPixels, so a value such as "2px" goes
// through the CSS length parser instead of the node's int cast that the draw-order keys use.
int roundedStyleValue(const VTMLNodePtr& key) { return parseCssPixels(key->valueAs<std::string>()); }

// A pixel length (int, Point, Size or Rect) clamped as every style length is, so the sums the drawing makes of
// offsets, rects, clips and borders stay inside int.
template<typename T>
T styleLength(const VTMLNodePtr& key)
{
    // The node's cast for T does the parsing, and clampCssPixels only bounds the result, so the
    // int, Point, Size and Rect forms of a key are all limited the same way.
    return clampCssPixels(key->valueAs<T>());
}

// Matching is exact and case-sensitive, so the caller must pass a lower-cased word;
// applyBorderShorthand passes its lowered copy.
bool isBorderStyleWord(const std::string& word)
{
    // "none" and "hidden" are in this list, so inside a longer shorthand they are skipped like any
    // other style word; only a lone one clears the border.
    static constexpr std::string_view Words[] = {"solid", "dashed", "dotted", "double", "groove",
                                                 "ridge", "inset",  "outset", "hidden", "none"};
    return std::find(std::begin(Words), std::end(Words), word) != std::end(Words);
}

} // namespace

// Registers the base-pass handlers for looks. Every handler gets the widget and the key node and
// ignores the shared StyleKeyState. Keys registered with one shared handler object (background and
// background-color, icon and icon-source, and each pair of border side-width spellings) behave
// identically.
void UIWidget::addDrawStyleKeys(StyleKeyTable& table)
{
    constexpr StyleKeyPass Base = StyleKeyPass::Base;
    // The background, border, icon and image draw orders take the node's int cast unchanged, with
    // no range limit.
    table.add("background-draw-order", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBackgroundDrawOrder(key->valueAs<int>());
    });
    table.add("border-draw-order", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBorderDrawOrder(key->valueAs<int>());
    });
    table.add("icon-draw-order", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setIconDrawOrder(key->valueAs<int>());
    });
    table.add("image-draw-order", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageDrawOrder(key->valueAs<int>());
    });
    table.add("text-draw-order", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // Only the text draw order is clamped to 0..255 to fit its uint8_t setter: -5 becomes 0
        // and 300 becomes 255, where a bare cast would wrap 300 to 44.
        w.setTextDrawOrder(static_cast<uint8_t>(std::clamp(key->valueAs<int>(), 0, 255)));
    });
    table.add("color", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setColor(key->valueAs<Color>());
    });
    // The same colour handler serves "background", so that key takes only a colour here and cannot
    // carry offsets, sizes or an icon.
    const StyleKeyHandler backgroundColor = [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBackgroundColor(key->valueAs<Color>());
    };
    table.add("background", Base, backgroundColor);
    table.add("background-color", Base, backgroundColor);
    // The single-axis, Point, Size and Rect forms of the background geometry each go through
    // styleLength, so every component is clamped.
    table.add("background-offset-x", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBackgroundOffsetX(styleLength<int>(key));
    });
    table.add("background-offset-y", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBackgroundOffsetY(styleLength<int>(key));
    });
    table.add("background-offset", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBackgroundOffset(styleLength<Point>(key));
    });
    table.add("background-width", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBackgroundWidth(styleLength<int>(key));
    });
    table.add("background-height", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBackgroundHeight(styleLength<int>(key));
    });
    table.add("background-size", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBackgroundSize(styleLength<Size>(key));
    });
    table.add("background-rect", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBackgroundRect(styleLength<Rect>(key));
    });
    const StyleKeyHandler icon = [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // The path text is handed to stdext::resolve_path together with the key's source, so the
        // same relative path can resolve differently depending on which node declared it.
        w.setIcon(stdext::resolve_path(key->valueAs<std::string>(), key->source()));
    };
    table.add("icon", Base, icon);
    table.add("icon-source", Base, icon);
    table.add("icon-color", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setIconColor(key->valueAs<Color>());
    });
    table.add("icon-offset-x", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setIconOffsetX(styleLength<int>(key));
    });
    table.add("icon-offset-y", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setIconOffsetY(styleLength<int>(key));
    });
    table.add("icon-offset", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setIconOffset(styleLength<Point>(key));
    });
    table.add("icon-width", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setIconWidth(styleLength<int>(key));
    });
    table.add("icon-height", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setIconHeight(styleLength<int>(key));
    });
    table.add("icon-size", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setIconSize(styleLength<Size>(key));
    });
    table.add("icon-rect", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setIconRect(styleLength<Rect>(key));
    });
    table.add("icon-clip", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setIconClip(styleLength<Rect>(key));
    });
    table.add("icon-align", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // The alignment word is converted by Fw::translateAlignment before it is stored.
        w.setIconAlign(Fw::translateAlignment(key->valueAs<std::string>()));
    });
    table.add("shader", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setShader(key->valueAs<std::string>());
    });
    table.add("opacity", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setOpacity(key->valueAs<float>());
    });
    table.add("rotation", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setRotation(key->valueAs<float>());
    });
    table.add("clipping", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // Clipping is stored as the PropClipping property bit, not through a setter of its own.
        w.setProperty(PropClipping, key->valueAs<bool>());
    });
    table.add("border", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // The shorthand can throw VTMLException when it lacks a width or a colour; see
        // applyBorderShorthand.
        w.applyBorderShorthand(key);
    });
    table.add("border-width", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBorderWidth(roundedStyleValue(key));
    });
    // Each side width is registered under both the width-first and the side-first spelling, and
    // both use roundedStyleValue.
    const StyleKeyHandler borderWidthTop = [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBorderWidthTop(roundedStyleValue(key));
    };
    table.add("border-width-top", Base, borderWidthTop);
    table.add("border-top-width", Base, borderWidthTop);
    const StyleKeyHandler borderWidthRight = [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBorderWidthRight(roundedStyleValue(key));
    };
    table.add("border-width-right", Base, borderWidthRight);
    table.add("border-right-width", Base, borderWidthRight);
    const StyleKeyHandler borderWidthBottom = [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBorderWidthBottom(roundedStyleValue(key));
    };
    table.add("border-width-bottom", Base, borderWidthBottom);
    table.add("border-bottom-width", Base, borderWidthBottom);
    const StyleKeyHandler borderWidthLeft = [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBorderWidthLeft(roundedStyleValue(key));
    };
    table.add("border-width-left", Base, borderWidthLeft);
    table.add("border-left-width", Base, borderWidthLeft);
    table.add("border-color", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBorderColor(key->valueAs<Color>());
    });
    table.add("border-color-top", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBorderColorTop(key->valueAs<Color>());
    });
    table.add("border-color-right", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBorderColorRight(key->valueAs<Color>());
    });
    table.add("border-color-bottom", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBorderColorBottom(key->valueAs<Color>());
    });
    table.add("border-color-left", Base, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setBorderColorLeft(key->valueAs<Color>());
    });
}

// Splits the value on whitespace and drops empty pieces, then sorts each piece: style words are
// skipped, the first piece Color::fromString accepts becomes the colour, and the first remaining
// piece that is a width keyword or contains a digit becomes the width. A missing colour or width
// throws before anything is set, so a rejected shorthand leaves the previous border untouched.
void UIWidget::applyBorderShorthand(const VTMLNodePtr& key)
{
    std::vector<std::string> pieces;
    // Tabs, carriage returns and newlines also separate pieces, so a value split across lines
    // still parses.
    for (std::string piece : stdext::split(key->valueAs<std::string>(), " \t\r\n")) {
        stdext::trim(piece);
        if (!piece.empty())
            pieces.push_back(std::move(piece));
    }

    const auto lowered = [](std::string text) {
        stdext::tolower(text);
        return text;
    };
    // Only a value made of exactly one "none" or "hidden", in any letter case, clears the border:
    // width 0 and colour Color::alpha, with no throw.
    if (pieces.size() == 1 && (lowered(pieces[0]) == "none" || lowered(pieces[0]) == "hidden")) {
        setBorderWidth(0);
        setBorderColor(Color::alpha);
        return;
    }

    // Both are optional so that "not found yet" can be told apart from a width of 0.
    std::optional<Color> color;
    std::optional<int> width;
    for (const std::string& piece : pieces) {
        const std::string word = lowered(piece);
        if (isBorderStyleWord(word))
            continue;
        // While no colour is found, every non-style piece is offered to Color::fromString first,
        // so a piece both readers could accept becomes the colour; once a colour is set, later
        // pieces go straight to the width checks.
        if (!color) {
            try {
                color = Color::fromString(piece);
                continue;
            } catch (const std::exception&) {
                // Not a colour: it may be the width.
            }
        }
        // The first width wins; further widths and unrecognised pieces are silently ignored.
        if (width)
            continue;
        // Width keywords map thin, medium and thick to 1, 2 and 3. Any other piece with at least
        // one digit, such as "2px", goes to parseCssPixels; a piece with no digit that is not a
        // colour is dropped.
        if (word == "thin")
            width = 1;
        else if (word == "medium")
            width = 2;
        else if (word == "thick")
            width = 3;
        else if (std::any_of(piece.begin(), piece.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
            width = parseCssPixels(piece);
    }

    // For example "solid red" throws: "solid" is skipped and no remaining piece can supply a
    // width.
    if (!color || !width)
        throw VTMLException(*key, "border param must include width and color");
    setBorderWidth(*width);
    setBorderColor(*color);
}

void UIWidget::parseImageStyle(const ResolvedStyleKeys& keys)
{
    StyleKeyState state;
    // ImageSmooth must run before Image with the same state; reversing the calls would load a
    // source before its smoothing setting is applied.
    runStyleKeyPass(keys, StyleKeyPass::ImageSmooth, state);
    runStyleKeyPass(keys, StyleKeyPass::Image, state);
}

void UIWidget::addImageStyleKeys(StyleKeyTable& table)
{
    // Smoothing in a pass of its own, so a source in the same style is loaded with it.
    table.add("image-smooth", StyleKeyPass::ImageSmooth, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageSmooth(key->valueAs<bool>());
    });

    constexpr StyleKeyPass Image = StyleKeyPass::Image;
    table.add("image-source", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        // "base64:<data>" gives split parts ["base64", "<data>"], so the data is passed on raw
        // with the base64 flag. "img/a.png" gives one part, which is resolved against the key's
        // source. An empty value or "none" clears the source with "". For any value containing a
        // colon, only the text between the first and second colon is used as the source.
        const std::string value = key->valueAs<std::string>();
        const std::vector<std::string> parts = stdext::split(value, ":");
        const bool base64 = parts.size() >= 2 && parts[0] == "base64";
        // The parts.empty() branch covers a split that yields nothing, giving an empty source that
        // clears the image.
        const std::string source = parts.size() >= 2 ? parts[1] : parts.empty() ? std::string() : parts[0];
        if (source.empty() || source == "none")
            w.setImageSource("", false);
        else if (base64)
            w.setImageSource(source, true);
        else
            w.setImageSource(stdext::resolve_path(source, key->source()), false);
    });
    table.add("image-offset-x", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageOffsetX(styleLength<int>(key));
    });
    table.add("image-offset-y", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageOffsetY(styleLength<int>(key));
    });
    table.add("image-offset", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageOffset(styleLength<Point>(key));
    });
    table.add("image-width", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageWidth(styleLength<int>(key));
    });
    table.add("image-height", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageHeight(styleLength<int>(key));
    });
    table.add("image-size", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageSize(styleLength<Size>(key));
    });
    table.add("image-rect", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageRect(styleLength<Rect>(key));
    });
    table.add("image-clip", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageClip(styleLength<Rect>(key));
    });
    table.add("image-fixed-ratio", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageFixedRatio(key->valueAs<bool>());
    });
    table.add("image-repeated", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageRepeated(key->valueAs<bool>());
    });
    table.add("image-color", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageColor(key->valueAs<Color>());
    });
    // Each of the four side keys and the all-sides "image-border" key reads a clamped int through
    // styleLength.
    table.add("image-border-top", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageBorderTop(styleLength<int>(key));
    });
    table.add("image-border-right", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageBorderRight(styleLength<int>(key));
    });
    table.add("image-border-bottom", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageBorderBottom(styleLength<int>(key));
    });
    table.add("image-border-left", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageBorderLeft(styleLength<int>(key));
    });
    table.add("image-border", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageBorder(styleLength<int>(key));
    });
    table.add("image-auto-resize", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageAutoResize(key->valueAs<bool>());
    });
    table.add("image-individual-animation", Image, [](UIWidget& w, const VTMLNodePtr& key, StyleKeyState&) {
        w.setImageIndividualAnimation(key->valueAs<bool>());
    });
}
