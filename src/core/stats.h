// Wall-clock timings of the program's recurring work (`g_stats`): per-name call counts and totals and a
// capped list of slow samples in seven numbered types, plus counters of live widgets, textures, things and
// creatures. Scripts read it as text reports; the UI toolkit supplies the widget tree for them. Recording
// starts paused: until resume() the timed code makes no samples and allocates nothing.
//
// Threads: add, the reports and the clears may be called from any thread (one mutex guards the per-type
// data); the counters are atomic. The live-widget set belongs to the logic thread, where widgets are made
// and freed and the widget report runs.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class UIWidget;

// What each statistics type holds; 0 and 5 are not used.
enum StatsType : int32_t {
    StatsMainLoop = 1,   // render-loop stages, the g_dispatcher poll, network and sound polls
    StatsRender = 2,     // frame preparation, the window poll, the other two dispatchers' polls
    StatsEvents = 3,     // every event a dispatcher runs, by the event's name
    StatsLuaCalls = 4,   // every call from the core into Lua
    StatsPackets = 6,    // parsing of each server message
};

// One timing sample.
struct StatsRecord
{
    uint64_t duration = 0; // microseconds
    std::string name;
    std::string extra;
};

class Stats
{
public:
    static constexpr int32_t TypeCount = 7;
    // Samples longer than this many microseconds are kept in the type's slow list...
    static constexpr uint64_t SlowMicros = 1000;
    // ...which holds at most this many plus one, oldest dropped first.
    static constexpr size_t MaxSlowRecords = 10000;

    void add(int32_t type, std::unique_ptr<StatsRecord> record);
    int32_t types() const { return TypeCount; }

    // Per-name report, largest total first, at most limit + 1 rows; "" for an unknown or empty type.
    std::string get(int32_t type, int32_t limit, bool pretty);
    // Slow samples, newest first, at least minMillis long, at most limit + 1 rows; the header always.
    std::string getSlow(int32_t type, int32_t limit, uint32_t minMillis, bool pretty);
    // Live object counts, the widget tree from the UI root and the widgets grouped by source.
    std::string getWidgetsInfo(int32_t limit, bool pretty);

    // Removes the type's entries and restarts its elapsed time; its slow list stays.
    void clear(int32_t type);
    void clearSlow(int32_t type);
    // Removes every entry and slow record and the sleep time; the start times stay.
    void clearAll();

    void pause() { m_paused = true; }
    void resume() { m_paused = false; }
    bool isPaused() const { return m_paused.load(std::memory_order_relaxed); }

    int64_t getSleepTime() const { return m_sleepTime; }
    void resetSleepTime() { m_sleepTime = 0; }

    // Called by the widget base class's constructor and destructor (logic thread).
    void addWidget(UIWidget* widget);
    void removeWidget(UIWidget* widget);
    // Called by the constructors and destructors of textures, things and creatures (any thread).
    void addTexture() { ++m_texturesCreated; }
    void removeTexture() { ++m_texturesDestroyed; }
    // Things are made and dropped by the thousand (a map description): each thread counts its own without a
    // locked instruction, and the report adds up the threads' counts.
    void addThing() { countThing(&ThreadThingCounts::created); }
    void removeThing() { countThing(&ThreadThingCounts::destroyed); }
    void addCreature() { ++m_creaturesCreated; }
    void removeCreature() { ++m_creaturesDestroyed; }

    // What the widget report is made of, and how it is written. The UI supplies the tree and the groups.
    struct WidgetNode
    {
        std::string id;
        std::vector<WidgetNode> children;
        // Children plus their descendants.
        size_t descendants() const;
    };
    struct WidgetGroup
    {
        std::string source;
        uint32_t widgets = 0;
        uint64_t useCount = 0;
    };
    struct WidgetsReport
    {
        uint32_t unused = 0;
        const WidgetNode* root = nullptr; // none before the UI exists
        std::vector<WidgetGroup> all;     // every widget, by source
        std::vector<WidgetGroup> unusedGroups; // widgets not reachable from the root, by source
    };
    std::string formatWidgetsReport(const WidgetsReport& report, int32_t limit, bool pretty) const;
    // Fills the root node and the report from the live widgets; the report's root points at the node.
    using WidgetsReporter =
        std::function<void(const std::set<UIWidget*>& widgets, WidgetNode& rootNode, WidgetsReport& report)>;
    // Set by the UI toolkit when it makes its first widget (logic thread). Without one the report has no
    // tree, no groups and no unused widgets.
    void setWidgetsReporter(WidgetsReporter reporter) { m_widgetsReporter = std::move(reporter); }

private:
    struct Entry
    {
        uint32_t calls = 0;
        uint64_t total = 0; // microseconds
        std::string extra;
    };
    struct TypeData
    {
        std::unordered_map<std::string, Entry> entries;
        std::deque<std::unique_ptr<StatsRecord>> slow; // oldest first
        int64_t startMicros = 0;
    };

