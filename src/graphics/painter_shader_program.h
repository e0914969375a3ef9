// PainterShaderProgram: the only kind of program the client draws with. It binds the standard attribute
// names (0 "a_Vertex", 1 "a_TexCoord"), looks up the standard uniforms and keeps the last value it uploaded
// for each, so an unchanged value is never uploaded again. It also carries the time origin of "u_Time", the
// one-byte id the shader manager gives it, and whether draws with it go through a framebuffer.
//
// Held by shared pointers (the painter's built-in programs, the shader manager, draw states, scripts).
// Render thread only, like its base; the cached values need no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/color.h"
#include "core/matrix.h"
#include "core/size.h"
#include "graphics/shader_program.h"

class Texture;
using TexturePtr = std::shared_ptr<Texture>;

class PainterShaderProgram : public ShaderProgram
{
public:
    PainterShaderProgram();

    // Restarts the time origin, compiles the sources left for it, binds the attribute names, links, and
    // (bound) looks up the standard uniforms and uploads the cached values.
    bool link() override;
    // Sources compiled by the first link, which the first bind does: the painter's own programs are compiled
    // when first drawn with, not while the client starts.
    void setSourcesForLink(std::string vertexSource, std::string fragmentSource);
    // The standard uniforms' locations, then the cached values; the caller binds the program first.
    virtual void setupUniforms();
    // Looks up the location of `name` into the slot (the shader manager's extra uniforms).
    void bindUniformLocation(ShaderUniform slot, const char* name);

    // Each uploads only when the value differs from the cached one.
    void setTransformMatrix(const Matrix3& matrix);
    void setProjectionMatrix(const Matrix3& matrix);
    // Compared by pointer; null uploads the identity.
    void setTextureMatrix(const Matrix3* matrix);
    void setColor(const Color& color);
    void setOpacity(float opacity);
    void setResolution(const Size& resolution);
    // "u_Time": seconds of the cached clock since the program was last linked.
    void updateTime();

    // Extra textures for units 1 to 3 ("u_Tex1" to "u_Tex3"), loaded through the texture manager, smooth and
    // repeating, and uploaded at once: render thread. A fourth is refused with an error line.
    static constexpr size_t MaxMultiTextures = 3;
    void addMultiTexture(const std::string& file);
    // Binds the extra textures to units 1, 2, 3 and makes unit 0 active again (textured draws).
    void bindMultiTextures() const;
    const std::vector<TexturePtr>& getMultiTextures() const { return m_multiTextures; }

    uint8_t getId() const { return m_id; }
    void setId(uint8_t id) { m_id = id; }
    bool useFramebuffer() const { return m_useFramebuffer; }
    void setUseFramebuffer(bool use) { m_useFramebuffer = use; }

private:
    // Binds the program so an upload reaches it; false when it cannot become current (it cannot link).
    bool bindForUpload();

    uint8_t m_id{0};
    bool m_useFramebuffer{false};
    int64_t m_startMicros; // of g_clock, at the last link
    float m_opacity{1.0f};
    float m_time{0.0f};
    Color m_color{Color::white};
    Matrix3 m_transformMatrix;
    Matrix3 m_projectionMatrix;
    const Matrix3* m_textureMatrix{nullptr};
    Size m_resolution{-1, -1};
    std::vector<TexturePtr> m_multiTextures;
    std::string m_vertexSourceForLink;
    std::string m_fragmentSourceForLink;
};

using PainterShaderProgramPtr = std::shared_ptr<PainterShaderProgram>;
