// The GLSL sources built into the client: the precision header put in front of every source, and the pieces
// the painter's four programs (and every script-defined program's vertex shader) are joined from. A vertex
// main piece calls the calculatePosition() that the position piece defines; a fragment main piece calls the
// calculatePixel() of a pixel piece. Constant data, any thread.
#pragma once

#include <string_view>

namespace shader_sources {

// Four lines, 87 characters: compiler log line numbers are four higher than in the loaded source.
inline constexpr std::string_view PrecisionHeader =
    "#ifndef GL_FRAGMENT_PRECISION_HIGH\n"
    "#define highp mediump\n"
    "#endif\n"
    "precision highp float;\n";

inline constexpr std::string_view TexturedVertexMain = R"glsl(
    attribute highp vec2 a_TexCoord;
    uniform highp mat3 u_TextureMatrix;
    varying highp vec2 v_TexCoord;
    highp vec4 calculatePosition();
    void main()
    {
        gl_Position = calculatePosition();
        v_TexCoord = (u_TextureMatrix * vec3(a_TexCoord,1.0)).xy;
    }
)glsl";

// The one program of plain rectangles, solid and textured. The colour is a vertex attribute handed on
// unchanged (a streamed range has one per vertex, a client-side draw the painter's colour), so consecutive
// rectangles of different colours draw in one call and a change of colour leaves the fragment stage's
// constants (and the software rasteriser's copy of its whole fragment state per change) alone; the
// opacity, which seldom changes, stays in the fragment stage. A texel's w of 1 samples the texture; 0 (a
// solid rectangle: a disabled array's current value, or the stream's) stands for a white texel.
inline constexpr std::string_view RectVertexMain = R"glsl(
    attribute highp vec4 a_TexCoord;
    attribute lowp vec4 a_Color;
    uniform highp mat3 u_TextureMatrix;
    varying highp vec2 v_TexCoord;
    varying lowp vec4 v_Color;
    varying lowp float v_Textured;
    highp vec4 calculatePosition();
    void main()
    {
        gl_Position = calculatePosition();
        v_TexCoord = (u_TextureMatrix * vec3(a_TexCoord.xy,1.0)).xy;
        v_Color = a_Color;
        v_Textured = a_TexCoord.w;
    }
)glsl";

inline constexpr std::string_view RectFragment = R"glsl(
    varying mediump vec2 v_TexCoord;
    varying lowp vec4 v_Color;
    varying lowp float v_Textured;
    uniform lowp float u_Opacity;
    uniform sampler2D u_Tex0;
    void main()
    {
        lowp vec4 texel = texture2D(u_Tex0, v_TexCoord);
        gl_FragColor = (v_Textured > 0.5 ? texel : vec4(1.0)) * v_Color;
        gl_FragColor.a *= u_Opacity;
    }
)glsl";

inline constexpr std::string_view PlainVertexMain = R"glsl(
    highp vec4 calculatePosition();
    void main()
    {
        gl_Position = calculatePosition();
    }
)glsl";

inline constexpr std::string_view PositionFunction = R"glsl(
    attribute highp vec2 a_Vertex;
    uniform highp mat3 u_TransformMatrix;
    uniform highp mat3 u_ProjectionMatrix;
    highp vec4 calculatePosition()
    {
        return vec4(u_ProjectionMatrix * u_TransformMatrix * vec3(a_Vertex.xy, 1.0), 1.0);
    }
)glsl";

inline constexpr std::string_view FragmentMain = R"glsl(
    uniform lowp float u_Opacity;
    lowp vec4 calculatePixel();
    void main()
    {
        gl_FragColor = calculatePixel();
        gl_FragColor.a *= u_Opacity;
    }
)glsl";

// Solid draws at an opacity below one: the software rasteriser rounds the opacity-scaled alpha of this
// program (its output is one constant) differently from the rectangle program's, and the pixels must stay.
inline constexpr std::string_view SolidColorPixel = R"glsl(
    uniform lowp vec4 u_Color;
    lowp vec4 calculatePixel()
    {
        return u_Color;
    }
)glsl";

inline constexpr std::string_view ReplaceColorPixel = R"glsl(
    uniform vec4 u_Color;
    varying vec2 v_TexCoord;
    uniform sampler2D u_Tex0;
    lowp vec4 calculatePixel()
    {
        if (texture2D(u_Tex0, v_TexCoord).a > 0.01)
            return u_Color;
        return vec4(0,0,0,0);
    }
)glsl";

inline constexpr std::string_view LineVertex = R"glsl(
    attribute vec2 a_Vertex;
    uniform mat3 u_TransformMatrix;
    uniform mat3 u_ProjectionMatrix;
    void main()
    {
        gl_Position = vec4((u_ProjectionMatrix * u_TransformMatrix * vec3(a_Vertex.xy, 1.0)).xy, 1.0, 1.0);
    }
)glsl";

inline constexpr std::string_view LineFragment = R"glsl(
    uniform vec4 u_Color;
    void main()
    {
        gl_FragColor = u_Color;
    }
)glsl";

} // namespace shader_sources
