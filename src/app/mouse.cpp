/*
 * Loading fills the name-to-id map through registerCursor, which drops failed loads. pushCursor
 * and popCursor then keep the stack and, after each change, pick the cursor the window shows.
 * Cursor names come from the file's node tags or from addCursor.
 */
#include "app/mouse.h"

#include <algorithm>
#include <exception>

#include "app/platform/platform_window.h"
#include "core/logger.h"
#include "core/resource_manager.h"
#include "core/string_utils.h"
#include "core/vtml_document.h"

Mouse g_mouse;

void Mouse::loadCursors(const std::string& file)
{
    try {
        const VTMLDocumentPtr document = VTMLDocument::parse(ResourceManager::guessFilePath(file, "vtml"));
        const VTMLNodePtr cursors = document->requireChild("Cursors");
        for (const VTMLNodePtr& cursor : cursors->children()) {
            const Point hotSpot = cursor->requireChild("hot-spot")->valueAs<Point>();
            const std::string image = cursor->requireChild("image")->valueAs<std::string>();
            const std::string path = stdext::resolve_path(image, cursor->source());
            // Each entry's tag is its name; a name loaded again gets the new id.
            registerCursor(cursor->tag(), g_window.loadMouseCursor(path, hotSpot));
        }
        if (const auto it = m_cursors.find("default"); it != m_cursors.end())
            g_window.setMouseCursor(it->second);
    } catch (const std::exception& e) {
        g_logger.error("Unable to load cursors file: {}", e.what());
    }
}

void Mouse::addCursor(const std::string& name, const std::string& file, const Point& hotSpot)
{
    registerCursor(name, g_window.loadMouseCursor(file, hotSpot));
}

void Mouse::registerCursor(const std::string& name, int cursorId)
{
    // The window returns a negative id for a failed load; the name then keeps any id it had.
    if (cursorId < 0) {
        g_logger.error("Unable to load cursor {}", name);
        return;
    }
    m_cursors[name] = cursorId;
}

bool Mouse::pushCursor(const std::string& name)
{
    const int cursorId = getCursorId(name);
    if (cursorId < 0)
        return false;
    g_window.setMouseCursor(cursorId);
    m_cursorStack.push_back(cursorId);
    return true;
}

void Mouse::popCursor(const std::string& name)
{
    if (m_cursorStack.empty())
        return;

    // An unknown name also yields -1 and so pops the top.
    const int cursorId = name.empty() ? -1 : getCursorId(name);
    if (cursorId >= 0) {
        // Searching from the back finds the latest push: popping a from [a, b, a] leaves [a, b].
        const auto latest = std::find(m_cursorStack.rbegin(), m_cursorStack.rend(), cursorId);
        // A known cursor that is not on the stack changes nothing, not even the shown cursor.
        if (latest == m_cursorStack.rend())
            return;
        // next(...).base() is the forward iterator to that same element.
        m_cursorStack.erase(std::next(latest).base());
    } else {
        m_cursorStack.pop_back();
    }

    if (!m_cursorStack.empty())
        g_window.setMouseCursor(m_cursorStack.back());
    else if (const int defaultId = getCursorId("default"); defaultId >= 0)
        g_window.setMouseCursor(defaultId);
    else
        g_window.restoreMouseCursor();
}

bool Mouse::isPressed(Fw::MouseButton button) const { return g_window.isMouseButtonPressed(button); }

int Mouse::getCursorId(const std::string& name) const
{
    const auto it = m_cursors.find(name);
    return it == m_cursors.end() ? -1 : it->second;
}
