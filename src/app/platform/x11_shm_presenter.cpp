/*
 * Shows GL frames in an X window by way of a System V shared-memory segment. create first checks
 * for MIT-SHM and a 32-bit little-endian true-colour visual, then proves an attach works with a
 * 1x1 image. ensureImage keeps one XImage and its segment sized to the frame, and swaps them for a
 * new pair when the size changes. present reads the bound framebuffer with glReadPixels into the
 * image, flips the rows and reorders the channels if needed, then puts the image and waits for the
 * server with XSync. Across calls, m_presented records whether the image holds a frame, which lets
 * damage-only presents and presentAgain reuse it. The GL context must be current on the calling
 * thread.
 */
#include "app/platform/x11_shm_presenter.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include <GLES3/gl3.h>

#include <X11/Xlib.h>

namespace {

// GL_EXT_read_format_bgra.
constexpr GLenum ReadFormatBgra = 0x80E1;

// Set by the error handler that watches XShmAttach: a server in another IPC namespace refuses the segment.
std::atomic<bool> s_attachFailed{false};

// Xlib error handlers are plain function pointers, so the result goes to a file-level flag rather
// than a presenter. Returning 0 lets Xlib carry on.
int onAttachError(Display*, XErrorEvent*)
{
    s_attachFailed.store(true);
    return 0;
}

// Needs a current GL context, since glGetString returns null without one. Only whole
// space-separated names match. Searching for "GL_EXT_foo" in "GL_EXT_foo_bar GL_EXT_foo" skips the
// first hit, which is followed by '_', and accepts the second.
bool hasGlExtension(std::string_view name)
{
    const auto* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!list)
        return false;
    const std::string_view extensions(list);
    // The search restarts one byte past each hit, so a partial match cannot hide a later whole
    // one.
    for (size_t at = extensions.find(name); at != std::string_view::npos; at = extensions.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at == 0 || extensions[at - 1] == ' ') && (end == extensions.size() || extensions[end] == ' '))
            return true;
    }
    return false;
}

} // namespace

// Every refusal returns before a GC exists, so a failed create leaves nothing to free but the
// presenter itself.
std::unique_ptr<X11ShmPresenter> X11ShmPresenter::create(Display* display, Window window, Visual* visual, int depth,
                                                         std::string& why)
{
    if (!XShmQueryExtension(display)) {
        why = "the X server has no MIT-SHM";
        return nullptr;
    }
    // With 32-bit LSBFirst pixels, these masks put the bytes in memory as blue, green, red and
    // pad. That is the order the BGRA read produces, or that readInto's swap makes from RGBA.
    if (!visual || visual->red_mask != 0xff0000 || visual->green_mask != 0xff00 || visual->blue_mask != 0xff ||
        (depth != 24 && depth != 32)) {
        why = "the window's visual is not 24-bit true colour";
        return nullptr;
    }
    std::unique_ptr<X11ShmPresenter> presenter(new X11ShmPresenter(display, window, visual, depth));
    // A first segment proves the server can attach ours.
    if (!presenter->ensureImage(1, 1)) {
        why = "the X server cannot attach a shared memory segment";
        return nullptr;
    }
    presenter->m_gc = XCreateGC(display, window, 0, nullptr);
    // Queried after the segment check; the answer chooses the read format in each readInto.
    presenter->m_readBgra = hasGlExtension("GL_EXT_read_format_bgra");
    return presenter;
}

X11ShmPresenter::X11ShmPresenter(Display* display, Window window, Visual* visual, int depth)
    : m_display(display), m_window(window), m_visual(visual), m_depth(depth)
{
}

X11ShmPresenter::~X11ShmPresenter()
{
    releaseImage();
    if (m_gc)
        XFreeGC(m_display, m_gc);
}

// An image of the same size is kept as it is. Any other size releases the old pair and clears
// m_presented, because the new image holds no frame. A width or height below 1 leaves no image and
// returns false.
bool X11ShmPresenter::ensureImage(int width, int height)
{
    if (m_image && m_image->width == width && m_image->height == height)
        return true;
    releaseImage();
    m_presented = false;
    if (width < 1 || height < 1)
        return false;

    m_image = XShmCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, nullptr, &m_segment,
                              static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!m_image)
        return false;
    // readInto relies on exactly 4 bytes per pixel and no row padding, so that GL_PACK_ROW_LENGTH
    // = width places GL's rows one image line apart. A width of 640 must give 2560 bytes per line.
    if (m_image->bits_per_pixel != 32 || m_image->byte_order != LSBFirst ||
        m_image->bytes_per_line != width * 4) {
        releaseImage();
        return false;
    }
    // For example, 640x480 needs 2560 * 480 = 1,228,800 bytes.
    const size_t bytes = static_cast<size_t>(m_image->bytes_per_line) * static_cast<size_t>(height);
    m_segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_segment.shmid < 0) {
        releaseImage();
        return false;
    }
    void* address = shmat(m_segment.shmid, nullptr, 0);
    // shmat reports failure as (void*)-1, not null. The segment is removed here because nothing
    // else refers to it yet.
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(m_segment.shmid, IPC_RMID, nullptr);
        m_segment.shmid = -1;
        releaseImage();
        return false;
    }
    m_segment.shmaddr = m_image->data = static_cast<char*>(address);
    m_segment.readOnly = False;

    // The first XSync flushes errors of earlier requests, so they are not blamed on the attach.
    // The second waits for the server's answer to XShmAttach while onAttachError is installed.
    s_attachFailed.store(false);
    XSync(m_display, False);
    const auto previous = XSetErrorHandler(onAttachError);
    XShmAttach(m_display, &m_segment);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    // Marked for removal at once: it goes when both sides have detached, even after a crash.
    shmctl(m_segment.shmid, IPC_RMID, nullptr);
    // A refused attach leaves m_attached false, so releaseImage skips XShmDetach and only unmaps
    // and frees.
    if (s_attachFailed.load()) {
        releaseImage();
        return false;
    }
    m_attached = true;
    return true;
}

