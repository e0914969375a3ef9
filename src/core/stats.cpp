/*
 * Collects timing statistics per numbered type, counts created and destroyed objects, and formats
 * both as reports. StatsTimer times a span in microseconds and hands a StatsRecord to g_stats.add,
 * which merges it under m_mutex into a per-name entry and, when slow, into a bounded list of
 * recent slow records. get and getSlow read these back, either aligned for reading or
 * pipe-separated. Thing counts live in per-thread atomics linked into a list under m_threadsLock
 * and are folded into the totals when the thread ends.
 */
#include "core/stats.h"

#include <algorithm>

#include <fmt/format.h>

#include "core/time_utils.h"

Stats g_stats;

// Must be reached only while this thread's counts are not yet listed, since it links them without
// checking and a second link would count them twice.
void Stats::countThingUnlisted(std::atomic<uint32_t> ThreadThingCounts::*counter)
{
    ThreadThingCounts& counts = t_thingCounts;
    // After this thread's retirement has run, for instance from a later thread-exit destructor,
    // its node is no longer summed, so the count goes straight into the owner's totals.
    if (counts.state == ThreadThingCounts::Retired) {
        Stats& owner = *counts.owner;
        (counter == &ThreadThingCounts::created ? owner.m_thingsCreated : owner.m_thingsDestroyed)
            .fetch_add(1, std::memory_order_relaxed);
        return;
    }
    {
        std::lock_guard guard(m_threadsLock);
        counts.owner = this;
        counts.next = m_threadThings;
        m_threadThings = &counts;
        counts.state = ThreadThingCounts::Listed;
    }
    // Its destructor runs at this thread's exit; it is constructed right after the node is listed,
    // so each listed node has a retirement to unlink it.
    thread_local ThingCountsRetirement retirement;
    (void)retirement;
    (counts.*counter).fetch_add(1, std::memory_order_relaxed);
}

// Unlinks the node and folds its counts into the totals within one hold of the lock, so
// thingCounts never sees them both in the list and in the totals, nor in neither.
Stats::ThingCountsRetirement::~ThingCountsRetirement()
{
    ThreadThingCounts& counts = t_thingCounts;
    Stats& owner = *counts.owner;
    std::lock_guard guard(owner.m_threadsLock);
    for (ThreadThingCounts** link = &owner.m_threadThings; *link; link = &(*link)->next) {
        if (*link == &counts) {
            *link = counts.next;
            break;
        }
    }
    owner.m_thingsCreated.fetch_add(counts.created.load(std::memory_order_relaxed), std::memory_order_relaxed);
    owner.m_thingsDestroyed.fetch_add(counts.destroyed.load(std::memory_order_relaxed), std::memory_order_relaxed);
    counts.state = ThreadThingCounts::Retired;
}

// Sums the totals of finished threads with the live counters of each listed thread; the sums are
// unsigned 32-bit and wrap on overflow.
std::pair<uint32_t, uint32_t> Stats::thingCounts() const
{
    std::lock_guard guard(m_threadsLock);
    uint32_t created = m_thingsCreated.load(std::memory_order_relaxed);
    uint32_t destroyed = m_thingsDestroyed.load(std::memory_order_relaxed);
    for (const ThreadThingCounts* counts = m_threadThings; counts; counts = counts->next) {
        created += counts->created.load(std::memory_order_relaxed);
        destroyed += counts->destroyed.load(std::memory_order_relaxed);
    }
    return {created, destroyed};
}

namespace {

// Report rows show at most this many characters of a name.
constexpr size_t NameColumn = 45;
// Name and first number column share this width.
constexpr size_t FirstColumnEnd = 50;
// Widgets of a source are listed under "All Widgets" only when there are more than this many.
constexpr uint32_t AllWidgetsMinimum = 20;
// A widget tree node is listed only when it has at least this many descendants.
constexpr size_t TreeNodeMinimum = 50;

std::string_view cutName(std::string_view name)
{
    return name.substr(0, NameColumn);
}

// Width left for the first number after a cut name; never negative.
size_t firstColumnWidth(std::string_view cut)
{
    return cut.size() < FirstColumnEnd ? FirstColumnEnd - cut.size() : 0;
}

} // namespace

void Stats::add(int32_t type, std::unique_ptr<StatsRecord> record)
{
    if (!record || !validType(type) || isPaused())
        return;

    std::lock_guard lock(m_mutex);
    TypeData& data = m_types[static_cast<size_t>(type)];
    // Entries are keyed by name; extra comes from the first record of a name, and later records
    // only add to calls and total.
    auto [it, inserted] = data.entries.try_emplace(record->name);
    Entry& entry = it->second;
    if (inserted)
        entry.extra = record->extra;
    ++entry.calls;
    entry.total += record->duration;

    if (record->duration > SlowMicros) {
        // The oldest record goes only once the list already exceeds MaxSlowRecords, so after the
        // push it holds at most MaxSlowRecords + 1.
        if (data.slow.size() > MaxSlowRecords)
            data.slow.pop_front();
        data.slow.push_back(std::move(record));
    }
}

