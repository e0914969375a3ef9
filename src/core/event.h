// A callback handed to an EventDispatcher, run at most once. Owned through a shared pointer (scripts may
// hold it), except deferred events, which the dispatcher keeps by value.
// Not locked: cancel/execute belong to the thread that polls the dispatcher holding the event, or to the
// poster before the event is posted.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "lua/lua_object.h"

class Event : public LuaObject
{
public:
    Event(std::string_view name, std::function<void()> callback);
    ~Event() override;

    Event(Event&&) noexcept;
    Event& operator=(Event&&) noexcept;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Runs the callback unless canceled or already executed; the callback is released afterwards in every
    // case, also when it throws (the exception passes on and the event stays not executed).
    virtual void execute();
    // Never runs from now on; releases the callback.
    void cancel();

    bool isCanceled() const { return m_canceled; }
    bool isExecuted() const { return m_executed; }
    // The name under which the event's runs are reported.
    const std::string& name() const { return m_name; }

protected:
    std::string m_name;
    std::function<void()> m_callback; // empty once released
    bool m_canceled = false;
    bool m_executed = false;
};
