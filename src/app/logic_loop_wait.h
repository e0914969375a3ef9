// The logic loop's wait between passes: the logic thread sleeps in the network's I/O context until the
// next scheduled events of the dispatcher or of the other dispatchers it polls are due (those due within a
// millisecond of the first wake it once, none before its time), a post or wakeUp reaches the dispatcher
// from any thread (the render loop wakes it for each frame it takes), network input arrives, or
// `longestMicros` pass. A network handler that ends the wait runs inside it, as Connection::poll would run it.
// waitForLogicWork: the polling thread of every dispatcher given; installLogicWakeUp once, before posts begin.
#pragma once

#include <cstdint>
#include <initializer_list>

class EventDispatcher;

// Makes posts to `dispatcher` end the wait.
void installLogicWakeUp(EventDispatcher& dispatcher);
// `otherTimers`: dispatchers polled by the same thread whose timers end the wait too (posts to them do not).
void waitForLogicWork(EventDispatcher& dispatcher, int64_t longestMicros,
                      std::initializer_list<const EventDispatcher*> otherTimers = {});
