// Binding a widget setter whose every parameter is a pixel length (int, Point, Size or Rect) so that what a
// script gives stops where style lengths do (MaxCssPixels either way) before the setter sees it: no sum the
// widget's geometry or drawing makes of it afterwards can leave int. Main thread, at registration.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

#include "lua/lua_interface.h"
#include "ui/css_length.h"

namespace scriptlengths {

// The parameter a script's value is read into: an int as 64 bits, so a number past int still clamps
// instead of wrapping first; records as themselves.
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

} // namespace scriptlengths
