/*
 * Tests the process-wide statistics collector g_stats. It checks the plain pipe-separated and
 * fixed-width report formats, the list of slow samples, clearing, and StatsTimer recording gated
 * by pause and resume. It also checks dispatcher timing, live-object counters updated from several
 * threads, and widget-report formatting. StatsTest clears and resumes g_stats before each test,
 * then pauses and clears it afterwards, and its add helper feeds hand-made records. Several tests
 * check deltas rather than absolute numbers because the object counters persist between tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/event_dispatcher.h"
#include "core/stats.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::SizeIs;

namespace {

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    // getline drops the final newline without adding an empty last element, so a report with N
    // lines gives N strings.
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Reports leave out types whose samples add up to 0 microseconds, so timed work takes a few.
void work()
{
    const auto start = std::chrono::steady_clock::now();
    // A busy wait on the steady clock guarantees at least 5 microseconds pass, without depending
    // on sleep granularity.
    while (std::chrono::steady_clock::now() - start < std::chrono::microseconds(5)) {
    }
}

// g_stats is process-wide: every test starts recording on empty statistics and leaves them paused and
// empty, as the rest of the program expects them.
class StatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_stats.clearAll();
        g_stats.resume();
    }
    void TearDown() override
    {
        g_stats.pause();
        g_stats.clearAll();
    }

    static void add(int32_t type, const std::string& name, uint64_t micros)
    {
        // The record's duration is in microseconds, and ownership passes to g_stats through the
        // unique_ptr.
        auto record = std::make_unique<StatsRecord>();
        record->name = name;
        record->duration = micros;
        g_stats.add(type, std::move(record));
    }
};

} // namespace

TEST_F(StatsTest, GetAggregatesPerNameLargestTotalFirst)
{
    add(StatsMainLoop, "Slow", 3000);
    add(StatsMainLoop, "Twice", 400);
    add(StatsMainLoop, "Twice", 600);
    add(StatsMainLoop, "Once", 100);

    const auto plain = lines(g_stats.get(StatsMainLoop, 10, false));
    ASSERT_THAT(plain, SizeIs(4));
    // The header carries the type, the limit and the total of 4100 µs, which is 3000 + 400 + 600 +
    // 100. The other two fields vary.
    EXPECT_THAT(plain[0], MatchesRegex(R"(Stats\|1\|10\|[0-9]+\|4100\|[0-9]+)"));
    // Rows are name|calls|total µs, sorted by total. Twice sums 400 + 600 = 1000, so it ranks
    // above Once at 100.
    EXPECT_THAT(std::vector(plain.begin() + 1, plain.end()), ElementsAre("Slow|1|3000", "Twice|2|1000", "Once|1|100"));

    // limit 1 writes limit + 1 rows.
    EXPECT_THAT(lines(g_stats.get(StatsMainLoop, 1, false)), SizeIs(3));
    // A negative limit writes the header and no rows.
    EXPECT_THAT(lines(g_stats.get(StatsMainLoop, -1, false)), SizeIs(1));
}

TEST_F(StatsTest, PrettyReportColumns)
{
    const std::string longName(60, 'n');
    add(StatsRender, longName, 3000);
    add(StatsRender, "Draw", 1000);

    const auto pretty = lines(g_stats.get(StatsRender, 5, true));
    ASSERT_THAT(pretty, SizeIs(3));
    // The Function column is 45 characters wide, followed by right-aligned columns for calls,
    // milliseconds and percentages.
    EXPECT_EQ(pretty[0], "Function" + std::string(37, ' ') + "Calls Time (ms)  Time (%)   Cpu (%)");
    // Name cut to 45 characters, calls ending at column 50, then milliseconds and share of the total; the
    // share of elapsed time depends on when the report is made.
    EXPECT_EQ(pretty[1].substr(0, 70), std::string(45, 'n') + "    1         3        75");
    EXPECT_EQ(pretty[2].substr(0, 70), "Draw" + std::string(45, ' ') + "1         1        25");
    // Every pretty row is padded to 80 characters.
    EXPECT_THAT(pretty[1], SizeIs(80));

    // Only the 3000 µs sample is listed as slow, because Draw's 1000 µs is not above one
    // millisecond. The description column stays blank.
    EXPECT_THAT(lines(g_stats.getSlow(StatsRender, 5, 0, true)),
                ElementsAre("Function" + std::string(33, ' ') + "Time (ms)   Extra description",
                            std::string(45, 'n') + "    3" + std::string(20, ' ')));
}

TEST_F(StatsTest, EmptyOrUnknownTypesGiveNothing)
{
    // Types outside the known range are dropped on add, not stored somewhere else.
    add(7, "Dropped", 5000);
    add(-1, "Dropped", 5000);
    EXPECT_EQ(g_stats.get(7, 10, false), "");
    EXPECT_EQ(g_stats.get(-1, 10, false), "");
    EXPECT_EQ(g_stats.getSlow(7, 10, 0, false), "");
    // No valid type picked up the dropped samples.
    for (int32_t type = 0; type < g_stats.types(); ++type)
        EXPECT_EQ(g_stats.get(type, 10, false), "") << type;

    // A type whose samples all took 0 microseconds has no total to report either.
    add(StatsEvents, "Instant", 0);
    EXPECT_EQ(g_stats.get(StatsEvents, 10, false), "");
}

TEST_F(StatsTest, SlowListTakesSamplesAboveOneMillisecondNewestFirst)
{
    add(StatsEvents, "Exactly", 1000);
    add(StatsEvents, "Above", 1001);
    add(StatsEvents, "Long", 25000);

    // The aggregate still counts the sample of exactly 1000 µs, which the slow list leaves out.
    EXPECT_THAT(g_stats.get(StatsEvents, 10, false), HasSubstr("Exactly|1|1000"));
    const auto slow = lines(g_stats.getSlow(StatsEvents, 10, 0, false));
    ASSERT_THAT(slow, SizeIs(3));
    // The slow header holds the type, the limit and the minimum in milliseconds. Rows are
    // name|µs|description, with an empty description here.
    EXPECT_THAT(slow[0], MatchesRegex(R"(Slow\|3\|10\|0\|[0-9]+)"));
    // Newest first: Long was added after Above. The threshold is strictly above 1000 µs.
    EXPECT_THAT(std::vector(slow.begin() + 1, slow.end()), ElementsAre("Long|25000|", "Above|1001|"));

    // A minimum in milliseconds, and limit 0 writing the newest passing record only.
    EXPECT_THAT(lines(g_stats.getSlow(StatsEvents, 10, 2, false)), ElementsAre(HasSubstr("Slow|3|10|2|"), "Long|25000|"));
    EXPECT_THAT(lines(g_stats.getSlow(StatsEvents, 0, 0, false)), ElementsAre(HasSubstr("Slow|3|0|0|"), "Long|25000|"));
    // The header stays when nothing passes.
    EXPECT_THAT(lines(g_stats.getSlow(StatsEvents, 10, 30, false)), ElementsAre(HasSubstr("Slow|3|10|30|")));
}

TEST_F(StatsTest, SlowListIsCappedDroppingTheOldest)
{
    // Record names are their index, so the test can tell which records were dropped.
    const size_t total = Stats::MaxSlowRecords + 2;
    for (size_t i = 0; i < total; ++i)
        add(StatsLuaCalls, std::to_string(i), 2000);

    const auto slow = lines(g_stats.getSlow(StatsLuaCalls, 1000000, 0, false));
    ASSERT_THAT(slow, SizeIs(1 + Stats::MaxSlowRecords + 1));
    // With total = MaxSlowRecords + 2 records, the rows run from index total-1 down to 1. That is
    // MaxSlowRecords + 1 rows, so only record 0, the oldest, is dropped.
    EXPECT_EQ(slow[1], std::to_string(total - 1) + "|2000|");
    EXPECT_EQ(slow.back(), "1|2000|");
}

TEST_F(StatsTest, ClearKeepsSlowRecordsAndClearSlowDropsThem)
{
    add(StatsPackets, "Packet", 5000);
    // clear empties the aggregate only, so the 5000 µs sample stays in the slow list.
    g_stats.clear(StatsPackets);
    EXPECT_EQ(g_stats.get(StatsPackets, 10, false), "");
    EXPECT_THAT(g_stats.getSlow(StatsPackets, 10, 0, false), HasSubstr("Packet|5000|"));

    g_stats.clearSlow(StatsPackets);
    // After clearSlow, only the header remains.
    EXPECT_THAT(lines(g_stats.getSlow(StatsPackets, 10, 0, false)), SizeIs(1));
}

TEST_F(StatsTest, TimerRecordsOnlyWhatStartedWhileRecording)
{
    g_stats.pause();
    {
        // A timer built while paused records nothing, even though recording resumes before it is
        // destroyed.
        StatsTimer timer(StatsMainLoop, "StartedPaused");
        g_stats.resume();
    }
    {
        bool built = false;
        g_stats.pause();
        // The name is produced by a callable, so building it costs nothing while paused.
        StatsTimer timer(StatsMainLoop, [&] {
            built = true;
            return "Lazy";
        });
        EXPECT_FALSE(built) << "a paused timer must not build its name";
        g_stats.resume();
    }
    EXPECT_EQ(g_stats.get(StatsMainLoop, 10, false), "");

    {
        StatsTimer timer(StatsMainLoop, [] { return std::string("Built:name"); });
        work();
    }
    // The timer's destructor runs during stack unwinding, so a block that throws is still
    // recorded.
    EXPECT_THROW(
        {
            StatsTimer timer(StatsMainLoop, "Throwing");
            work();
            throw std::runtime_error("work failed");
        },
        std::runtime_error);
    const std::string report = g_stats.get(StatsMainLoop, 10, false);
    EXPECT_THAT(report, HasSubstr("\nBuilt:name|1|"));
    EXPECT_THAT(report, HasSubstr("\nThrowing|1|"));
}

TEST_F(StatsTest, DispatcherPollsAndEventsAreTimed)
{
    EventDispatcher dispatcher;
    dispatcher.init(2);
    dispatcher.addEventEx("Immediate", work);
    dispatcher.scheduleEventEx("Scheduled", work, 0);
    dispatcher.deferEventEx("Deferred", work);
    dispatcher.poll();
    g_dispatcher.init(2); // ignored when another test did it first
    g_dispatcher.addEventEx("Logic", work);
    g_dispatcher.poll();

    // One poll is timed as PollDispatcher under both the render and main-loop types. Each event is
    // timed under its own name in the events type.
    EXPECT_THAT(g_stats.get(StatsRender, 10, false), HasSubstr("\nPollDispatcher|1|"));
    EXPECT_THAT(g_stats.get(StatsMainLoop, 10, false), HasSubstr("\nPollDispatcher|1|"));
    const std::string events = g_stats.get(StatsEvents, 10, false);
    EXPECT_THAT(events, HasSubstr("\nImmediate|1|"));
    EXPECT_THAT(events, HasSubstr("\nScheduled|1|"));
    EXPECT_THAT(events, HasSubstr("\nDeferred|1|"));
    EXPECT_THAT(events, HasSubstr("\nLogic|1|"));

    // Paused, the same work leaves nothing.
    g_stats.clearAll();
    g_stats.pause();
    dispatcher.addEventEx("Immediate", [] {});
    dispatcher.poll();
    g_stats.resume();
    EXPECT_EQ(g_stats.get(StatsEvents, 10, false), "");
    EXPECT_EQ(g_stats.get(StatsRender, 10, false), "");
}

TEST_F(StatsTest, WidgetsInfoCountsLiveObjects)
{
    g_stats.addTexture();
    g_stats.addTexture();
    g_stats.removeTexture();
    g_stats.addThing();
    g_stats.addCreature();

    // Each line reads live (destroyed/created). Two textures added and one removed gives 1 (1/2).
    EXPECT_EQ(g_stats.getWidgetsInfo(10, true), "Widgets: 0 (0/0/0)\n"
                                                "Textures: 1 (1/2)\n"
                                                "Creatures: 1 (0/1)\n"
                                                "Things: 1 (0/1)\n"
                                                "Active widgets (Widget|Childerns)\n"
                                                "\n\nAll Widgets (Source|Widgets|UseCount)\n\n"
                                                "\n\nUnused Widgets (Source|Widgets|UseCount)\n\n");
    // The plain form keeps the same counts as pipe-separated fields.
    EXPECT_EQ(g_stats.getWidgetsInfo(10, false), "0|0|0|0\n1|1|2\n1|0|1\n1|0|1\n"
                                                 "Active widgets (Widget|Childerns)\n"
                                                 "AllWidgets|Source|Widgets|UseCount\n"
                                                 "UnusedWidgets|Source|Widgets|UseCount\n");
    // The adds are balanced so that live counts return to their earlier values for later tests.
    g_stats.removeTexture();
    g_stats.removeThing();
    g_stats.removeCreature();
}

TEST_F(StatsTest, ThingsCountedOnOtherThreadsAddUp)
{
    // The "Things" line of the plain report: live|destroyed|created.
    const auto things = [] { return lines(g_stats.getWidgetsInfo(10, false)).at(3); };
    const std::string before = things();
    const auto counts = [](const std::string& line) {
        // The destroyed and created counts are taken from the second and third fields of
        // live|destroyed|created.
        const size_t first = line.find('|');
        const size_t second = line.find('|', first + 1);
        return std::pair<long, long>(std::stol(line.substr(first + 1, second - first - 1)),
                                     std::stol(line.substr(second + 1)));
    };
    const auto [destroyedBefore, createdBefore] = counts(before);

    // A thread that ended, one still running, and this one.
    std::thread([] {
        g_stats.addThing();
        g_stats.addThing();
        g_stats.removeThing();
        g_stats.removeThing();
    }).join();
    std::atomic<bool> counted{false};
    std::atomic<bool> finish{false};
    std::thread running([&] {
        g_stats.addThing();
        counted = true;
        counted.notify_one();
        finish.wait(false);
        g_stats.removeThing();
    });
    // Waiting here ensures the running thread has counted its thing before the report is read.
    counted.wait(false);
    g_stats.addThing();
    const auto [destroyed, created] = counts(things());
    // Created counts 2 from the ended thread, 1 from the running thread and 1 here, making 4.
    // Destroyed so far counts only the ended thread's 2.
    EXPECT_EQ(created - createdBefore, 4);
    EXPECT_EQ(destroyed - destroyedBefore, 2);

    finish = true;
    finish.notify_one();
    running.join();
    // Once the running thread has removed its thing and this one removes its own, destroyed also
    // reaches 4.
    g_stats.removeThing();
    const auto [destroyedAfter, createdAfter] = counts(things());
    EXPECT_EQ(createdAfter - createdBefore, 4);
    EXPECT_EQ(destroyedAfter - destroyedBefore, 4);
}

TEST_F(StatsTest, WidgetsReportTreeAndGroups)
{
    // root with 60 leaves and one panel holding 55 leaves: root 116 descendants, panel 55.
    Stats::WidgetNode root{"root", {}};
    Stats::WidgetNode panel{"panel", {}};
    for (int i = 0; i < 55; ++i)
        panel.children.push_back({"leaf", {}});
    root.children.push_back(panel);
    for (int i = 0; i < 60; ++i)
        root.children.push_back({"leaf", {}});

    Stats::WidgetsReport report;
    report.root = &root;
    report.unused = 1;
    // Groups are ordered by widget count: b.lua:2 with 30 comes first, and the two ties on 21 come
    // out as z.lua:9 before a.lua:1. c.lua:3 with 20 is not listed.
    report.all = {{"a.lua:1", 21, 40}, {"b.lua:2", 30, 31}, {"c.lua:3", 20, 99}, {"z.lua:9", 21, 21}};
    report.unusedGroups = {{"lonely.lua:5", 1, 0}};

    // Only the part from "Active" onwards is compared, because the counter lines above it depend
    // on global counts.
    const auto body = [](const std::string& text) { return text.substr(text.find("Active")); };
    EXPECT_EQ(body(g_stats.formatWidgetsReport(report, 10, false)),
              "Active widgets (Widget|Childerns)\n"
              "root|116\n"
              "-panel|55\n"
              "AllWidgets|Source|Widgets|UseCount\n"
              "b.lua:2|30|31\n"
              "z.lua:9|21|21\n"
              "a.lua:1|21|40\n"
              "UnusedWidgets|Source|Widgets|UseCount\n"
              "lonely.lua:5|1|0\n");
    // Depth below limit only; at least the first group row however small the limit.
    EXPECT_EQ(body(g_stats.formatWidgetsReport(report, 1, false)),
              "Active widgets (Widget|Childerns)\n"
              "root|116\n"
              "AllWidgets|Source|Widgets|UseCount\n"
              "b.lua:2|30|31\n"
              "UnusedWidgets|Source|Widgets|UseCount\n"
              "lonely.lua:5|1|0\n");
    // With a limit of 0 not even the root node is printed.
    EXPECT_THAT(body(g_stats.formatWidgetsReport(report, 0, false)), Not(HasSubstr("root|")));
}
