// Binding widget setters so that the numbers a script gives are held where the widget's geometry and drawing
// can use them with no overflow, before the setter sees them. Main thread, at registration.
// - Lengths (sizes, margins, paddings, borders, content offsets) stop where style lengths do, MaxCssPixels
//   either way.
// - Positions and scroll offsets take every int, as a layout may place a widget anywhere in int's range; a
//   number past it saturates at its end.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

#include "lua/lua_interface.h"
#include "ui/css_length.h"
#include "ui/layout_arithmetic.h"

namespace scriptlengths {

// The parameter a script's value is read into: an int as 64 bits, so a number past int still clamps
// instead of wrapping first; records as themselves (their fields saturate at int's ends when read).
template<typename T>
using ScriptLength = std::conditional_t<std::is_same_v<std::remove_cvref_t<T>, int>, int64_t, std::remove_cvref_t<T>>;

template<class C, typename R, typename... Lengths>
void bindClampedLengths(std::string_view name, R (C::*setter)(Lengths...))
{
    g_lua.bindClassStaticFunction<C>(
        name, [setter](const std::shared_ptr<C>& object, ScriptLength<Lengths>... lengths) {
            return ((*object).*setter)(clampCssPixels(lengths)...);
        });
}

inline int saturatedPosition(int64_t position) { return ui::saturateToInt(position); }
inline const Point& saturatedPosition(const Point& position) { return position; }

// For setters whose every parameter is a position or an offset (int or Point).
template<class C, typename R, typename... Positions>
void bindPositions(std::string_view name, R (C::*setter)(Positions...))
{
    g_lua.bindClassStaticFunction<C>(
        name, [setter](const std::shared_ptr<C>& object, ScriptLength<Positions>... positions) {
            return ((*object).*setter)(saturatedPosition(positions)...);
        });
}

// For a setter of a placed rectangle: its top-left corner is a position, its size a length.
template<class C, typename R>
void bindPlacedRect(std::string_view name, R (C::*setter)(const Rect&))
{
    g_lua.bindClassStaticFunction<C>(name, [setter](const std::shared_ptr<C>& object, const Rect& rect) {
        return ((*object).*setter)(clampCssSize(rect));
    });
}

} // namespace scriptlengths
