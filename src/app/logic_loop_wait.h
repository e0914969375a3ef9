// The logic loop's wait between passes: the logic thread sleeps in the network's I/O context until the
// dispatcher's next scheduled events are due (those due within a millisecond of the first wake it once,
// none before its time), a post or wakeUp reaches the dispatcher from any thread (the render loop wakes it
// for each frame it takes), network input arrives, or `longestMicros` pass. A network handler that ends the wait runs inside it, as Connection::poll would run it.
// waitForLogicWork: the dispatcher's polling thread only; installLogicWakeUp once, before posts begin.
#pragma once

#include <cstdint>

class EventDispatcher;

// Makes posts to `dispatcher` end the wait.
void installLogicWakeUp(EventDispatcher& dispatcher);
void waitForLogicWork(EventDispatcher& dispatcher, int64_t longestMicros);
