// Mouse: the registry of named mouse cursors and the stack of cursors that widgets asked for. It decides
// what the window shows: the top of the stack, else the cursor named "default", else the system cursor.
// The window turns images into native cursors and owns them; this registry keeps only their ids.
// `g_mouse` is the one instance, built during static initialisation; scripts reach it under that name.
//
// Threads: one thread at a time (scripts call it on the logic thread); the window posts its native work to
// the main thread itself.
#pragma once

#include <deque>
#include <string>

#include <absl/container/flat_hash_map.h>

#include "app/platform/input_event.h"
#include "core/point.h"

class Mouse
{
public:
    // Loads every cursor of a VTML cursors file (".vtml" added when missing) and shows "default" when one
    // is known. Errors are logged; cursors loaded before an error stay.
    void loadCursors(const std::string& file);
    // The image path is used as given (the window resolves it).
    void addCursor(const std::string& name, const std::string& file, const Point& hotSpot);
    // False for an unknown name; otherwise shows the cursor and pushes it.
    bool pushCursor(const std::string& name);
    // Removes the latest push of that cursor (the top for an empty or unknown name) and shows what is left.
    void popCursor(const std::string& name);
    bool isCursorChanged() const { return !m_cursorStack.empty(); }
    // Button 0 (no button) asks whether any button is down.
    bool isPressed(Fw::MouseButton button) const;
    // -1 for an unknown name.
    int getCursorId(const std::string& name) const;

    // Read by the text editor to prefer the system text cursor over the "text" cursor.
    void setUseNativeCursor(bool use) { m_useNativeCursor = use; }
    bool isUsingNativeCursor() const { return m_useNativeCursor; }

    // Forgets every loaded cursor (the application's terminate); the stack is left as it is.
    void clearCursors() { m_cursors.clear(); }

private:
    void registerCursor(const std::string& name, int cursorId);

    absl::flat_hash_map<std::string, int> m_cursors;
    std::deque<int> m_cursorStack; // the back is the one shown
    bool m_useNativeCursor{false};
};

extern Mouse g_mouse;