    static bool validType(int32_t type) { return static_cast<uint32_t>(type) < TypeCount; }

    // One thread's thing counts. Only that thread writes them; the report reads them under m_threadsLock.
    // Trivially destructible, so it stays usable while the thread's other thread-locals go.
    struct ThreadThingCounts
    {
        enum State : uint8_t
        {
            Unlisted,
            Listed,
            // The thread is ending: its counts went to the totals, and it counts there from now on.
            Retired,
        };
        std::atomic<uint32_t> created;
        std::atomic<uint32_t> destroyed;
        // The statistics that list them (the first the thread counted a thing in).
        Stats* owner;
        ThreadThingCounts* next;
        State state;
    };
    void countThing(std::atomic<uint32_t> ThreadThingCounts::*counter)
    {
        ThreadThingCounts& counts = t_thingCounts;
        if (counts.state != ThreadThingCounts::Listed) [[unlikely]] {
            countThingUnlisted(counter);
            return;
        }
        std::atomic<uint32_t>& value = counts.*counter;
        value.store(value.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    // Lists the thread's counts on its first thing; once it is ending, counts into the totals.
    void countThingUnlisted(std::atomic<uint32_t> ThreadThingCounts::*counter);
    // Ends with its thread, after the thread's first thing: hands the thread's counts over to the totals.
    struct ThingCountsRetirement
    {
        ~ThingCountsRetirement();
    };
    // The totals, created and destroyed: the ended threads' counts and those of the listed threads.
    std::pair<uint32_t, uint32_t> thingCounts() const;
    static inline thread_local constinit ThreadThingCounts t_thingCounts{};

    std::mutex m_mutex; // guards m_types
    std::array<TypeData, TypeCount> m_types;
    std::atomic<int64_t> m_sleepTime{0};
    std::atomic<bool> m_paused{true};

    // Logic thread only.
    std::set<UIWidget*> m_widgets;
    WidgetsReporter m_widgetsReporter;
    std::atomic<uint32_t> m_widgetsCreated{0};
    std::atomic<uint32_t> m_widgetsDestroyed{0};
    std::atomic<uint32_t> m_texturesCreated{0};
    std::atomic<uint32_t> m_texturesDestroyed{0};
    // The counts of the threads that ended; the running threads' are listed from m_threadThings.
    std::atomic<uint32_t> m_thingsCreated{0};
    std::atomic<uint32_t> m_thingsDestroyed{0};
    mutable std::mutex m_threadsLock;
    ThreadThingCounts* m_threadThings{nullptr};
    std::atomic<uint32_t> m_creaturesCreated{0};
    std::atomic<uint32_t> m_creaturesDestroyed{0};
};

extern Stats g_stats;

// Times the enclosing scope into g_stats under one type and name. While recording is paused when it is
// made, it holds nothing, reads no clock, builds no name and records nothing. The sample is added when the
// scope ends, also when it ends by an exception.
class StatsTimer
{
public:
    StatsTimer(int32_t type, std::string_view name);
    // For names that cost something to build: makeName() is called only while recording.
    template<std::invocable MakeName>
    StatsTimer(int32_t type, MakeName&& makeName) : m_type(type)
    {
        if (!g_stats.isPaused())
            start(std::string(makeName()));
    }
    // Inline: while paused, timing a call costs no call of its own.
    ~StatsTimer()
    {
        if (m_record)
            finish();
    }
    StatsTimer(const StatsTimer&) = delete;
    StatsTimer& operator=(const StatsTimer&) = delete;

private:
    void start(std::string name);
    void finish();

    int32_t m_type;
    std::unique_ptr<StatsRecord> m_record;
    std::chrono::steady_clock::time_point m_start;
};
