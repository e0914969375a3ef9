// The split of a style-sheet selector into the widget-state pseudo-classes it names ("hover", "focus",
// "checked"...), which become state conditions, and the selector text without them, which selects elements.
// Pseudo-classes the matcher would ignore are dropped from the text too. Pure; logic thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "html/css_style_sheet.h"

namespace css {

// Appends the state pseudo-classes of `selector` to `conditions` in written order; those inside ":not(...)"
// are negated, as are all of them when `negated` is set.
void collectStateConditions(std::string_view selector, bool negated, std::vector<StateCondition>& conditions);
// `selector` without its state and unknown pseudo-classes, trimmed; "*" when nothing is left.
std::string stripStatePseudoClasses(std::string_view selector);
// The argument of :not/:is/:has/:where rewritten piece by piece, "*" pieces dropped, joined with ",".
std::string stripStatePseudoClassesInList(std::string_view list);
bool isNthPseudoClass(std::string_view name);
// The structural pseudo-classes that stay in a rewritten selector.
bool isKeptPseudoClass(std::string_view name);
bool isStatePseudoClass(std::string_view name);

} // namespace css
