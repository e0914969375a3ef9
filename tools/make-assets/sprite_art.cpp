/*
 * Draws procedural art sprites. drawArtSprite makes a Canvas the size of the whole picture (width
 * by height tiles of 32 pixels), sends it to one drawing routine chosen by the kind, then cuts out
 * the requested 32 x 32 tile. Ground kinds colour every pixel from a coordinate hash seeded by
 * kind and variant. Objects are built from filled rectangles and ellipses scaled to the picture,
 * then finished with an outline pass. Figures, effects and missiles also read direction, phase and
 * variant, and the only randomness is the hash, so equal ArtSprite values give equal pixels.
 */
#include "sprite_art.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr Rgba Clear{0, 0, 0, 0};

// Mixes the coordinates and seed into 32 bits with multiplies, xors and shifts; unsigned
// arithmetic wraps, so the result depends only on the three inputs and a drawing repeats exactly.
uint32_t hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// Keeps shaded channels from wrapping: 240 + 40 gives 255, not 24.
uint8_t clampByte(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

// Adds the same amount to red, green and blue and keeps alpha, so a negative amount darkens: {146,
// 144, 138} shaded by -12 is {134, 132, 126}.
Rgba shade(const Rgba& colour, int amount)
{
    return {clampByte(colour.r + amount), clampByte(colour.g + amount), clampByte(colour.b + amount), colour.a};
}

// The whole picture of a sprite, of which one tile is cut.
class Canvas
{
public:
    // Every pixel starts clear (alpha 0); outline and the transparent parts of a tile depend on
    // undrawn pixels staying so.
    Canvas(int width, int height) : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width * height), Clear) {}

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Writes outside the picture are dropped, which lets shapes and the one-pixel-wider ellipse
    // scan overhang the edges.
    void set(int x, int y, const Rgba& colour)
    {
        if (x >= 0 && y >= 0 && x < m_width && y < m_height)
            m_pixels[static_cast<size_t>(y * m_width + x)] = colour;
    }
    // Unlike set, this does no bounds check; outline tests each neighbour's range before reading
    // it, and tile reads its cut.
    const Rgba& at(int x, int y) const { return m_pixels[static_cast<size_t>(y * m_width + x)]; }

    // Covers columns left to left + w - 1 and rows top to top + h - 1; a zero or negative size
    // draws nothing.
    void fillRect(int left, int top, int w, int h, const Rgba& colour)
    {
        for (int y = top; y < top + h; ++y)
            for (int x = left; x < left + w; ++x)
                set(x, y, colour);
    }
    // Each pixel's centre (x + 0.5, y + 0.5) is tested against the normalised ellipse, and the
    // scan box reaches one pixel past the truncated far edge. For cx 16, rx 6 it scans x 10 to 23;
    // on the centre row x 21 gives dx 0.92 (inside) and x 22 gives 1.08 (outside).
    void fillEllipse(double cx, double cy, double rx, double ry, const Rgba& colour)
    {
        for (int y = static_cast<int>(cy - ry); y <= static_cast<int>(cy + ry) + 1; ++y) {
            for (int x = static_cast<int>(cx - rx); x <= static_cast<int>(cx + rx) + 1; ++x) {
                const double dx = (x + 0.5 - cx) / rx;
                const double dy = (y + 0.5 - cy) / ry;
                if (dx * dx + dy * dy <= 1.0)
                    set(x, y, colour);
            }
        }
    }
    // A dark line around every drawn shape, on the clear pixels beside it.
    void outline(const Rgba& colour)
    {
        // Outline pixels go to a copy, so new outline pixels are not counted as drawn and the line
        // stays one pixel thick.
        std::vector<Rgba> result = m_pixels;
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                if (at(x, y).a != 0)
                    continue;
                // Only the four side neighbours count, so a clear pixel touching a shape only at a
                // corner stays clear.
                const bool beside = (x > 0 && at(x - 1, y).a != 0) || (x + 1 < m_width && at(x + 1, y).a != 0) ||
                                    (y > 0 && at(x, y - 1).a != 0) || (y + 1 < m_height && at(x, y + 1).a != 0);
                if (beside)
                    result[static_cast<size_t>(y * m_width + x)] = colour;
            }
        }
        m_pixels = std::move(result);
    }

    // Tiles count from the bottom-right: in a picture two tiles wide, tileX 0 starts at left 32
    // and tileX 1 at left 0; rows work the same way.
    std::vector<Rgba> tile(int tileX, int tileY, int tilesWide, int tilesHigh) const
    {
        const int left = (tilesWide - 1 - tileX) * ArtSpriteSize;
        const int top = (tilesHigh - 1 - tileY) * ArtSpriteSize;
        std::vector<Rgba> pixels;
        pixels.reserve(ArtSpriteSize * ArtSpriteSize);
        for (int y = 0; y < ArtSpriteSize; ++y)
            for (int x = 0; x < ArtSpriteSize; ++x)
                pixels.push_back(at(left + x, top + y));
        return pixels;
    }

