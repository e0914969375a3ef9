// The fixed vocabularies of the HTML UI, one definition each: the tag sets the parser acts on, the style keys
// that an "img" element's attributes stand for, and the CSS properties that pass down to descendants. Built
// once, never changed; any thread may read them.
#pragma once

#include <string_view>

// Elements that never hold children ("br", "img", "input"...).
bool isHtmlVoidElement(std::string_view tag);
// Elements whose start tag closes an open "p".
bool isHtmlParagraphCloser(std::string_view tag);
// Elements whose text goes into their own text instead of child nodes ("title", "textarea", "option"...).
bool isHtmlRawTextParent(std::string_view tag);
// Elements whose content is read verbatim up to their exact end tag ("script", "style").
bool isHtmlRawScanElement(std::string_view tag);

// The image style key for an attribute of an "img" element ("src" -> "image-source"); the name itself when it
// is none of the renamed attributes.
std::string_view imageAttributeStyleKey(std::string_view attribute);
// Whether a CSS property is inherited; one leading '*' is ignored ("*color" counts as "color").
bool isInheritedCssProperty(std::string_view property);
