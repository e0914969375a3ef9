#include "graphics/graphics.h"

#include <GLES3/gl3.h>

#include "core/logger.h"
#include "graphics/font_manager.h"
#include "graphics/frame_buffer.h"
#include "graphics/painter.h"
#include "graphics/shader_program.h"
#include "graphics/texture_manager.h"
#include "graphics/ttf_loader.h"

Graphics g_graphics;

namespace {

// Null when the driver has no text for the name; the stored text then stays as it was.
const char* glText(GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); }

} // namespace

void Graphics::init(const Size& windowSize)
{
    if (const char* vendor = glText(GL_VENDOR))
        m_vendor = vendor;
    if (const char* renderer = glText(GL_RENDERER))
        m_renderer = renderer;
    if (const char* version = glText(GL_VERSION))
        m_version = version;
    g_logger.info("GPU {}", m_renderer);
    g_logger.info("OpenGL {}", m_version);

    glEnable(GL_BLEND);
    // Image rows are tightly packed whatever their width and channel count.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    GLint maxTextureSize = -1;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    const int known = m_maxTextureSize.load(std::memory_order_relaxed);
    if (known == -1 || known > maxTextureSize)
        m_maxTextureSize.store(maxTextureSize, std::memory_order_relaxed);

    m_initialized.store(true, std::memory_order_release);

    g_painter = nullptr;
    m_painter.reset();
    m_painter = std::make_unique<Painter>(windowSize);
    g_painter = m_painter.get();
    g_textures.init();
    TTFLoader::init();
}

Graphics::Graphics() = default;

Graphics::~Graphics()
{
    m_initialized.store(false, std::memory_order_release);
    g_painter = nullptr;
}

void Graphics::terminate()
{
    g_painter = nullptr;
    m_painter.reset();
    // The current program and framebuffer ids are class-wide: a later context must not inherit them.
    ShaderProgram::release();
    FrameBuffer::releaseAll();
    g_textures.terminate();
    g_fonts.terminate();
    m_initialized.store(false, std::memory_order_release);
}

void Graphics::releaseShaderCompiler()
{
    if (isInitialized())
        glReleaseShaderCompiler();
}

void Graphics::setViewportSize(const Size& size)
{
    std::lock_guard lock(m_viewportMutex);
    m_viewportSize = size;
}

Size Graphics::getViewportSize() const
{
    std::lock_guard lock(m_viewportMutex);
    return m_viewportSize;
}
