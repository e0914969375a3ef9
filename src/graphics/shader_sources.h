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

inline constexpr std::string_view TexturePixel = R"glsl(
    varying mediump vec2 v_TexCoord;
    uniform lowp vec4 u_Color;
    uniform sampler2D u_Tex0;
    lowp vec4 calculatePixel()
    {
        return texture2D(u_Tex0, v_TexCoord) * u_Color;
    }
)glsl";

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
