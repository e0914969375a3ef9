// ShaderProgram: one GL program object with the shaders attached to it, its link state, a 64-bit hash of
// its id (the draw pools fold it into their state hashes) and a table of uniform locations, one slot per
// tracked uniform name. Scripts see it (a LuaObject), held by shared pointers.
//
// Render thread only, except destruction: the GL deletion is posted to `g_renderDispatcher` (nothing once
// `g_graphics` is terminated). The current program id is a class-wide value of the render thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <GLES3/gl3.h>

#include "graphics/shader.h"
#include "lua/lua_object.h"

// The uniform names the client tracks, each in a slot of its own.
enum class ShaderUniform : uint8_t
{
    TransformMatrix,
    ProjectionMatrix,
    TextureMatrix,
    Color,
    Opacity,
    Time,
    Tex0,
    Tex1,
    Tex2,
    Tex3,
    Resolution,
    ItemId,
    OutfitId,
    MountId,
    MapCenterCoord,
    MapGlobalCoord,
    MapWalkOffset,
    MapZoom,
    TextOffset,
    TextCenter,
};

class ShaderProgram : public LuaObject
{
public:
    static constexpr size_t UniformSlots = 30;

    // A GL that cannot create the object is fatal ("Unable to create GL shader program").
    ShaderProgram();
    ~ShaderProgram() override;
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Compiles a shader of the type and attaches it (which clears linked). A source that does not compile
    // is logged with the compiler's log and leaves the program as it was.
    bool addShaderFromSourceCode(GLenum type, std::string_view source);
    bool addShaderFromSourceFile(GLenum type, const std::string& path);

    // True at once when linked; a failed link is logged as a warning with the program's log.
    virtual bool link();
    std::string log() const;

    // Makes the program current; false when it already was (nothing done) or when it cannot be linked.
    bool bind();
    // No program current.
    static void release();
    static GLuint getCurrentProgramId() { return s_currentProgramId; }

    bool isLinked() const { return m_linked; }
    GLuint getProgramId() const { return m_programId; }
    uint64_t getHash() const { return m_hash; }
    const std::vector<ShaderPtr>& getShaders() const { return m_shaders; }
    GLint getUniformLocation(ShaderUniform uniform) const { return m_uniformLocations[static_cast<size_t>(uniform)]; }

protected:
    bool addShader(const ShaderPtr& shader, bool compiled);
    bool isCurrent() const { return s_currentProgramId == m_programId; }

    std::array<GLint, UniformSlots> m_uniformLocations;

private:
    static GLuint s_currentProgramId;

    bool m_linked{false};
    GLuint m_programId;
    uint64_t m_hash{0};
    std::vector<ShaderPtr> m_shaders;
};

using ShaderProgramPtr = std::shared_ptr<ShaderProgram>;