private:
    int m_width;
    int m_height;
    std::vector<Rgba> m_pixels;
};

// Grounds fill their whole picture; the variant moves the texture's noise.
void drawGround(Canvas& canvas, const ArtSprite& sprite)
{
    // Each kind and variant gets its own noise, e.g. variant 2 of Sand (kind 1) gives seed 2 *
    // 7919 + 1 = 15839.
    const uint32_t seed = sprite.variant * 7919u + static_cast<uint32_t>(sprite.kind);
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const uint32_t noise = hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed);
            // Spread of -10 to 10 added to the base colour, halved or thirded by some kinds.
            const int jitter = static_cast<int>(noise % 21) - 10;
            Rgba colour{};
            switch (sprite.kind) {
                case ArtKind::Grass: {
                    colour = {62, 138, 52, 255};
                    // Short dark and light blades.
                    const uint32_t blade = hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y / 3), seed + 1) % 13;
                    if (blade == 0)
                        colour = {40, 104, 36, 255};
                    else if (blade == 1)
                        colour = {96, 170, 70, 255};
                    colour = shade(colour, jitter / 2);
                    break;
                }
                case ArtKind::Sand:
                    colour = shade({214, 188, 120, 255}, jitter);
                    if (noise % 23 == 0)
                        colour = {176, 150, 96, 255};
                    break;
                case ArtKind::Stone: {
                    // Flagstones of 16 pixels, offset every other row, with dark joints.
                    const int row = y / 16;
                    // Odd rows of flagstones shift by 8 pixels: at y 20 (row 1), x 0 belongs to
                    // column 0 and x 8 to column 1.
                    const int column = (x + (row % 2) * 8) / 16;
                    const bool joint = y % 16 == 0 || (x + (row % 2) * 8) % 16 == 0;
                    // Hashed by column and row, so a whole flagstone shares one tone from -12 to
                    // 12 around the base.
                    const int tone = static_cast<int>(hash(static_cast<uint32_t>(column), static_cast<uint32_t>(row), seed) % 25);
                    colour = joint ? Rgba{92, 90, 88, 255} : shade({146, 144, 138, 255}, tone - 12 + jitter / 3);
                    break;
                }
                case ArtKind::Water: {
                    colour = shade({38, 88, 186, 255}, jitter / 3);
                    // The sum of the two sines ranges from -2 to 2 and only crests above 1.2 and
                    // 1.55 are lightened; phase moves the first term by 1.25 radians per step, so
                    // the ripples travel across the animation, and variant shifts the second.
                    const double wave = std::sin((x + 2.0 * y + sprite.phase * 5.0) / 4.0) +
                                        std::sin((3.0 * x - y) / 7.0 + sprite.variant);
                    if (wave > 1.55)
                        colour = {122, 172, 236, 255};
                    else if (wave > 1.2)
                        colour = {74, 130, 220, 255};
                    break;
                }
                case ArtKind::Roof: {
                    // Rows of rounded tiles, each row shaded darker at its bottom.
                    const int inRow = y % 8;
                    // Alternate rows of roof tiles shift by 4 pixels.
                    const int shift = (y / 8) % 2 * 4;
                    // Gaps only below the third pixel row of each row of tiles, which leaves the
                    // top of each tile joined and rounded-looking.
                    const bool gap = (x + shift) % 8 == 0 && inRow > 2;
                    colour = shade({158, 64, 44, 255}, -inRow * 4 + jitter / 3);
                    if (gap || inRow == 7)
                        colour = {92, 34, 24, 255};
                    break;
                }
                // Kinds that are not grounds leave the zero colour, which is the same as clear.
                default:
                    break;
            }
            canvas.set(x, y, colour);
        }
    }
}

