// The vertex stream's layout on a headless GL context: what a replay draws from is read back from GL.
#include "graphics/vertex_stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "core/color.h"
#include "graphics/coords_buffer.h"
#include "graphics/support/graphics_fixture.h"

namespace {

std::vector<float> readStream(GLuint buffer, size_t floats)
{
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const auto* mapped = static_cast<const float*>(
        glMapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(floats * sizeof(float)), GL_MAP_READ_BIT));
    std::vector<float> values(mapped, mapped + floats);
    glUnmapBuffer(GL_ARRAY_BUFFER);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return values;
}

} // namespace

class VertexStreamTest : public GraphicsTest
{
};

TEST_F(VertexStreamTest, EveryVertexCarriesItsTexelWhetherTexturedAndItsRangesColour)
{
    CoordsBuffer solid;
    solid.vertices().addVertex(1, 2);
    solid.vertices().addVertex(3, 4);
    CoordsBuffer textured;
    textured.vertices().addVertex(5, 6);
    textured.vertices().addVertex(7, 8);
    textured.vertices().addVertex(9, 10);
    // One texel pair short: the missing one reads as (0, 0), never past the array.
    textured.textureCoords().addVertex(0.5f, 0.25f);
    textured.textureCoords().addVertex(0.75f, 1);
    const Color half(255, 0, 51, 128);

    VertexStream stream;
    const size_t floats = VertexStream::floatsFor(solid) + VertexStream::floatsFor(textured);
    ASSERT_EQ(floats, 5U * VertexStream::FloatsPerVertex);
    ASSERT_TRUE(stream.begin(floats));
    const VertexStream::Range first = stream.write(solid, Color::red);
    const VertexStream::Range second = stream.write(textured, half);
    // Past the room asked for: an empty range, nothing written.
    const VertexStream::Range third = stream.write(solid, Color::red);
    stream.finish();

    EXPECT_EQ(first.firstVertex, 0);
    EXPECT_EQ(first.vertexCount, 2);
    EXPECT_FALSE(first.textured);
    EXPECT_EQ(second.firstVertex, 2);
    EXPECT_EQ(second.vertexCount, 3);
    EXPECT_TRUE(second.textured);
    EXPECT_EQ(third.vertexCount, 0);
    const float r = half.rF(), g = half.gF(), b = half.bF(), a = half.aF();
    const std::vector<float> expected{1, 2, 0,    0,     0, 0, 1, 0, 0, 1,
                                      3, 4, 0,    0,     0, 0, 1, 0, 0, 1,
                                      5, 6, 0.5f, 0.25f, 0, 1, r, g, b, a,
                                      7, 8, 0.75f, 1,    0, 1, r, g, b, a,
                                      9, 10, 0,   0,     0, 1, r, g, b, a};
    EXPECT_EQ(readStream(stream.id(), floats), expected);
}

TEST_F(VertexStreamTest, AnEmptyFrameMakesNoBuffer)
{
    VertexStream stream;
    EXPECT_FALSE(stream.begin(0));
    EXPECT_EQ(stream.id(), 0U);
    EXPECT_EQ(stream.write(CoordsBuffer(), Color::white).vertexCount, 0);
    stream.finish();
}
