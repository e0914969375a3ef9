#include "core/event.h"

#include <utility>

Event::Event(std::string_view name, std::function<void()> callback)
    : m_name(name), m_callback(std::move(callback))
{
}

Event::~Event() = default;
Event::Event(Event&&) noexcept = default;
Event& Event::operator=(Event&&) noexcept = default;

void Event::execute()
{
    // Taken out of the event before the call, so a callback that cancels its own event does not destroy
    // itself while it runs; dropped when this returns or throws.
    std::function<void()> callback = std::move(m_callback);
    m_callback = nullptr;
    if (m_canceled || m_executed || !callback)
        return;
    callback();
    m_executed = true;
}

void Event::cancel()
{
    m_canceled = true;
    m_callback = nullptr;
}
