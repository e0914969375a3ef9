// The X11 window's pointer: cursors made from images (Xcursor, animated frame by frame), system cursors by
// name, the default arrow, and the display count that shows or hides the pointer.
#include "app/platform/x11_window.h"

#include <algorithm>
#include <string_view>

#include "core/event_dispatcher.h"
#include "core/logger.h"
#include "graphics/image.h"

// Xlib last: its macros break other headers.
#include "app/platform/x11_native.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/cursorfont.h>

namespace {

// One entry per accepted name; several names map to the same theme cursor and core font shape.
struct SystemCursor
{
    std::string_view name;
    const char* themeName; // the cursor theme's name for it
    unsigned int fontShape; // the core font's shape when no theme has it
};

// The first entry is also the fallback for unknown names, so it must stay the arrow.
constexpr SystemCursor SystemCursors[] = {
    {"arrow", "left_ptr", XC_left_ptr},
    {"default", "left_ptr", XC_left_ptr},
    {"horizontal", "sb_h_double_arrow", XC_sb_h_double_arrow},
    {"sizewe", "sb_h_double_arrow", XC_sb_h_double_arrow},
    {"vertical", "sb_v_double_arrow", XC_sb_v_double_arrow},
    {"sizens", "sb_v_double_arrow", XC_sb_v_double_arrow},
    {"diagonal1", "bottom_right_corner", XC_bottom_right_corner},
    {"sizenwse", "bottom_right_corner", XC_bottom_right_corner},
    {"diagonal2", "bottom_left_corner", XC_bottom_left_corner},
    {"sizenesw", "bottom_left_corner", XC_bottom_left_corner},
    {"move", "fleur", XC_fleur},
    {"sizeall", "fleur", XC_fleur},
    {"text", "xterm", XC_xterm},
    {"ibeam", "xterm", XC_xterm},
    {"textselect", "xterm", XC_xterm},
    {"hand", "hand2", XC_hand2},
    {"pointer", "hand2", XC_hand2},
    {"link", "hand2", XC_hand2},
    {"linkselect", "hand2", XC_hand2},
    {"cross", "crosshair", XC_crosshair},
    {"precision", "crosshair", XC_crosshair},
    {"precisionselect", "crosshair", XC_crosshair},
    {"wait", "watch", XC_watch},
    {"hourglass", "watch", XC_watch},
    {"no", "crossed_circle", XC_X_cursor},
    {"forbidden", "crossed_circle", XC_X_cursor},
    {"unavailable", "crossed_circle", XC_X_cursor},
    {"help", "question_arrow", XC_question_arrow},
    {"appstarting", "left_ptr_watch", XC_watch},
    {"uparrow", "sb_up_arrow", XC_sb_up_arrow},
};

// A linear search by exact, case-sensitive name. Any name not in the table gets the arrow entry,
// so setSystemCursor always has a theme name and a font shape to try.
const SystemCursor& findSystemCursor(const std::string& name)
{
    for (const auto& cursor : SystemCursors) {
        if (cursor.name == name)
            return cursor;
    }
    return SystemCursors[0];
}

// Xcursor wants premultiplied ARGB.
XcursorImage* toCursorImage(const Image& image, const Point& hotSpot)
{
    // Returns null when Xcursor cannot allocate the image; the caller then treats the frame as
    // failed.
    XcursorImage* cursor = XcursorImageCreate(image.getWidth(), image.getHeight());
    if (!cursor)
        return nullptr;
    // The hot spot is clamped into the image: (40, -3) on a 32x32 image becomes (31, 0).
    cursor->xhot = static_cast<XcursorDim>(std::clamp(hotSpot.x, 0, image.getWidth() - 1));
    cursor->yhot = static_cast<XcursorDim>(std::clamp(hotSpot.y, 0, image.getHeight() - 1));
    const auto& pixels = image.getPixels();
    const size_t count = static_cast<size_t>(image.getWidth()) * image.getHeight();
    for (size_t i = 0; i < count; ++i) {
        // Source pixels are 4 bytes each, read as red, green, blue, alpha; the caller only passes
        // images whose getBpp() is 4.
        const uint8_t* p = &pixels[i * 4];
        const uint32_t alpha = p[3];
        // Premultiplying with rounding: channel 200 at alpha 128 gives (25600 + 127) / 255 = 100.
        const auto premultiply = [alpha](uint8_t channel) { return (channel * alpha + 127) / 255; };
        // Packed as 0xAARRGGBB, alpha in the top byte.
        cursor->pixels[i] = alpha << 24 | premultiply(p[0]) << 16 | premultiply(p[1]) << 8 | premultiply(p[2]);
    }
    return cursor;
}

} // namespace

// Returns the index into n.cursors that setMouseCursor takes as cursorId, or -1. An image without
// frames is used as a single frame with delay 0. A frame that is missing, is not 4 bytes per pixel
// or is empty fails the whole cursor.
int X11Window::internalLoadMouseCursor(const std::shared_ptr<Image>& image, const Point& hotSpot)
{
    Native& n = *m_native;
    if (!image || !n.display)
        return -1;

    std::vector<std::pair<ImagePtr, int>> frames;
    for (const auto& frame : image->getFrames())
        frames.emplace_back(frame.image, frame.duration);
    if (frames.empty())
        frames.emplace_back(image, 0);

    Native::WindowCursor cursor;
    bool failed = false;
    for (const auto& [frame, delay] : frames) {
        XcursorImage* cursorImage =
            frame && frame->getBpp() == 4 && frame->getWidth() > 0 && frame->getHeight() > 0 ? toCursorImage(*frame, hotSpot)
                                                                                              : nullptr;
        const Cursor made = cursorImage ? XcursorImageLoadCursor(n.display, cursorImage) : 0;
        if (cursorImage)
            XcursorImageDestroy(cursorImage);
        if (!made) {
            failed = true;
            break;
        }
        cursor.frames.push_back(made);
        cursor.delays.push_back(delay);
    }
    if (failed) {
        // Frames already made before the failing one are freed, and nothing is added to n.cursors.
        for (const Cursor made : cursor.frames)
            XFreeCursor(n.display, made);
        g_logger.error("Failed to create colored cursor");
        return -1;
    }

    // The index is taken under the lock that guards n.cursors, which the main thread reads while
    // it animates.
    std::lock_guard lock(n.cursorMutex);
    n.cursors.push_back(std::move(cursor));
    return static_cast<int>(n.cursors.size()) - 1;
}

