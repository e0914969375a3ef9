#include "core/color.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/clamped_cast.h"
#include "core/css_colors.h"
#include "core/exception.h"
#include "core/stream_read.h"
#include "core/string_utils.h"

namespace {

// Own names win over CSS names of the same spelling and are matched case-sensitively.
constexpr std::pair<std::string_view, Color> kOwnNames[] = {
    {"alpha", Color::alpha},         {"black", Color::black},         {"white", Color::white},
    {"red", Color::red},             {"darkRed", Color::darkRed},     {"green", Color::green},
    {"darkGreen", Color::darkGreen}, {"blue", Color::blue},           {"darkBlue", Color::darkBlue},
    {"pink", Color::pink},           {"darkPink", Color::darkPink},   {"yellow", Color::yellow},
    {"darkYellow", Color::darkYellow}, {"teal", Color::teal},         {"darkTeal", Color::darkTeal},
    {"gray", Color::gray},           {"darkGray", Color::darkGray},   {"lightGray", Color::lightGray},
    {"orange", Color::orange},
};

constexpr std::array<std::string_view, 4> kFunctionalPrefixes{"rgb(", "rgba(", "hsl(", "hsla("};

bool hasFunctionalPrefix(std::string_view word)
{
    return std::any_of(kFunctionalPrefixes.begin(), kFunctionalPrefixes.end(),
                       [word](std::string_view prefix) { return word.starts_with(prefix); });
}

// Rounded channel value to a byte; NaN counts as 0.
int clampToByte(double value) { return stdext::clampedCast<uint8_t>(value); }

// A decimal number from the start of the text, independent of the process locale. Raises the same errors
// as std::stod: invalid_argument without a leading number, out_of_range past the range of double.
double readDecimal(std::string_view text)
{
    std::string_view digits = text;
    if (digits.starts_with('+') && !digits.substr(1).starts_with('-'))
        digits.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error == std::errc::invalid_argument)
        throw std::invalid_argument(fmt::format("colour component '{}' is not a number", text));
    if (error == std::errc::result_out_of_range)
        throw std::out_of_range(fmt::format("colour component '{}' is out of range", text));
    return value;
}

bool endsWithPercent(std::string_view part)
{
    return part.ends_with('%');
}

// Red, green or blue of rgb()/rgba(): a percentage of 255, or an integer read as std::stoi reads it.
int readChannel(const std::string& part)
{
    if (endsWithPercent(part))
        return clampToByte(std::round(readDecimal(part) * 255.0 / 100.0));
    return std::clamp(std::stoi(part), 0, 255);
}

// The fourth part: a fraction of 1 when written with a point or exponent (and no "%"), else read as a
// channel (a percentage or a byte).
int readAlpha(const std::string& part)
{
    if (!endsWithPercent(part) && part.find_first_of(".eE") != std::string::npos) {
        double fraction = readDecimal(part);
        fraction = fraction > 0.0 ? std::min(fraction, 1.0) : 0.0;
        return clampToByte(std::round(fraction * 255.0));
    }
    return readChannel(part);
}

// Saturation or lightness: a number, or a percentage, clamped to 0..1.
double readFraction(const std::string& part)
{
    double value = readDecimal(part);
    if (endsWithPercent(part))
        value /= 100.0;
    return value > 0.0 ? std::min(value, 1.0) : 0.0;
}

double hueToChannel(double p, double q, double t)
{
    if (t < 0.0)
        t += 1.0;
    if (t > 1.0)
        t -= 1.0;
    if (t < 1.0 / 6.0)
        return p + (q - p) * 6.0 * t;
    if (t < 1.0 / 2.0)
        return q;
    if (t < 2.0 / 3.0)
        return p + (q - p) * (2.0 / 3.0 - t) * 6.0;
    return p;
}

std::array<int, 3> hslToRgb(double hue, double saturation, double lightness)
{
    double h = std::fmod(hue, 360.0);
    if (h < 0.0)
        h += 360.0;
    h /= 360.0;

    std::array<double, 3> rgb{lightness, lightness, lightness};
    if (saturation != 0.0) {
        const double q = lightness < 0.5 ? lightness * (1.0 + saturation)
                                         : lightness + saturation - lightness * saturation;
        const double p = 2.0 * lightness - q;
        rgb = {hueToChannel(p, q, h + 1.0 / 3.0), hueToChannel(p, q, h), hueToChannel(p, q, h - 1.0 / 3.0)};
    }
    return {clampToByte(std::round(rgb[0] * 255.0)), clampToByte(std::round(rgb[1] * 255.0)),
            clampToByte(std::round(rgb[2] * 255.0))};
}

