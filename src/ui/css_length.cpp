#include "ui/css_length.h"

#include <string>

#include "core/string_utils.h"

ParsedCssLength parseCssDimension(std::string_view text)
{
    std::string value(text);
    stdext::trim(value);
    stdext::tolower(value);
    ParsedCssLength result;
    std::string_view number = value;
    if (value == "auto") {
        result.unit = CssUnit::Auto;
    } else if (value == "fit-content") {
        result.unit = CssUnit::FitContent;
    } else if (value.ends_with("em")) {
        result.unit = CssUnit::Em;
        number.remove_suffix(2);
    } else if (value.ends_with('%')) {
        result.unit = CssUnit::Percent;
        number.remove_suffix(1);
    } else if (value.ends_with("px")) {
        number.remove_suffix(2);
    }
    if (result.unit != CssUnit::Auto && result.unit != CssUnit::FitContent)
        result.number = static_cast<int32_t>(stdext::parseRoundedInt(number));
    return result;
}
