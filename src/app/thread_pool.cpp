/*
 * Runs tasks on a fixed set of worker threads that share one mutex-guarded FIFO queue. enqueue
 * appends a task and wakes one worker, and each worker runs its task with the lock released.
 * m_running counts tasks in progress, and m_idle is signalled once the queue is empty and nothing
 * runs, which is what waitForIdle waits for. The destructor drains the work first, then sets
 * m_stopping, wakes every worker and joins them.
 */
#include "app/thread_pool.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "core/logger.h"
#include "core/thread_signal_stack.h"

std::unique_ptr<ThreadPool> g_threadPool =
    std::make_unique<ThreadPool>(ThreadPool::workerCountFor(std::thread::hardware_concurrency()));

namespace {

// Never fewer than two, so the logic loop leaves a worker for the draw tasks it waits on.
constexpr unsigned MinWorkers = 2;
constexpr unsigned MaxWorkers = 12;

} // namespace

unsigned ThreadPool::workerCountFor(unsigned hardwareThreads)
{
    if (hardwareThreads == 0)
        return MinWorkers;
    // For example, 8 hardware threads give 7 workers, 2 give 1, raised to 2, and 32 give 31,
    // capped at 12. The subtraction cannot wrap because zero is handled above.
    return std::clamp(hardwareThreads - 1, MinWorkers, MaxWorkers);
}

ThreadPool::ThreadPool(unsigned workers)
{
    m_threads.reserve(workers);
    for (unsigned i = 0; i < workers; ++i)
        m_threads.push_back(startThread("pool worker", [this] { workerLoop(); }));
}

ThreadPool::~ThreadPool()
{
    // Waiting first means every queued task still runs; setting m_stopping earlier would let the
    // workers drop it.
    waitForIdle();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_workAvailable.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void ThreadPool::detach(std::function<void()> task)
{
    enqueue([task = std::move(task)] {
        try {
            task();
        } catch (const std::exception& e) {
            g_logger.error("ThreadPool: a detached task failed: {}", e.what());
        } catch (...) {
            g_logger.error("ThreadPool: a detached task failed with an unknown exception");
        }
    });
}

void ThreadPool::enqueue(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(task));
    }
    m_workAvailable.notify_one();
}

void ThreadPool::waitForIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && m_running == 0; });
}

void ThreadPool::workerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The predicate is checked again after each wake-up. Once stopping, a worker keeps taking
        // tasks until the queue is empty.
        m_workAvailable.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return; // stopping, and nothing left
        std::function<void()> task = std::move(m_queue.front());
        m_queue.pop_front();
        ++m_running;
        lock.unlock();
        task(); // detach and submit wrap every task, so nothing escapes here
        task = nullptr; // captures die before the pool can look idle
        lock.lock();
        --m_running;
        if (m_running == 0 && m_queue.empty())
            m_idle.notify_all();
    }
}
