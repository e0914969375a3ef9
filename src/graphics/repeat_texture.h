// RepeatTexture: a copy of one rectangle of another texture in a GL texture of its own (never in an atlas)
// with repeating wrap, so that one quad whose texture coordinates run past the copy's size tiles it any
// number of times. RepeatedPieces: the pieces of an image tiled too often for a quad per tile, each drawn as
// one quad over such a copy.
//
// Both are held by shared pointers (the drawing widget; draw objects hold the textures). They are made and
// filled on the drawing thread with no GL call; the copy is made by create() on the render thread at the
// texture's first replay, like any texture's upload.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/color.h"
#include "core/rect.h"
#include "graphics/texture.h"

class RepeatTexture : public Texture
{
public:
    // A piece tiled more often than this is drawn from a RepeatTexture: every tile is a quad recorded and
    // replayed each frame, while the copy is made once. (A 1 x 1 image over a 4000 x 4000 widget is 16
    // million quads.)
    static constexpr int64_t MaxTiles = 256;

    // How many tiles of src, whole or cut, cover dest; 0 when either is invalid.
    static int64_t tileCount(const Rect& dest, const Rect& src);

    // The part of sourceRect that lies inside the source. The source is kept: it identifies the copy.
    RepeatTexture(TexturePtr source, const Rect& sourceRect);

    // Copies the rectangle out of the source's GL texture, once (render thread); nothing while the source
    // has no GL texture.
    void create() override;

    // Whether this is the copy of that rectangle of that texture.
    bool copies(const Texture* source, const Rect& sourceRect) const
    {
        return m_source.get() == source && m_requestedRect == sourceRect;
    }

private:
    TexturePtr m_source;
    Rect m_requestedRect;
    Rect m_sourceRect;
};

class RepeatedPieces
{
public:
    void clear() { m_pieces.clear(); }
    bool empty() const { return m_pieces.empty(); }
    size_t size() const { return m_pieces.size(); }
    // dest is to be tiled with the src rectangle of the image texture (its own texels, not an atlas's).
    void add(const Rect& dest, const Rect& src) { m_pieces.push_back({dest, src}); }
    // Every piece into the current draw pool. The copies are kept while their source stays: an animated
    // texture contributes its current frame, so a new frame makes new copies.
    void draw(const TexturePtr& texture, const Color& color);

private:
    struct Piece
    {
        Rect dest;
        Rect source;
    };
    std::vector<Piece> m_pieces;
    std::vector<std::shared_ptr<RepeatTexture>> m_copies; // at most one per piece
};
