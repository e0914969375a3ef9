// X11ShmPresenter: puts the frame of the current GL context into an X window through a MIT-SHM segment,
// for software GL, whose own window path sends every frame through the socket in pieces. The frame is read
// from the bound framebuffer straight into the shared image, turned the right way up, and put with
// XShmPutImage; the server reads it from the segment.
//
// Owned by one window (or one benchmark); main thread, with that thread's GL context current. Xlib's
// headers come with it: include it only where Xlib may be included.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/rect.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

class X11ShmPresenter
{
public:
    // Null, with the reason in `why`, when the server has no MIT-SHM, the visual is not 24-bit true colour
    // in 32-bit pixels, or no segment could be shared (a remote server).
    static std::unique_ptr<X11ShmPresenter> create(Display* display, Window window, Visual* visual, int depth,
                                                   std::string& why);
    ~X11ShmPresenter();
    X11ShmPresenter(const X11ShmPresenter&) = delete;
    X11ShmPresenter& operator=(const X11ShmPresenter&) = delete;

    // Reads the bound framebuffer's width x height pixels and puts them at the window's top-left corner;
    // false (nothing put) when the segment for that size cannot be made.
    bool present(int width, int height);
    // present for a frame that differs from the one presented last only inside `damage` (window coordinates
    // from the top-left corner): reads and puts only those rectangles, into the image that holds the rest.
    // The whole frame when the image holds none of this size.
    bool present(int width, int height, const std::vector<Rect>& damage);
    // Puts the last presented frame again (parts of the window were exposed).
    void presentAgain();

private:
    X11ShmPresenter(Display* display, Window window, Visual* visual, int depth);
    bool ensureImage(int width, int height);
    // Reads a rectangle of the bound framebuffer (GL's rows, from the bottom) into the image where it shows.
    void readInto(const Rect& rect);
    void releaseImage();

    Display* m_display;
    Window m_window;
    Visual* m_visual;
    int m_depth;
    GC m_gc{nullptr};
    XImage* m_image{nullptr};
    XShmSegmentInfo m_segment{};
    bool m_attached{false};
    bool m_presented{false}; // the image holds a frame
    // GL hands BGRA rows over as they lie in the image; otherwise RGBA rows are reordered in place.
    bool m_readBgra{false};
    std::vector<uint8_t> m_row; // one row while the image is turned the right way up
};