void drawWall(Canvas& canvas)
{
    const int w = canvas.width();
    const int h = canvas.height();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int row = y / 8;
            // Courses are 8 pixels high and bricks 16 wide, with the last row and column of each
            // brick as mortar and odd courses shifted by 8.
            const bool mortar = y % 8 == 7 || (x + (row % 2) * 8) % 16 == 15;
            // A fixed seed of 5, so every wall looks the same whatever its variant.
            const int tone = static_cast<int>(hash(static_cast<uint32_t>((x + (row % 2) * 8) / 16), static_cast<uint32_t>(row), 5) % 30);
            Rgba colour = mortar ? Rgba{84, 78, 70, 255} : shade({134, 122, 108, 255}, tone - 15);
            // Light on the top and left edge, shadow on the bottom and right one.
            if (y < 2 || x < 2)
                colour = shade(colour, 40);
            else if (y >= h - 3 || x >= w - 3)
                colour = shade(colour, -45);
            canvas.set(x, y, colour);
        }
    }
}

void drawChest(Canvas& canvas)
{
    // Drawings are laid out on a 32-pixel grid scaled by the number of tiles across, e.g. 2 for a
    // picture two tiles wide.
    const int s = canvas.width() / ArtSpriteSize;
    const Rgba wood{140, 86, 36, 255};
    // Later fills cover earlier ones: body, lighter lid, dark band, then the lock, and the outline
    // last around everything.
    canvas.fillRect(6 * s, 12 * s, 20 * s, 14 * s, wood);
    canvas.fillRect(6 * s, 9 * s, 20 * s, 5 * s, shade(wood, 25));
    canvas.fillRect(6 * s, 14 * s, 20 * s, 1 * s, {70, 40, 16, 255});
    canvas.fillRect(14 * s, 13 * s, 4 * s, 5 * s, {230, 190, 60, 255});
    canvas.outline({36, 22, 10, 255});
}

void drawPlant(Canvas& canvas)
{
    const int s = canvas.width() / ArtSpriteSize;
    const Rgba leaf{52, 150, 60, 255};
    canvas.fillEllipse(16 * s, 12 * s, 6 * s, 8 * s, leaf);
    canvas.fillEllipse(10 * s, 15 * s, 5 * s, 4 * s, shade(leaf, -20));
    canvas.fillEllipse(22 * s, 15 * s, 5 * s, 4 * s, shade(leaf, 20));
    // The pot is drawn after the leaves so it covers their lower edge.
    canvas.fillRect(11 * s, 20 * s, 10 * s, 8 * s, {186, 96, 58, 255});
    canvas.fillRect(10 * s, 19 * s, 12 * s, 2 * s, {150, 74, 44, 255});
    canvas.outline({20, 40, 20, 255});
}

void drawBarrel(Canvas& canvas)
{
    const int s = canvas.width() / ArtSpriteSize;
    canvas.fillEllipse(16 * s, 17 * s, 9 * s, 11 * s, {126, 80, 40, 255});
    canvas.fillEllipse(13 * s, 15 * s, 3 * s, 8 * s, {160, 106, 58, 255});
    // Three metal hoops across the barrel at grid rows 10, 17 and 24.
    for (const int y : {10, 17, 24})
        canvas.fillRect(7 * s, y * s, 18 * s, 1 * s, {110, 110, 116, 255});
    canvas.outline({40, 24, 12, 255});
}

void drawLamp(Canvas& canvas)
{
    const int s = canvas.width() / ArtSpriteSize;
    canvas.fillRect(15 * s, 12 * s, 3 * s, 17 * s, {60, 60, 66, 255});
    canvas.fillRect(11 * s, 28 * s, 11 * s, 2 * s, {60, 60, 66, 255});
    // A centre of 16.5 puts the lamp over the post, which spans grid columns 15 to 17.
    canvas.fillEllipse(16.5 * s, 8 * s, 6 * s, 6 * s, {255, 214, 96, 255});
    canvas.fillEllipse(16.5 * s, 8 * s, 3 * s, 3 * s, {255, 250, 210, 255});
    canvas.outline({30, 30, 34, 255});
}

