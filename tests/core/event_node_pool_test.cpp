/*
 * Checks EventNodePool, which hands out blocks with take and gets them back with give, and frees
 * itself once orphan has been called and every block is back. Tests cover reuse of given blocks,
 * the MaxBlocks limit, blocks given back from several threads after orphan, and events that
 * outlive their dispatcher. A final test has many threads post while a dispatcher polls, so blocks
 * pass back and forth.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "core/event_dispatcher.h"
#include "core/event_node_pool.h"

namespace {

// The pool deletes itself; the test owns it as the dispatcher's buffer does.
struct OrphanOnExit
{
    // The deleter calls orphan instead of delete, because the pool frees itself.
    void operator()(EventNodePool* pool) const { pool->orphan(); }
};
using OwnedPool = std::unique_ptr<EventNodePool, OrphanOnExit>;

TEST(EventNodePool, GivenBlocksAreTakenAgainBeforeNewOnesAreMade)
{
    OwnedPool pool(EventNodePool::create());
    std::set<void*> given;
    for (int i = 0; i < 100; ++i)
        given.insert(pool->take());
    ASSERT_EQ(given.size(), 100u);
    for (void* block : given)
        pool->give(block);
    // The unused rest of the last chunk comes first, then the given blocks, all before a new chunk.
    std::set<void*> taken;
    // Takes until every given block has come back; the 1000 limit ends the loop if they never do.
    while (taken.size() < 1000 && !std::includes(taken.begin(), taken.end(), given.begin(), given.end()))
        taken.insert(pool->take());
    // Fewer than 200 takes shows the given blocks were reused before any new chunk.
    EXPECT_LT(taken.size(), 200u);
    for (void* block : taken)
        pool->give(block);
}

TEST(EventNodePool, StopsAtItsBlockLimitUntilBlocksComeBack)
{
    OwnedPool pool(EventNodePool::create());
    std::vector<void*> taken;
    for (size_t i = 0; i < EventNodePool::MaxBlocks; ++i) {
        taken.push_back(pool->take());
        ASSERT_NE(taken.back(), nullptr);
    }
    // With MaxBlocks out, take returns nullptr rather than growing.
    EXPECT_EQ(pool->take(), nullptr);
    pool->give(taken.back());
    // The block just given back is the next one taken.
    EXPECT_EQ(pool->take(), taken.back());
    for (void* block : taken)
        pool->give(block);
}

TEST(EventNodePool, BlocksGivenBackAfterTheOwnerLeftFreeThePoolOnlyAtTheLast)
{
    // Run under the sanitizers: a block touched after the pool is gone, or a pool never freed, shows there.
    EventNodePool* pool = EventNodePool::create();
    std::vector<void*> outstanding;
    for (int i = 0; i < 200; ++i)
        outstanding.push_back(pool->take());
    pool->give(outstanding.back());
    outstanding.pop_back();
    // Orphaned with 199 blocks still out; the pool must stay alive until the last of them is given
    // back, on whichever thread that happens.
    pool->orphan();
    std::vector<std::thread> givers;
    for (size_t part = 0; part < 4; ++part) {
        givers.emplace_back([pool, &outstanding, part] {
            // Each of the four threads gives back every fourth block.
            for (size_t i = part; i < outstanding.size(); i += 4)
                pool->give(outstanding[i]);
        });
    }
    for (std::thread& giver : givers)
        giver.join();
}

TEST(EventNodePool, EventsOutliveTheirDispatcher)
{
    EventPtr kept;
    {
        EventDispatcher dispatcher;
        dispatcher.init(2);
        kept = dispatcher.addEventEx("kept", [] {});
        dispatcher.addEvent([] {});
        dispatcher.shutdown();
    }
    // kept is still readable after its dispatcher has been destroyed.
    EXPECT_TRUE(kept->isExecuted());
    EXPECT_EQ(kept->name(), "kept");
    kept.reset();
}

TEST(EventNodePool, PostsFromManyThreadsAllRunInTheirOrder)
{
    constexpr int Threads = 4;
    constexpr int PerThread = 20000;
    EventDispatcher dispatcher;
    dispatcher.init(Threads);
    std::vector<std::vector<int>> seen(Threads);
    std::atomic<int> done{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < Threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i)
                dispatcher.addEvent([&seen, t, i] { seen[static_cast<size_t>(t)].push_back(i); });
            done.fetch_add(1);
        });
    }
    // Polled meanwhile, so blocks go round between the posters and this thread many times.
    while (done.load() < Threads)
        dispatcher.poll();
    for (std::thread& poster : posters)
        poster.join();
    dispatcher.poll();
    for (const std::vector<int>& list : seen) {
        ASSERT_EQ(list.size(), static_cast<size_t>(PerThread));
        for (int i = 0; i < PerThread; ++i)
            ASSERT_EQ(list[static_cast<size_t>(i)], i);
    }
    dispatcher.shutdown();
}

} // namespace