// Every comma splits, so empty parts are kept (and then fail to read as numbers).
std::vector<std::string> splitAtCommas(std::string_view text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        parts.emplace_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return parts;
}

// rgb(), rgba(), hsl() and hsla() on a text without white space. False when the text is none of them or
// has the wrong number of arguments.
bool readFunctional(std::string_view text, Color& color)
{
    const bool rgb = text.starts_with("rgb(");
    const bool rgba = text.starts_with("rgba(");
    const bool hsl = text.starts_with("hsl(");
    const bool hsla = text.starts_with("hsla(");
    if (!rgb && !rgba && !hsl && !hsla)
        return false;

    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (close == std::string_view::npos || close <= open + 1)
        return false;
    const std::vector<std::string> parts = splitAtCommas(text.substr(open + 1, close - open - 1));
    const bool withAlpha = rgba || hsla;
    if (parts.size() != (withAlpha ? 4u : 3u))
        return false;

    std::array<int, 3> channels{};
    if (rgb || rgba)
        channels = {readChannel(parts[0]), readChannel(parts[1]), readChannel(parts[2])};
    else
        channels = hslToRgb(readDecimal(parts[0]), readFraction(parts[1]), readFraction(parts[2]));
    const int alpha = withAlpha ? readAlpha(parts[3]) : 255;

    color.setRed(channels[0]);
    color.setGreen(channels[1]);
    color.setBlue(channels[2]);
    color.setAlpha(alpha);
    return true;
}

void moveBack(std::istream& in, size_t count)
{
    in.seekg(-static_cast<std::streamoff>(count), std::ios_base::cur);
}

// "#" already taken; reads the hexadecimal word after it.
void readHex(std::istream& in, Color& color)
{
    std::string word;
    in >> word;
    const size_t readLength = word.size();
    if (word.size() == 3 || word.size() == 4) {
        std::string doubled;
        for (const char c : word)
            doubled.append(2, c);
        word = std::move(doubled);
    }
    if (word.size() != 6 && word.size() != 8) {
        moveBack(in, readLength + 1);
        return;
    }
    const auto pair = [&word](size_t index) {
        return static_cast<uint8_t>(stdext::hex_to_dec(std::string_view(word).substr(index * 2, 2)));
    };
    const uint8_t red = pair(0);
    const uint8_t green = pair(1);
    const uint8_t blue = pair(2);
    const uint8_t alpha = word.size() == 8 ? pair(3) : 0xFF;
    color = Color(red, green, blue, alpha);
}

} // namespace

Color::Color(std::string_view text)
{
    std::istringstream in{std::string(text)};
    parse(in, *this);
    update();
}

Color Color::fromCube216(int index, float brightness)
{
    if (index <= 0 || index > 215)
        return Color(0, 0, 0, 0);
    const auto level = [brightness](int step) { return static_cast<uint8_t>(step * 51 * brightness); };
    return Color(level(index / 36 % 6), level(index / 6 % 6), level(index % 6));
}

Color Color::fromString(std::string_view text)
{
    Color color;
    if (!stdext::read_whole(text, color))
        throw stdext::cast_exception();
    return color;
}

void Color::parse(std::istream& in, Color& color)
{
    if (in.peek() == '#') {
        in.get();
        readHex(in, color);
        return;
    }

    std::string word;
    if (!(in >> word))
        return;

    // A functional form written with blanks inside is still one colour: take the rest up to its ")".
    if (hasFunctionalPrefix(word) && word.find(')') == std::string::npos && !in.eof()) {
        std::string rest;
        std::getline(in, rest, ')');
        word += rest;
        if (!in.eof())
            word += ')';
    }

    for (const auto& [name, named] : kOwnNames) {
        if (word == name) {
            color = named;
            return;
        }
    }

    std::string compact = word;
    stdext::eraseWhitespace(compact);
    if (readFunctional(compact, color)) {
        // Only the functional forms swallow trailing blanks, so "rgb(1,2,3)  " is a whole colour.
        if (!in.eof())
            in >> std::ws;
        return;
    }

    if (const std::optional<Color> css = findCssColor(word)) {
        color = *css;
        return;
    }
    moveBack(in, word.size());
}

std::string Color::toString() const
{
    return fmt::format("#{:02x}{:02x}{:02x}{:02x}", r(), g(), b(), a());
}

std::istream& operator>>(std::istream& in, Color& color)
{
    Color::parse(in, color);
    return in;
}

std::ostream& operator<<(std::ostream& out, const Color& color)
{
    return out << color.toString();
}