// Each step checks its own state, so the function may run on a half-built image or a second time.
// Clearing data first keeps XDestroyImage from freeing the shared mapping as if it were heap
// memory.
void X11ShmPresenter::releaseImage()
{
    if (m_attached) {
        XShmDetach(m_display, &m_segment);
        // The server must let go of the segment before it is unmapped here.
        XSync(m_display, False);
        m_attached = false;
    }
    if (m_segment.shmaddr) {
        shmdt(m_segment.shmaddr);
        m_segment.shmaddr = nullptr;
    }
    if (m_image) {
        m_image->data = nullptr;
        XDestroyImage(m_image);
        m_image = nullptr;
    }
    m_segment.shmid = -1;
}

// Always reads the whole frame, so it also serves as the fallback for the damage path.
bool X11ShmPresenter::present(int width, int height)
{
    if (!ensureImage(width, height))
        return false;
    readInto(Rect(0, 0, width, height));
    m_presented = true;
    presentAgain();
    return true;
}

bool X11ShmPresenter::present(int width, int height, const std::vector<Rect>& damage)
{
    // Damage is only meaningful against a frame of the same size, so a new size or an empty image
    // takes the full path.
    if (!m_presented || !m_image || m_image->width != width || m_image->height != height)
        return present(width, height);
    const Rect whole(0, 0, width, height);
    for (const Rect& rect : damage) {
        // Rectangles are clipped to the window, and those wholly outside it are skipped.
        const Rect part = rect.intersection(whole);
        if (!part.isValid())
            continue;
        readInto(part);
        // Source and destination share coordinates because the image has the window's size. One
        // XSync after the loop covers every part.
        XShmPutImage(m_display, m_window, m_gc, m_image, part.left(), part.top(), part.left(), part.top(),
                     static_cast<unsigned>(part.width()), static_cast<unsigned>(part.height()), False);
    }
    // The server has read the segment once the reply to XSync arrives, so the next frame may overwrite it.
    XSync(m_display, False);
    return true;
}

// Writes straight into the image at the rectangle's place, starting at its top-left byte. GL
// counts rows from the bottom, so the read starts at GL row height - 1 - bottom. For a 480-row
// image and a rect whose last row is 29, that is GL row 450.
void X11ShmPresenter::readInto(const Rect& rect)
{
    auto* pixels = reinterpret_cast<uint8_t*>(m_image->data);
    const size_t stride = static_cast<size_t>(m_image->bytes_per_line);
    uint8_t* const origin = pixels + static_cast<size_t>(rect.top()) * stride + static_cast<size_t>(rect.left()) * 4;
    const int rows = rect.height();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Makes GL step a whole image line between rows of a narrower rect. The reset afterwards
    // leaves other reads of the context unaffected.
    glPixelStorei(GL_PACK_ROW_LENGTH, m_image->width);
    glReadPixels(rect.left(), m_image->height - 1 - rect.bottom(), rect.width(), rows,
                 m_readBgra ? ReadFormatBgra : GL_RGBA, GL_UNSIGNED_BYTE, origin);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);

    // GL's rows run from the bottom up, X's from the top down.
    const size_t rowBytes = static_cast<size_t>(rect.width()) * 4;
    m_row.resize(rowBytes);
    // Swaps rows from the outside in through m_row, and the middle row of an odd count stays put.
    // For 5 rows it swaps 0↔4 and 1↔3.
    for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
        uint8_t* upper = origin + static_cast<size_t>(top) * stride;
        uint8_t* lower = origin + static_cast<size_t>(bottom) * stride;
        std::memcpy(m_row.data(), upper, rowBytes);
        std::memcpy(upper, lower, rowBytes);
        std::memcpy(lower, m_row.data(), rowBytes);
    }
    // An RGBA read swaps bytes 0 and 2 of each pixel to give the BGRA order the visual needs.
    if (!m_readBgra) {
        for (int row = 0; row < rows; ++row) {
            uint8_t* line = origin + static_cast<size_t>(row) * stride;
            for (size_t at = 0; at < rowBytes; at += 4)
                std::swap(line[at], line[at + 2]);
        }
    }
}

// Does nothing until a frame has been presented at the image's current size, since a resize in
// ensureImage clears m_presented.
void X11ShmPresenter::presentAgain()
{
    if (!m_image || !m_presented)
        return;
    // The server has read the segment once the reply to XSync arrives, so the next frame may overwrite it.
    XShmPutImage(m_display, m_window, m_gc, m_image, 0, 0, 0, 0, static_cast<unsigned>(m_image->width),
                 static_cast<unsigned>(m_image->height), False);
    XSync(m_display, False);
}
