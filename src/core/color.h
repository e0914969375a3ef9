// Color: an RGBA colour kept as four float channels (0..1) plus their packed form, one byte per channel
// with red in the lowest byte. A plain value copied freely; any thread may use its own copies.
//
// Text forms read by parse(): the own names below (case-sensitive: "darkRed"), "#rgb", "#rgba",
// "#rrggbb", "#rrggbbaa", rgb()/rgba()/hsl()/hsla(), and the CSS named colours (any letter case).
// Whole-text reading without exceptions: stdext::read_whole(text, color) from stream_read.h.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>

class Color
{
public:
    // White.
    constexpr Color() = default;
    constexpr Color(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 0xFF)
        : m_r(red / 255.0f), m_g(green / 255.0f), m_b(blue / 255.0f), m_a(alpha / 255.0f)
    {
        update();
    }
    // Packed form: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
    constexpr explicit Color(uint32_t rgba)
        : Color(static_cast<uint8_t>(rgba), static_cast<uint8_t>(rgba >> 8), static_cast<uint8_t>(rgba >> 16),
                static_cast<uint8_t>(rgba >> 24)) {}
    // Reads the text without checking the outcome: an unreadable text gives white. Errors raised inside
    // the reader (a bad hexadecimal pair, a non-numeric rgb() channel) pass through.
    explicit Color(std::string_view text);

    // The whole text must be one colour; otherwise throws stdext::cast_exception.
    static Color fromString(std::string_view text);
    // The game's 216-colour cube (6 levels per channel), scaled by the brightness; transparent outside 1..215.
    static Color fromCube216(int index, float brightness = 1.0f);

    // Reads one colour from the stream. An unreadable notation leaves the colour unchanged and moves the
    // stream back, so whole-text readers see text left over. A bad hexadecimal pair throws
    // stdext::string_error; a non-numeric or huge rgb() channel throws std::invalid_argument or
    // std::out_of_range.
    static void parse(std::istream& in, Color& color);

    // Channels as bytes, truncated.
    constexpr int r() const { return toByte(m_r); }
    constexpr int g() const { return toByte(m_g); }
    constexpr int b() const { return toByte(m_b); }
    constexpr int a() const { return toByte(m_a); }

    constexpr float rF() const { return m_r; }
    constexpr float gF() const { return m_g; }
    constexpr float bF() const { return m_b; }
    constexpr float aF() const { return m_a; }

    // The packed form (upper 32 bits of the stored value are always 0).
    constexpr uint32_t rgba() const { return static_cast<uint32_t>(m_rgba); }

    // Only the low 8 bits of the value count.
    constexpr void setRed(int value) { setChannel(m_r, value); }
    constexpr void setGreen(int value) { setChannel(m_g, value); }
    constexpr void setBlue(int value) { setChannel(m_b, value); }
    constexpr void setAlpha(int value) { setChannel(m_a, value); }
    // An alpha between whole bytes (an opacity), with the packed form recomputed.
    constexpr void setAlphaF(float value)
    {
        m_a = value;
        update();
    }

    // Recomputes the packed form from the channels.
    constexpr void update()
    {
        m_rgba = static_cast<uint64_t>(toByte(m_r)) | static_cast<uint64_t>(toByte(m_g)) << 8 |
                 static_cast<uint64_t>(toByte(m_b)) << 16 | static_cast<uint64_t>(toByte(m_a)) << 24;
    }

    // "#rrggbbaa", lower case.
    std::string toString() const;

    constexpr bool operator==(const Color&) const = default;

    // The client's own colour names.
    static const Color alpha;
    static const Color black;
    static const Color white;
    static const Color red;
    static const Color darkRed;
    static const Color green;
    static const Color darkGreen;
    static const Color blue;
    static const Color darkBlue;
    static const Color pink;
    static const Color darkPink;
    static const Color yellow;
    static const Color darkYellow;
    static const Color teal;
    static const Color darkTeal;
    static const Color gray;
    static const Color darkGray;
    static const Color lightGray;
    static const Color orange;

private:
    // Truncates toward zero and keeps the low 8 bits; channels never leave 0..1.
    static constexpr int toByte(float channel) { return static_cast<int>(channel * 255.0f) & 0xFF; }
    constexpr void setChannel(float& channel, int value)
    {
        channel = static_cast<float>(value & 0xFF) / 255.0f;
        update();
    }

    float m_r{1.0f};
    float m_g{1.0f};
    float m_b{1.0f};
    float m_a{1.0f};
    uint64_t m_rgba{0xFFFFFFFFu};
};

inline constexpr Color Color::alpha{0, 0, 0, 0};
inline constexpr Color Color::black{0, 0, 0};
inline constexpr Color Color::white{255, 255, 255};
inline constexpr Color Color::red{255, 0, 0};
inline constexpr Color Color::darkRed{128, 0, 0};
inline constexpr Color Color::green{0, 255, 0};
inline constexpr Color Color::darkGreen{0, 128, 0};
inline constexpr Color Color::blue{0, 0, 255};
inline constexpr Color Color::darkBlue{0, 0, 128};
inline constexpr Color Color::pink{255, 0, 255};
inline constexpr Color Color::darkPink{128, 0, 128};
inline constexpr Color Color::yellow{255, 255, 0};
inline constexpr Color Color::darkYellow{128, 128, 0};
inline constexpr Color Color::teal{0, 255, 255};
inline constexpr Color Color::darkTeal{0, 128, 128};
inline constexpr Color Color::gray{160, 160, 160};
inline constexpr Color Color::darkGray{128, 128, 128};
inline constexpr Color Color::lightGray{192, 192, 192};
inline constexpr Color Color::orange{255, 140, 0};

std::istream& operator>>(std::istream& in, Color& color);
std::ostream& operator<<(std::ostream& out, const Color& color);