std::string Stats::get(int32_t type, int32_t limit, bool pretty)
{
    if (!validType(type))
        return "";

    std::lock_guard lock(m_mutex);
    const TypeData& data = m_types[static_cast<size_t>(type)];
    uint64_t grandTotal = 0;
    for (const auto& [name, entry] : data.entries)
        grandTotal += entry.total;
    const int64_t now = stdext::micros();
    const int64_t elapsed = now - data.startMicros;
    // Returns nothing rather than divide by zero, since the percentages below divide by grandTotal
    // and by elapsed.
    if (data.entries.empty() || grandTotal == 0 || elapsed == 0)
        return "";

    std::vector<const std::pair<const std::string, Entry>*> sorted;
    sorted.reserve(data.entries.size());
    for (const auto& item : data.entries)
        sorted.push_back(&item);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return a->second.total > b->second.total; });

    std::string out;
    // "Function" plus a 42-wide "Calls" ends at column 50, where each row's calls column also
    // ends.
    if (pretty)
        out = fmt::format("Function{:>42}{:>10}{:>10}{:>10}\n", "Calls", "Time (ms)", "Time (%)", "Cpu (%)");
    else
        out = fmt::format("Stats|{}|{}|{}|{}|{}\n", type, limit, now, grandTotal, elapsed);

    const auto elapsedMicros = static_cast<uint64_t>(elapsed);
    int64_t row = 0;
    for (const auto* item : sorted) {
        // The check comes before the increment, so limit 2 prints three rows and a negative limit
        // prints none.
        if (row > limit)
            break;
        ++row;
        const std::string& name = item->first;
        const Entry& entry = item->second;
        if (pretty) {
            const std::string_view cut = cutName(name);
            // Calls are padded to end at column 50 after the name cut to 45 characters; a total of
            // 5000 microseconds, with grandTotal 20000 and elapsed 100000, shows 5 ms, 25 % of all
            // time and 5 % of the time since startMicros.
            fmt::format_to(std::back_inserter(out), "{}{:>{}}{:>10}{:>10}{:>10}\n", cut, entry.calls,
                           firstColumnWidth(cut), entry.total / 1000, entry.total * 100 / grandTotal,
                           entry.total * 100 / elapsedMicros);
        } else {
            fmt::format_to(std::back_inserter(out), "{}|{}|{}\n", name, entry.calls, entry.total);
        }
    }
    return out;
}

// Lists the newest slow records first; records under minMillis are skipped without using up a row,
// and as in get, limit 2 allows three rows.
std::string Stats::getSlow(int32_t type, int32_t limit, uint32_t minMillis, bool pretty)
{
    if (!validType(type))
        return "";

    std::lock_guard lock(m_mutex);
    const TypeData& data = m_types[static_cast<size_t>(type)];
    std::string out;
    if (pretty)
        out = fmt::format("Function{:>42}{:>20}\n", "Time (ms)", "Extra description");
    else
        out = fmt::format("Slow|{}|{}|{}|{}\n", type, limit, minMillis, stdext::micros());

    // 32-bit on purpose: a huge minimum wraps as it always has for the scripts that pass one.
    const uint32_t minMicros = minMillis * 1000u;
    int64_t row = 0;
    for (auto it = data.slow.rbegin(); it != data.slow.rend() && row <= limit; ++it) {
        const StatsRecord& record = **it;
        if (record.duration < minMicros)
            continue;
        ++row;
        if (pretty) {
            const std::string_view cut = cutName(record.name);
            fmt::format_to(std::back_inserter(out), "{}{:>{}}{:>20}\n", cut, record.duration / 1000,
                           firstColumnWidth(cut), record.extra);
        } else {
            fmt::format_to(std::back_inserter(out), "{}|{}|{}\n", record.name, record.duration, record.extra);
        }
    }
    return out;
}

void Stats::clear(int32_t type)
{
    if (!validType(type))
        return;
    std::lock_guard lock(m_mutex);
    TypeData& data = m_types[static_cast<size_t>(type)];
    // Restarts the span that get's Cpu column divides by; the slow list is kept.
    data.startMicros = stdext::micros();
    data.entries.clear();
}

void Stats::clearSlow(int32_t type)
{
    if (!validType(type))
        return;
    std::lock_guard lock(m_mutex);
    m_types[static_cast<size_t>(type)].slow.clear();
}

// Leaves each startMicros as it was, so Cpu percentages keep counting from the last clear(type).
void Stats::clearAll()
{
    std::lock_guard lock(m_mutex);
    for (TypeData& data : m_types) {
        data.entries.clear();
        data.slow.clear();
    }
    m_sleepTime = 0;
}

// The counters count calls while m_widgets holds distinct pointers, so adding one widget twice
// raises the count but not the set.
void Stats::addWidget(UIWidget* widget)
{
    ++m_widgetsCreated;
    m_widgets.insert(widget);
}

void Stats::removeWidget(UIWidget* widget)
{
    ++m_widgetsDestroyed;
    m_widgets.erase(widget);
}