// A figure facing its direction; its legs swing with the walking phase. The mask layer marks where the
// outfit's four colours go.
void drawFigure(Canvas& canvas, const ArtSprite& sprite)
{
    // Any layer above 0 draws the outfit mask.
    const bool mask = sprite.layer > 0;
    const double s = canvas.width() / static_cast<double>(ArtSpriteSize);
    const double cx = canvas.width() / 2.0;
    // Legs move only when there are several phases: even phases stand still, phases 1, 5, ... move
    // the left leg down 2 pixels and the right up 2, and phases 3, 7, ... the reverse.
    const int swing = sprite.phases > 1 ? (sprite.phase % 2 == 0 ? 0 : (sprite.phase % 4 == 1 ? 2 : -2)) : 0;
    // Variant tints the plain figure: variant 3 gives tint 111, a body red of 150 + 21 = 171 and a
    // leg green of 110 + 41 = 151.
    const uint32_t tint = sprite.variant * 37u;
    const auto pick = [&](const Rgba& maskColour, const Rgba& plain) { return mask ? maskColour : plain; };
    const Rgba head = pick({255, 255, 0, 255}, {224, 196, 160, 255});
    const Rgba body = pick({255, 0, 0, 255}, {clampByte(150 + static_cast<int>(tint % 90)), 150, 160, 255});
    const Rgba legs = pick({0, 255, 0, 255}, {120, clampByte(110 + static_cast<int>(tint % 70)), 150, 255});
    const Rgba feet = pick({0, 0, 255, 255}, {80, 70, 60, 255});

    canvas.fillRect(static_cast<int>(cx - 6 * s), static_cast<int>(22 * s + swing), static_cast<int>(4 * s), static_cast<int>(6 * s), legs);
    canvas.fillRect(static_cast<int>(cx + 2 * s), static_cast<int>(22 * s - swing), static_cast<int>(4 * s), static_cast<int>(6 * s), legs);
    canvas.fillRect(static_cast<int>(cx - 7 * s), static_cast<int>(28 * s + swing), static_cast<int>(5 * s), static_cast<int>(2 * s), feet);
    canvas.fillRect(static_cast<int>(cx + 2 * s), static_cast<int>(28 * s - swing), static_cast<int>(5 * s), static_cast<int>(2 * s), feet);
    canvas.fillEllipse(cx, 17 * s, 8 * s, 7 * s, body);
    canvas.fillEllipse(cx, 8 * s, 5 * s, 5 * s, head);
    // The mask ends here, without eyes or outline, so it holds only the four mask colours and
    // clear pixels.
    if (mask)
        return;
    // The face shows which way the figure looks.
    const Rgba eye{20, 20, 30, 255};
    const int eyeY = static_cast<int>(8 * s);
    // Direction 0 shows no eyes, 1 one eye on the right, 2 two eyes and 3 one eye on the left;
    // eyes stay 2 pixels whatever the scale.
    switch (sprite.direction % 4) {
        case 1:
            canvas.fillRect(static_cast<int>(cx + 2 * s), eyeY, 2, 2, eye);
            break;
        case 2:
            canvas.fillRect(static_cast<int>(cx - 3 * s), eyeY, 2, 2, eye);
            canvas.fillRect(static_cast<int>(cx + 2 * s), eyeY, 2, 2, eye);
            break;
        case 3:
            canvas.fillRect(static_cast<int>(cx - 4 * s), eyeY, 2, 2, eye);
            break;
        default:
            break;
    }
    canvas.outline({24, 20, 20, 255});
}

Rgba brightColour(uint32_t variant)
{
    static constexpr Rgba Colours[] = {{255, 90, 40, 255},  {80, 200, 255, 255}, {250, 230, 70, 255},
                                       {150, 255, 110, 255}, {230, 110, 255, 255}, {255, 255, 255, 255}};
    // Six colours used in turn, e.g. variant 7 gives the second.
    return Colours[variant % std::size(Colours)];
}

