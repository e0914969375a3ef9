// The process's pool of worker threads (g_threadPool): the logic loop, the per-frame draw tasks and
// background work (screenshots, module reload checks, loading) run on it. Tasks run in queue order.
// Any thread may queue work; waitForIdle must not be called from a task of the same pool.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

class ThreadPool
{
public:
    // Starts the workers at once; they idle until work is queued.
    explicit ThreadPool(unsigned workers);
    // Waits until the queue is empty and no task runs (tasks may still queue more meanwhile), then joins.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // One worker fewer than the hardware threads (the main thread renders), kept within 2..12; an unknown
    // count (0) gives 2.
    static unsigned workerCountFor(unsigned hardwareThreads);

    unsigned size() const { return static_cast<unsigned>(m_threads.size()); }

    // Queues a task nobody waits for. An exception it throws is logged and dropped.
    void detach(std::function<void()> task);

    // Queues a task; the future yields its result or throws again what the task threw.
    template<typename F>
    auto submit(F&& task) -> std::future<std::invoke_result_t<std::decay_t<F>>>
    {
        using Result = std::invoke_result_t<std::decay_t<F>>;
        // Shared, because std::function needs a copyable target.
        auto packaged = std::make_shared<std::packaged_task<Result()>>(std::forward<F>(task));
        auto future = packaged->get_future();
        enqueue([packaged] { (*packaged)(); });
        return future;
    }

    // Blocks until the queue is empty and no task runs.
    void waitForIdle();

private:
    void enqueue(std::function<void()> task);
    void workerLoop();

    std::mutex m_mutex;
    std::condition_variable m_workAvailable; // workers wait here
    std::condition_variable m_idle;          // waitForIdle waits here
    std::deque<std::function<void()>> m_queue; // guarded by m_mutex
    unsigned m_running = 0;                    // guarded by m_mutex
    bool m_stopping = false;                   // guarded by m_mutex
    std::vector<std::thread> m_threads;
};

// Made during static initialisation with workerCountFor(hardware threads); Application::terminate resets it.
extern std::unique_ptr<ThreadPool> g_threadPool;
