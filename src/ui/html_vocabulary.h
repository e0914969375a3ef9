// Two fixed vocabularies of the HTML UI: the style keys that an "img" element's attributes stand for, and the
// CSS properties that pass down to descendants. Built once, never changed; any thread may read them.
#pragma once

#include <string_view>

// The image style key for an attribute of an "img" element ("src" -> "image-source"); the name itself when it
// is none of the renamed attributes.
std::string_view imageAttributeStyleKey(std::string_view attribute);
// Whether a CSS property is inherited; one leading '*' is ignored ("*color" counts as "color").
bool isInheritedCssProperty(std::string_view property);