// A bright disc that grows and thins into a ring over the effect's phases.
void drawEffect(Canvas& canvas, const ArtSprite& sprite)
{
    const double cx = canvas.width() / 2.0;
    const double cy = canvas.height() / 2.0;
    // Progress runs from 1 / phases to 1, and the max keeps a phase count of 0 from dividing by
    // zero. With 4 phases, phase 1 gives 0.5: outer 9.5, no hole. Phase 3 gives 1: outer 15, inner
    // 9, a ring.
    const double progress = (sprite.phase + 1.0) / std::max<int>(1, sprite.phases);
    const double outer = 4.0 + 11.0 * progress;
    const double inner = progress > 0.5 ? outer * (progress - 0.4) : 0.0;
    const Rgba colour = brightColour(sprite.variant);
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d > outer || d < inner)
                continue;
            // Brightest at the centre (80 added at distance 0), falling to none at the outer edge.
            const int glow = static_cast<int>(80.0 * (1.0 - d / outer));
            canvas.set(x, y, shade(colour, glow));
        }
    }
}

// A ball with a tail behind it, away from where it flies.
void drawMissile(Canvas& canvas, const ArtSprite& sprite)
{
    // Direction d gives dx = d mod 3 - 1 and dy = d div 3 - 1: direction 5 is dx 1, dy 0;
    // direction 4 puts every tail circle under the ball.
    const int dx = sprite.direction % 3 - 1;
    const int dy = sprite.direction / 3 - 1;
    const double cx = canvas.width() / 2.0;
    const double cy = canvas.height() / 2.0;
    const Rgba colour = brightColour(sprite.variant);
    // Tail circles go from the farthest (step 4: 12 pixels back, radius 1.6, 100 darker) to the
    // nearest (step 1: radius 3.4, 25 darker), so nearer circles cover farther ones and the ball
    // covers them all.
    for (int step = 4; step >= 1; --step)
        canvas.fillEllipse(cx - dx * step * 3.0, cy - dy * step * 3.0, 4.0 - step * 0.6, 4.0 - step * 0.6,
                           shade(colour, -step * 25));
    canvas.fillEllipse(cx, cy, 5, 5, colour);
    canvas.fillEllipse(cx, cy, 2.5, 2.5, {255, 255, 240, 255});
}

} // namespace

std::string_view artKindName(ArtKind kind)
{
    // Indexed by the enum's value, so this list must keep ArtKind's order.
    static constexpr std::string_view Names[] = {"grass", "sand",   "stone", "water",  "roof",   "wall",   "chest",
                                                 "plant", "barrel", "lamp",  "figure", "effect", "missile"};
    return Names[static_cast<size_t>(kind)];
}

// Depends on the five ground kinds coming first in ArtKind, up to Roof.
bool isGroundArt(ArtKind kind) { return kind <= ArtKind::Roof; }

std::vector<Rgba> drawArtSprite(const ArtSprite& sprite)
{
    // The canvas holds the whole picture so a multi-tile shape is drawn once and each tile is a
    // cut of it; every tile of a picture redraws the whole picture.
    Canvas canvas(sprite.width * ArtSpriteSize, sprite.height * ArtSpriteSize);
    switch (sprite.kind) {
        case ArtKind::Grass:
        case ArtKind::Sand:
        case ArtKind::Stone:
        case ArtKind::Water:
        case ArtKind::Roof:
            drawGround(canvas, sprite);
            break;
        case ArtKind::Wall:
            drawWall(canvas);
            break;
        case ArtKind::Chest:
            drawChest(canvas);
            break;
        case ArtKind::Plant:
            drawPlant(canvas);
            break;
        case ArtKind::Barrel:
            drawBarrel(canvas);
            break;
        case ArtKind::Lamp:
            drawLamp(canvas);
            break;
        case ArtKind::Figure:
            drawFigure(canvas, sprite);
            break;
        case ArtKind::Effect:
            drawEffect(canvas, sprite);
            break;
        case ArtKind::Missile:
            drawMissile(canvas, sprite);
            break;
    }
    return canvas.tile(sprite.tileX, sprite.tileY, sprite.width, sprite.height);
}