std::string Stats::getWidgetsInfo(int32_t limit, bool pretty)
{
    WidgetsReport report;
    WidgetNode rootNode;
    if (m_widgetsReporter)
        m_widgetsReporter(m_widgets, rootNode, report);
    return formatWidgetsReport(report, limit, pretty);
}

// Counts every node below this one but not the node itself: two children, one of which has three,
// give 2 + 3 = 5.
size_t Stats::WidgetNode::descendants() const
{
    size_t count = children.size();
    for (const WidgetNode& child : children)
        count += child.descendants();
    return count;
}

std::string Stats::formatWidgetsReport(const WidgetsReport& report, int32_t limit, bool pretty) const
{
    const uint32_t widgetsCreated = m_widgetsCreated, widgetsDestroyed = m_widgetsDestroyed;
    const uint32_t texturesCreated = m_texturesCreated, texturesDestroyed = m_texturesDestroyed;
    const uint32_t creaturesCreated = m_creaturesCreated, creaturesDestroyed = m_creaturesDestroyed;
    const auto [thingsCreated, thingsDestroyed] = thingCounts();

    std::string out;
    // The pipe form drops the label, so these lines are told apart only by their order: textures,
    // creatures, things.
    auto line = [&out, pretty](std::string_view label, uint32_t created, uint32_t destroyed) {
        if (pretty)
            fmt::format_to(std::back_inserter(out), "{}: {} ({}/{})\n", label, created - destroyed, destroyed, created);
        else
            fmt::format_to(std::back_inserter(out), "{}|{}|{}\n", created - destroyed, destroyed, created);
    };
    if (pretty)
        fmt::format_to(std::back_inserter(out), "Widgets: {} ({}/{}/{})\n", widgetsCreated - widgetsDestroyed,
                       widgetsDestroyed, widgetsCreated, report.unused);
    else
        fmt::format_to(std::back_inserter(out), "{}|{}|{}|{}\n", widgetsCreated - widgetsDestroyed,
                       widgetsDestroyed, widgetsCreated, report.unused);
    line("Textures", texturesCreated, texturesDestroyed);
    line("Creatures", creaturesCreated, creaturesDestroyed);
    line("Things", thingsCreated, thingsDestroyed);

    out += "Active widgets (Widget|Childerns)\n";
    // Takes itself as self because a lambda cannot name itself; a node at depth limit or with
    // fewer than TreeNodeMinimum descendants is skipped with its whole subtree, and depth shows as
    // leading dashes.
    auto writeNode = [&](auto& self, const WidgetNode& node, int32_t depth) -> void {
        const size_t descendants = node.descendants();
        if (depth >= limit || descendants < TreeNodeMinimum)
            return;
        out.append(static_cast<size_t>(depth), '-');
        fmt::format_to(std::back_inserter(out), "{}|{}\n", node.id, descendants);
        for (const WidgetNode& child : node.children)
            self(self, child, depth + 1);
    };
    if (report.root)
        writeNode(writeNode, *report.root, 0);

    // Takes the groups by value so filtering and sorting leave the report as is; groups of at most
    // minimum widgets are dropped, so All needs over 20 and Unused over 0.
    auto writeGroups = [&](std::vector<WidgetGroup> groups, uint32_t minimum) {
        std::erase_if(groups, [minimum](const WidgetGroup& group) { return group.widgets <= minimum; });
        std::sort(groups.begin(), groups.end(), [](const WidgetGroup& a, const WidgetGroup& b) {
            return a.widgets != b.widgets ? a.widgets > b.widgets : a.source > b.source;
        });
        int32_t rows = 0;
        for (const WidgetGroup& group : groups) {
            fmt::format_to(std::back_inserter(out), "{}|{}|{}\n", group.source, group.widgets, group.useCount);
            // The count is checked after the row is written, so limit 3 gives three rows but limit
            // 0 or below still gives one.
            if (++rows >= limit)
                break;
        }
    };
    out += pretty ? "\n\nAll Widgets (Source|Widgets|UseCount)\n\n" : "AllWidgets|Source|Widgets|UseCount\n";
    writeGroups(report.all, AllWidgetsMinimum);
    out += pretty ? "\n\nUnused Widgets (Source|Widgets|UseCount)\n\n" : "UnusedWidgets|Source|Widgets|UseCount\n";
    writeGroups(report.unusedGroups, 0);
    return out;
}

// Timing starts only when stats are not paused; add also drops the record if they are paused by
// the time it finishes.
StatsTimer::StatsTimer(int32_t type, std::string_view name) : m_type(type)
{
    if (!g_stats.isPaused())
        start(std::string(name));
}

void StatsTimer::start(std::string name)
{
    m_record = std::make_unique<StatsRecord>();
    m_record->name = std::move(name);
    m_start = std::chrono::steady_clock::now();
}

void StatsTimer::finish()
{
    const auto elapsed = std::chrono::steady_clock::now() - m_start;
    // Taken in nanoseconds and divided down, so the duration is whole microseconds, truncated:
    // 2999 ns counts as 2.
    m_record->duration =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1000;
    g_stats.add(m_type, std::move(m_record));
}
