/*
 * Backs the vocabulary queries with function-local static tables. Each table is built on first
 * use, which C++ makes thread-safe, and is only read afterwards. Every lookup compares exact
 * bytes, so an upper-case tag such as "BR" is in none of the sets.
 */
#include "html/html_vocabulary.h"

#include <unordered_map>
#include <unordered_set>

namespace {

using TagSet = std::unordered_set<std::string_view>;

const TagSet& voidElements()
{
    static const TagSet tags = {"area", "base", "br",   "col",   "embed", "hr",  "img",
                                "input", "link", "meta", "source", "track", "wbr"};
    return tags;
}

const TagSet& paragraphClosers()
{
    // "p" itself is included, so a new p start tag closes an open one.
    static const TagSet tags = {"address", "article", "aside", "blockquote", "div",    "dl",     "fieldset",
                                "footer",  "form",    "h1",    "h2",         "h3",     "h4",     "h5",
                                "h6",      "header",  "hgroup", "hr",        "main",   "nav",    "ol",
                                "p",       "pre",     "section", "table",    "ul",     "figure", "figcaption",
                                "menu"};
    return tags;
}

// Only "src" has a starred form here. "*width" and the other starred names stay as written.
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

bool isHtmlVoidElement(std::string_view tag) { return voidElements().contains(tag); }

bool isHtmlParagraphCloser(std::string_view tag) { return paragraphClosers().contains(tag); }

bool isHtmlRawTextParent(std::string_view tag)
{
    // This is a superset of isHtmlRawScanElement. "title", "textarea" and "option" count as
    // raw-text parents but are not read with the verbatim scan.
    return tag == "script" || tag == "style" || tag == "title" || tag == "textarea" || tag == "option";
}

bool isHtmlRawScanElement(std::string_view tag) { return tag == "script" || tag == "style"; }

// The result views either a literal in the table or the caller's `attribute`, so it must not
// outlive the argument.
std::string_view imageAttributeStyleKey(std::string_view attribute)
{
    const auto found = imageRenames().find(attribute);
    return found == imageRenames().end() ? attribute : found->second;
}

bool isInheritedCssProperty(std::string_view property)
{
    // Only one star is removed: "**color" looks up "*color", which is not inherited.
    if (property.starts_with('*'))
        property.remove_prefix(1);
    return inheritedProperties().contains(property);
}
