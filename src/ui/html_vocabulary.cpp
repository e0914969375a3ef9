/*
 * Two lookup tables are built on first use as function-local statics, so each is built once. After
 * that the public functions only look keys up. The stored views point at string literals, so a
 * renamed key stays valid for the life of the program.
 */
#include "ui/html_vocabulary.h"

#include <unordered_map>
#include <unordered_set>

namespace {

// Names are renamed only on an exact, case-sensitive match. The '*' is part of the key, so "*src"
// is the only starred name renamed here.
const std::unordered_map<std::string_view, std::string_view>& imageRenames()
{
    static const std::unordered_map<std::string_view, std::string_view> renames = {
        {"offset-x", "image-offset-x"},
        {"offset-y", "image-offset-y"},
        {"offset", "image-offset"},
        {"width", "image-width"},
        {"height", "image-height"},
        {"size", "image-size"},
        {"rect", "image-rect"},
        {"clip", "image-clip"},
        {"fixed-ratio", "image-fixed-ratio"},
        {"repeated", "image-repeated"},
        {"smooth", "image-smooth"},
        {"color", "image-color"},
        {"border-top", "image-border-top"},
        {"border-right", "image-border-right"},
        {"border-bottom", "image-border-bottom"},
        {"border-left", "image-border-left"},
        {"border", "image-border"},
        {"auto-resize", "image-auto-resize"},
        {"individual-animation", "image-individual-animation"},
        {"src", "image-source"},
        {"*src", "*image-source"},
    };
    return renames;
}

const std::unordered_set<std::string_view>& inheritedProperties()
{
    static const std::unordered_set<std::string_view> properties = {
        "color",        "cursor",       "direction",   "font",           "font-family",  "font-scale",
        "font-size",    "font-style",   "font-variant", "font-weight",   "letter-spacing", "line-height",
        "text-align",   "text-indent",  "text-transform", "unicode-bidi", "white-space", "word-spacing",
        "writing-mode", "hyphens",      "text-lang"};
    return properties;
}

} // namespace

std::string_view imageAttributeStyleKey(std::string_view attribute)
{
    const auto found = imageRenames().find(attribute);
    // An unknown name comes back as the same view that was passed in, so its lifetime is the
    // caller's.
    return found == imageRenames().end() ? attribute : found->second;
}

bool isInheritedCssProperty(std::string_view property)
{
    // Only one '*' is dropped: "**color" looks up "*color", which is not inherited.
    if (property.starts_with('*'))
        property.remove_prefix(1);
    return inheritedProperties().contains(property);
}