void X11Window::setMouseCursor(int cursorId)
{
    // All cursor changes run on the main thread. An id out of range is ignored; a fullscreen
    // window gets the default cursor instead.
    postToMainThread([this, cursorId] {
        Native& n = *m_native;
        {
            std::lock_guard lock(n.cursorMutex);
            if (cursorId < 0 || cursorId >= static_cast<int>(n.cursors.size()))
                return;
        }
        // Fullscreen keeps the system pointer.
        if (m_fullscreen) {
            useDefaultCursor();
            return;
        }
        {
            std::lock_guard lock(n.cursorMutex);
            const auto& cursor = n.cursors[cursorId];
            m_cursorIndex = cursorId;
            m_cursorFrame = 0;
            // The first frame is shown at once. The timer only restarts for animated cursors,
            // which updateCursorAnimation then advances.
            n.currentCursor = cursor.frames.front();
            if (cursor.frames.size() > 1)
                m_cursorTimer.restart();
        }
        // Each cursor change counts as one show for the display count below.
        ++m_cursorDisplayCount;
        applyCursor();
    });
}

void X11Window::restoreMouseCursor()
{
    postToMainThread([this] { useDefaultCursor(); });
}

void X11Window::setSystemCursor(const std::string& name)
{
    // Cursors are cached by theme name, so aliases such as "hand" and "link" share one Cursor. The
    // theme is tried first, then the core font shape. If both fail, the current cursor and the
    // display count are left untouched.
    postToMainThread([this, name] {
        Native& n = *m_native;
        if (!n.display)
            return;
        const SystemCursor& system = findSystemCursor(name);
        Cursor cursor = 0;
        {
            std::lock_guard lock(n.cursorMutex);
            const std::string key(system.themeName);
            if (const auto it = n.systemCursors.find(key); it != n.systemCursors.end()) {
                cursor = it->second;
            } else {
                cursor = XcursorLibraryLoadCursor(n.display, system.themeName);
                if (!cursor)
                    cursor = XCreateFontCursor(n.display, system.fontShape);
                if (cursor)
                    n.systemCursors.emplace(key, cursor);
            }
            if (!cursor)
                return;
            // An index of -1 stops updateCursorAnimation from replacing a system cursor.
            m_cursorIndex = -1;
            n.currentCursor = cursor;
        }
        ++m_cursorDisplayCount;
        applyCursor();
    });
}

void X11Window::showMouse()
{
    // The pointer is hidden while the count is below zero, so calls must be balanced: two hides
    // and then one show leave -1, still hidden.
    ++m_cursorDisplayCount;
    applyCursor();
}

void X11Window::hideMouse()
{
    --m_cursorDisplayCount;
    applyCursor();
}

void X11Window::useDefaultCursor()
{
    {
        std::lock_guard lock(m_native->cursorMutex);
        m_cursorIndex = -1;
        // A current cursor of 0 makes applyCursor fall back to n.defaultCursor.
        m_native->currentCursor = 0;
    }
    // As many shows as it takes to make the pointer visible again, at least one.
    int count = ++m_cursorDisplayCount;
    // A count of -3 steps through -2 and -1 to 0; a count of 2 only becomes 3.
    while (count < 0)
        count = ++m_cursorDisplayCount;
    applyCursor();
}

// The blank cursor wins over any chosen cursor while the display count is negative. Nothing is
// sent without a display or window, or after the display is lost.
void X11Window::applyCursor()
{
    Native& n = *m_native;
    std::lock_guard lock(n.cursorMutex);
    if (!n.display || !n.window || m_displayLost)
        return;
    Cursor cursor = n.currentCursor ? n.currentCursor : n.defaultCursor;
    if (m_cursorDisplayCount < 0)
        cursor = n.blankCursor;
    XDefineCursor(n.display, n.window, cursor);
    XFlush(n.display);
}

// Called on every poll. It advances at most one frame per call, once the elapsed ticks reach the
// current frame's delay. The frame wraps, so with 3 frames index 2 goes to 0.
void X11Window::updateCursorAnimation()
{
    Native& n = *m_native;
    {
        std::lock_guard lock(n.cursorMutex);
        if (m_cursorIndex < 0 || m_cursorIndex >= static_cast<int>(n.cursors.size()))
            return;
        const auto& cursor = n.cursors[m_cursorIndex];
        // delays is indexed like frames, because internalLoadMouseCursor pushes to both together.
        if (cursor.frames.size() < 2 || m_cursorTimer.ticksElapsed() < cursor.delays[m_cursorFrame])
            return;
        m_cursorTimer.restart();
        m_cursorFrame = (m_cursorFrame + 1) % static_cast<int>(cursor.frames.size());
        n.currentCursor = cursor.frames[m_cursorFrame];
    }
    applyCursor();
}
