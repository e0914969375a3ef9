/*
 * Builds the flat float arrays of a CoordsBuffer: a triangle as its three vertex pairs, buffers
 * that reserve room up front and clear without freeing it, and a source rectangle tiled across a
 * destination.
 */
#include "graphics/coords_buffer.h"

#include <algorithm>

void VertexArray::addTriangle(const Point& a, const Point& b, const Point& c)
{
    const float values[] = {static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                            static_cast<float>(b.y), static_cast<float>(c.x), static_cast<float>(c.y)};
    append(values, std::size(values));
}

CoordsBuffer::CoordsBuffer()
{
    m_vertices.reserve(InitialFloats);
    m_textureCoords.reserve(InitialFloats);
}

void CoordsBuffer::clear()
{
    m_vertices.clear();
    m_textureCoords.clear();
}

void CoordsBuffer::append(const CoordsBuffer& other)
{
    m_vertices.append(other.m_vertices);
    m_textureCoords.append(other.m_textureCoords);
}

void CoordsBuffer::addRepeatedRects(const Rect& dest, const Rect& src)
{
    if (!dest.isValid() || !src.isValid())
        return;

    const int destWidth = dest.width();
    const int destHeight = dest.height();
    const int srcWidth = src.width();
    const int srcHeight = src.height();
    // E.g. a dest 100 wide and a src 32 wide give tiles at x 0, 32, 64 and 96, the last cut to 4
    // pixels; each texture rectangle starts at src's corner and shrinks with its tile.
    for (int y = 0; y < destHeight; y += srcHeight) {
        const int tileHeight = std::min(srcHeight, destHeight - y);
        for (int x = 0; x < destWidth; x += srcWidth) {
            const int tileWidth = std::min(srcWidth, destWidth - x);
            m_vertices.addRect(Rect(Point(dest.left() + x, dest.top() + y),
                                    Point(dest.left() + x + tileWidth - 1, dest.top() + y + tileHeight - 1)));
            m_textureCoords.addRect(
                Rect(Point(src.left(), src.top()), Point(src.left() + tileWidth - 1, src.top() + tileHeight - 1)));
        }
    }
}
