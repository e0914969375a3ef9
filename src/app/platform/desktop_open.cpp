// Opening web addresses and folders with the desktop's opener (xdg-open), started with an argument vector.
#include "app/platform/platform.h"

#include "core/event_dispatcher.h"
#include "core/string_utils.h"

namespace {

// The opening waits this long on the logic thread when it is not asked for at once.
constexpr int32_t DeferredOpenDelayMs = 50;

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    return stdext::equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

} // namespace

bool Platform::openUrl(std::string url, bool now)
{
    // Addresses often come from servers: only a text that is a web address from its first byte is opened
    // as it is, so "file:", custom schemes and local paths always reach the browser as http addresses.
    if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://"))
        url.insert(0, "http://");

    if (now)
        return openWithDesktop(url);
    g_dispatcher.scheduleEvent([this, url] { openWithDesktop(url); }, DeferredOpenDelayMs);
    return true;
}

bool Platform::openDir(std::string path, bool now)
{
    if (now)
        return openWithDesktop(path);
    g_dispatcher.scheduleEvent([this, path] { openWithDesktop(path); }, DeferredOpenDelayMs);
    return true;
}
