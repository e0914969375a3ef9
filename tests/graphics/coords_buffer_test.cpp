/*
 * Checks the floats VertexArray writes for rectangles and triangles, and how CoordsBuffer keeps,
 * appends and tiles its paired arrays of vertices and texture coordinates. Rectangles take
 * inclusive corners and come out as two triangles of six vertices in the order quad lists.
 * addRepeatedRects covers a destination with copies of a source rectangle, cutting the last tile
 * in each direction instead of scaling it. Every count is checked against expected values built by
 * hand.
 */
#include "graphics/coords_buffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "graphics/support/rect_corners.h"

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

namespace {

// The six vertices VertexArray::addRect makes of a rectangle.
std::vector<float> quad(float l, float t, float r, float b) { return {l, t, r, t, l, b, l, b, r, t, r, b}; }

} // namespace

// Corners are inclusive, so the one-pixel rectangle (0, 0, 0, 0) yields vertices whose right and
// bottom edges lie at 1; the twelve floats are two triangles sharing the top-right and bottom-left
// corners.
TEST(VertexArray, AddRectCoversTheInclusiveCornersWithTwoTriangles)
{
    VertexArray array;
    array.addRect(corners(0, 0, 0, 0));
    EXPECT_THAT(array.values(), ElementsAre(0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1));
    EXPECT_EQ(array.vertexCount(), 6);

    array.clear();
    // After clear the array starts over, and (10, 20, 29, 59) becomes the quad from (10, 20) to
    // (30, 60): each edge is the last pixel plus one.
    array.addRect(corners(10, 20, 29, 59));
    EXPECT_THAT(array.values(), ElementsAreArray(quad(10, 20, 30, 60)));
}

TEST(VertexArray, AddTriangleKeepsThePointOrder)
{
    VertexArray array;
    array.addTriangle(Point(1, 2), Point(3, 4), Point(-5, 6));
    EXPECT_THAT(array.values(), ElementsAre(1, 2, 3, 4, -5, 6));
}

// Capacity is reserved up front, so early draws do not reallocate, and clear keeps whatever
// capacity was reached.
TEST(CoordsBuffer, NewBuffersReserveRoomAndClearKeepsIt)
{
    CoordsBuffer buffer;
    EXPECT_GE(buffer.vertices().capacity(), CoordsBuffer::InitialFloats);
    EXPECT_GE(buffer.textureCoords().capacity(), CoordsBuffer::InitialFloats);

    // Twenty rectangles are 240 floats, which is enough to grow the vertex array past its initial
    // reservation before the clear.
    for (int i = 0; i < 20; ++i)
        buffer.vertices().addRect(corners(i, i, i + 1, i + 1));
    const size_t capacity = buffer.vertices().capacity();
    buffer.clear();
    EXPECT_EQ(buffer.getVertexCount(), 0);
    EXPECT_EQ(buffer.vertices().capacity(), capacity);
}

TEST(CoordsBuffer, AppendAddsBothArrays)
{
    CoordsBuffer first;
    first.vertices().addRect(corners(0, 0, 0, 0));
    CoordsBuffer second;
    second.vertices().addRect(corners(5, 5, 5, 5));
    second.textureCoords().addRect(corners(1, 1, 1, 1));

    // Append joins both arrays: the vertices become 6 + 6 = 12, while the texture coordinates,
    // which only the second buffer had, become its 6.
    first.append(second);
    EXPECT_EQ(first.getVertexCount(), 12);
    EXPECT_EQ(first.getTextureCoordCount(), 6);
    EXPECT_THAT(first.textureCoords().values(), ElementsAreArray(quad(1, 1, 2, 2)));
}

// Each tile takes the source's top-left texels at the tile's own size, so the cut edge tiles read
// a 2-texel-wide part of the source instead of squeezing all 4 into 2.
TEST(CoordsBuffer, RepeatedRectsCutTheEdgeTilesAndNeverStretch)
{
    // dest (0, 0, 9, 9) over a 4 x 4 source at (8, 16): tiles of 4, 4 and 2 in each direction.
    CoordsBuffer buffer;
    buffer.addRepeatedRects(corners(0, 0, 9, 9), corners(8, 16, 11, 19));
    ASSERT_EQ(buffer.getVertexCount(), 9 * 6);
    ASSERT_EQ(buffer.getTextureCoordCount(), 9 * 6);

    std::vector<float> vertices;
    std::vector<float> texels;
    for (const int y : {0, 4, 8}) {
        for (const int x : {0, 4, 8}) {
            const int width = x == 8 ? 2 : 4;
            const int height = y == 8 ? 2 : 4;
            const auto tile = quad(x, y, x + width, y + height);
            vertices.insert(vertices.end(), tile.begin(), tile.end());
            const auto source = quad(8, 16, 8 + width, 16 + height);
            texels.insert(texels.end(), source.begin(), source.end());
        }
    }
    EXPECT_THAT(buffer.vertices().values(), ElementsAreArray(vertices));
    EXPECT_THAT(buffer.textureCoords().values(), ElementsAreArray(texels));
}

// An 8 x 8 destination over a 4 x 4 source divides evenly into 2 x 2 tiles, so no cut tiles are
// added.
TEST(CoordsBuffer, RepeatedRectsOfAnExactMultipleMakeWholeTilesOnly)
{
    CoordsBuffer buffer;
    buffer.addRepeatedRects(corners(0, 0, 7, 7), corners(0, 0, 3, 3));
    EXPECT_EQ(buffer.getVertexCount(), 4 * 6);
}

// An invalid rectangle on either side, source or destination, adds nothing to either array.
TEST(CoordsBuffer, RepeatedRectsOfAnInvalidRectangleAddNothing)
{
    CoordsBuffer buffer;
    buffer.addRepeatedRects(corners(0, 0, 9, 9), Rect());
    buffer.addRepeatedRects(Rect(), corners(0, 0, 3, 3));
    EXPECT_THAT(buffer.vertices().values(), IsEmpty());
    EXPECT_THAT(buffer.textureCoords().values(), IsEmpty());
}
